// The program's own capture and paste runs (CaptureRun, PasteRun) over the Wayland backend under a
// headless sway, against Gnumeric and LibreOffice Calc as native Wayland programs and a GTK form
// (zenity --forms): a block with a gap between its copy columns captured byte for byte, pasted
// back in the task's paste order, and a record pasted into the form. What the spreadsheets hold
// is read back by copying the range.
//
// With SKRIVO_MEASURE_HANDOVER=1 it also measures the paste hand-over rules the program could
// use without an input-handled signal (how often the next key came before the paste was in its
// cell, and the cells per second): the evidence behind PasteReadSettle and ReaderIdleWindow. Run it
// on a loaded machine.

#include "WaylandRuns.h"

using namespace waylandruns;

class WaylandRunsE2ETest : public QObject, private RunsFixture {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        std::string error;
        QVERIFY2(Open(error), error.c_str());
        QVERIFY(!desktop_->capabilities.inputHandled);
    }

    void roundTrip_data() {
        QTest::addColumn<SheetKind>("kind");
        QTest::newRow("Gnumeric") << SheetKind::Gnumeric;
        QTest::newRow("LibreOffice Calc") << SheetKind::Calc;
    }
    void roundTrip() {
        QFETCH(SheetKind, kind);
        RoundTrip(kind);
    }

    // A record into a GTK form, field by field; zenity prints the values on OK.
    void formPaste() {
        Store store;
        QVERIFY(store.Open(FormTaskText));
        store.records.WriteFields(0, 0, ChangedRecord);
        Started zenity;
        QVERIFY(zenity.Start("zenity", {"--forms", "--title", "Skrivo GTK form", "--add-entry",
                                        "one", "--add-entry", "two", "--add-entry", "three"}));
        const WindowId form = AwaitWindow("Skrivo GTK form");
        QVERIFY2(form != 0, "the form did not appear");
        {
            NoPasteView view;
            skrivo::PasteRun run(store.records, store.task, store.TaskPath(), *desktop_, view);
            const skrivo::RunOutcome outcome = run.Paste(skrivo::PasteMode::ThisRecord, form);
            QVERIFY2(outcome.kind == skrivo::RunOutcome::Kind::Finished, outcome.message.c_str());
        }
        // The hand-over watched the form's own process, not the quiet gap after its reads.
        const auto& fetches = Clip().Fetches();
        QVERIFY(!fetches.empty());
        QCOMPARE(fetches.back().reader, zenity.Process().processId());
        // From the last entry past Cancel to OK.
        QVERIFY(Raw().windows.BringToFront(form));
        QVERIFY(Keys({Named(Key::Tab), Named(Key::Tab), Named(Key::Enter)}));
        QVERIFY(Eventually([&] { return Ended(zenity.Process()); }, 10s));
        QCOMPARE(QString::fromUtf8(zenity.Process().readAllStandardOutput()).trimmed(),
                 QString("0012|Grüße|Привет"));
    }

    // The evidence for the paste hand-over (see the file's head); skipped unless asked for.
    void measureHandOver() {
        if (qEnvironmentVariableIsEmpty("SKRIVO_MEASURE_HANDOVER")) {
            QSKIP("set SKRIVO_MEASURE_HANDOVER=1 to measure the paste hand-over rules");
        }
        const int cells = qEnvironmentVariableIntValue("SKRIVO_MEASURE_CELLS") > 0
                              ? qEnvironmentVariableIntValue("SKRIVO_MEASURE_CELLS")
                              : 100;
        struct Rule {
            QString name;
            // Wait after the target's last read until no read came for this long.
            std::chrono::milliseconds quiet;
            // Besides, at least this multiple of the time from Ctrl+V to the first read.
            int latencyFactor;
            // The program's own hand-over (CellClipboard) instead.
            bool program;
            // Instead of the quiet gap: the reading process watched until it has closed its end
            // and none of its threads is runnable or has run for this long.
            std::chrono::milliseconds idle = 0ms;
        };
        const std::vector<Rule> rules = {
            {"quiet 150 ms", 150ms, 0, false},          {"settle 20 ms", 20ms, 0, false},
            {"settle 30 ms", 30ms, 0, false},           {"settle 50 ms", 50ms, 0, false},
            {"settle 75 ms", 75ms, 0, false},           {"settle 100 ms", 100ms, 0, false},
            {"2x read time, >= 20 ms", 20ms, 2, false}, {"program's rule", 0ms, 0, true},
            {"reader idle 1 ms", 0ms, 0, false, 1ms},   {"reader idle 3 ms", 0ms, 0, false, 3ms},
        };
        // SKRIVO_MEASURE_RULES: a comma-separated part of the rules' names to measure only those.
        const QStringList chosen =
            qEnvironmentVariable("SKRIVO_MEASURE_RULES").split(',', Qt::SkipEmptyParts);
        QStringList only =
            qEnvironmentVariable("SKRIVO_MEASURE_TARGETS", "gnumeric,calc,form").split(',');
        constexpr int RowLength = 20;

        // One paste: the text on the clipboard, Ctrl+V, the rule's wait, Tab.
        auto pasteOne = [&](const Rule& rule, const std::string& text, WindowId target) {
            if (rule.program) {
                if (!desktop_->clipboard.SetText(text) || !Keys({Ctrl(U'v')}) ||
                    !desktop_->clipboard.WaitPasteTaken(target)) {
                    return false;
                }
                return Keys({Named(Key::Tab)});
            }
            if (!Clip().Own({std::make_shared<const std::string>(text), {}})) {
                return false;
            }
            const auto sent = Clock::now();
            if (!Keys({Ctrl(U'v')})) {
                return false;
            }
            auto lastRead = [&] {
                Clock::time_point last{};
                for (const ClipboardFetch& fetch : Clip().Fetches()) {
                    if (fetch.what == ClipboardFetch::What::Text) {
                        last = fetch.when;
                    }
                }
                return last;
            };
            if (!Eventually([&] { return lastRead() != Clock::time_point{}; }, 5s)) {
                return false;
            }
            if (rule.idle > 0ms) {
                // Every process that read the text after the Ctrl+V, until all of them rest.
                auto readers = [&] {
                    std::vector<skrivo::ProcessId> pids;
                    for (const ClipboardFetch& fetch : Clip().Fetches()) {
                        if (fetch.what == ClipboardFetch::What::Text &&
                            std::find(pids.begin(), pids.end(), fetch.reader) == pids.end()) {
                            pids.push_back(fetch.reader);
                        }
                    }
                    return pids;
                };
                auto look = [&](bool& busy) {
                    std::vector<std::uint64_t> activity;
                    for (const skrivo::ProcessId pid : readers()) {
                        const skrivo::platform::ReaderLook seen = Clip().LookAtReader(pid);
                        busy = busy || !seen.seen || seen.reading || seen.runnable;
                        activity.push_back(seen.activity);
                    }
                    return activity;
                };
                const auto limit = Clock::now() + 5s;
                std::vector<std::uint64_t> idleSince;
                while (Clock::now() < limit) {
                    bool busy = false;
                    const auto activity = look(busy);
                    if (!busy && activity == idleSince) {
                        break;
                    }
                    idleSince = busy ? std::vector<std::uint64_t>{} : activity;
                    const auto reads = Clip().Fetches().size();
                    Clip().WaitUntil(Clock::now() + (busy ? 1ms : rule.idle),
                                     [&] { return Clip().Fetches().size() != reads; });
                    if (Clip().Fetches().size() != reads) {
                        idleSince.clear();
                    }
                }
                return Keys({Named(Key::Tab)});
            }
            auto gap = rule.quiet;
            if (rule.latencyFactor > 0) {
                gap = std::max(gap, std::chrono::duration_cast<std::chrono::milliseconds>(
                                        rule.latencyFactor * (lastRead() - sent)));
            }
            while (Clock::now() - lastRead() < gap) {
                const auto seen = lastRead();
                Clip().WaitUntil(seen + gap, [&] { return lastRead() != seen; });
            }
            return Keys({Named(Key::Tab)});
        };

        QStringList report;
        for (const QString& target : only) {
            Started program;
            WindowId window = 0;
            if (target != "form") {
                window = StartSheet(target == "calc" ? SheetKind::Calc : SheetKind::Gnumeric,
                                    {{"x"}}, "measure-" + target, program);
                QVERIFY(window != 0);
            }
            int row = 2;
            for (const Rule& rule : rules) {
                if (!chosen.isEmpty() &&
                    std::none_of(chosen.begin(), chosen.end(),
                                 [&](const QString& part) { return rule.name.contains(part); })) {
                    continue;
                }
                int right = 0;
                int done = 0;
                double seconds = 0;
                while (done < cells) {
                    const int length = std::min(RowLength, cells - done);
                    QStringList values;
                    for (int i = 0; i < length; ++i) {
                        values << QString("r%1c%2").arg(row).arg(i);
                    }
                    Started form;
                    if (target == "form") {
                        QStringList arguments{"--forms", "--title", "Skrivo measured form"};
                        for (int i = 0; i < length; ++i) {
                            arguments << "--add-entry" << QString::number(i);
                        }
                        QVERIFY(form.Start("zenity", arguments));
                        window = AwaitWindow("Skrivo measured form");
                        QVERIFY(window != 0);
                        QVERIFY(Raw().windows.BringToFront(window));
                    } else {
                        QVERIFY(GoToCell(window, row, 0));
                    }
                    // LibreOffice may still ask for a format of the list it fetched from its
                    // own copy (the read back) for 2 s.
                    Pause(target == "calc" ? 2200ms : 300ms);
                    // The program's own clipboard first takes it back from the read back's
                    // copy, which waits out the target's old list of formats once.
                    if (rule.program) {
                        QVERIFY(desktop_->clipboard.SetText(" "));
                    }
                    const auto started = Clock::now();
                    for (const QString& value : values) {
                        QVERIFY(pasteOne(rule, value.toStdString(), window));
                    }
                    seconds += Seconds(Clock::now() - started);
                    QStringList got;
                    if (target == "form") {
                        QVERIFY(Keys({Named(Key::Tab), Named(Key::Enter)}));
                        QVERIFY(Eventually([&] { return Ended(form.Process()); }, 10s));
                        got = QString::fromUtf8(form.Process().readAllStandardOutput())
                                  .trimmed()
                                  .split('|');
                        Eventually([&] { return !Raw().windows.IsOpen(window); }, 5s);
                    } else {
                        const Table table = ReadRange(window, row, 0, 1, length + 1);
                        got = table.value(0);
                        // The cell after the row must stay empty.
                        if (got.value(length) != "") {
                            got[length - 1] += "+" + got.value(length);
                        }
                    }
                    for (int i = 0; i < length; ++i) {
                        right += got.value(i) == values[i] ? 1 : 0;
                    }
                    if (got.mid(0, length) != values) {
                        qInfo() << target << rule.name << "row" << row << "got" << got;
                    }
                    done += length;
                    ++row;
                }
                const QString line = QString("%1, %2: %3/%4 right, %5 cells/s")
                                         .arg(target, rule.name)
                                         .arg(right)
                                         .arg(done)
                                         .arg(done / seconds, 0, 'f', 1);
                qInfo().noquote() << line;
                report << line;
            }
        }
        qInfo().noquote() << "\n" + report.join('\n');
    }
};

QTEST_GUILESS_MAIN(WaylandRunsE2ETest)
#include "WaylandRunsE2ETest.moc"
