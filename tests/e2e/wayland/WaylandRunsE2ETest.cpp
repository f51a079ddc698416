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

#include "exchange/Desktop.h"
#include "runs/CaptureRun.h"
#include "runs/PasteRun.h"
#include "store/RecordStore.h"
#include "tasks/ActiveTask.h"
#include "tasks/TaskText.h"
#include "wayland/WaylandPlatform.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using skrivo::WindowId;
using skrivo::platform::ClipboardFetch;
using skrivo::platform::ClipboardOwner;
using skrivo::platform::ClipboardText;
using skrivo::platform::Key;
using skrivo::platform::KeyStroke;
using Clock = std::chrono::steady_clock;
using Table = QList<QStringList>;

namespace {

constexpr int FieldLength = 16;
// Copy columns 1, 3 and 4 (column 2 is skipped) go to paste columns 3, 1 and 2.
const std::string TaskText = "runs.tsk\r\n16\r\n1:3\r\n3:1\r\n4:2\r\n";
const std::string FormTaskText = "form.tsk\r\n16\r\n1:1\r\n2:2\r\n3:3\r\n";

// A header row and a leading column around the block, which starts at row 1, column 1.
const Table Source{
    {"id", "first", "gap", "third", "fourth"},
    {"1", "Grüße", "gap a", "Привет", "漢字"},
    {"2", "a b", "gap b", "", "plain"},
    {"3", "last", "gap c", "ż", "ünd"},
};
// The store after the capture, in copy order (columns 1, 3, 4), each field blank padded.
std::string Field(const std::string& text) {
    return text + std::string(FieldLength - text.size(), ' ');
}
const std::string ExpectedStore = Field("Grüße") + Field("Привет") + Field("漢字") + Field("a b") +
                                  Field("") + Field("plain") + Field("last") + Field("ż") +
                                  Field("ünd");
// The records pasted back, left to right in paste columns 1..3: fields 2, 3 and 1.
const Table ExpectedPaste{
    {"Привет", "漢字", "Grüße"},
    {"", "plain", "a b"},
    {"ż", "ünd", "last"},
};
// Where the paste starts: below the source, in its own empty area.
constexpr int PasteRow = 6;
constexpr int PasteColumn = 1;

// A record whose text the spreadsheets change as they take it ("0012" becomes the number 12);
// the form keeps it as it is.
const std::vector<std::string> ChangedRecord = {"0012", "Grüße", "Привет"};

constexpr auto WindowLimit = 30s;
constexpr auto CopyLimit = 5s;
constexpr int FormExitLimitMs = 10000;

KeyStroke Ctrl(char32_t c) {
    KeyStroke stroke = KeyStroke::Typing(c);
    stroke.ctrl = true;
    return stroke;
}
KeyStroke Named(Key key, bool shift = false, bool ctrl = false) {
    KeyStroke stroke = KeyStroke::Named(key);
    stroke.shift = shift;
    stroke.ctrl = ctrl;
    return stroke;
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The children of a process, found by their parent (LibreOffice's soffice.bin under oosplash).
QList<qint64> ChildrenOf(qint64 pid) {
    QList<qint64> children;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 child = entry.toLongLong(&number);
        QFile stat("/proc/" + entry + "/stat");
        if (!number || !stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // pid (comm) state ppid ...: the name may hold blanks, so read after its last ')'.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> after = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1 && after[1].toLongLong() == pid) {
            children << child;
        }
    }
    return children;
}

// A program the test started, with everything it started, ended by PID (LibreOffice's launcher
// ignores SIGTERM: SIGKILL).
class Started {
public:
    Started() = default;
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;
    ~Started() { Stop(); }
    QProcess& Process() { return process_; }
    bool Start(const QString& program, const QStringList& arguments,
               const QList<QPair<QString, QString>>& extra = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("GDK_BACKEND", "wayland");
        env.insert("NO_AT_BRIDGE", "1");
        env.insert("GSETTINGS_BACKEND", "memory");
        for (const auto& [name, value] : extra) {
            env.insert(name, value);
        }
        process_.setProcessEnvironment(env);
        process_.start(program, arguments);
        return process_.waitForStarted(5000);
    }
    void Stop() {
        if (process_.state() == QProcess::NotRunning) {
            return;
        }
        QList<qint64> all{process_.processId()};
        for (int i = 0; i < all.size(); ++i) {
            all << ChildrenOf(all[i]);
        }
        for (qint64 pid : all) {
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
        process_.waitForFinished(3000);
    }

private:
    QProcess process_;
};

// waitForFinished is false for a program that has ended already.
bool Ended(QProcess& process) {
    return process.state() == QProcess::NotRunning || process.waitForFinished(0);
}

class NoCaptureView : public skrivo::CaptureView {
public:
    void ShowRecord(std::int32_t) override {}
    void MarkFieldFilled(std::int32_t) override {}
    void MarkFieldEmpty(std::int32_t) override {}
    void ShowProgress(const skrivo::RunProgress&) override {}
    void HideControlWindow() override {}
    WindowId ShowMainWindow() override { return 0; }
};

class NoPasteView : public skrivo::RunView {
public:
    void ShowProgress(const skrivo::RunProgress&) override {}
    WindowId ShowMainWindow() override { return 0; }
};

// A store and its active task in a folder of their own.
struct Store {
    QTemporaryDir dir;
    skrivo::DataFolders folders;
    skrivo::ActiveTask task;
    skrivo::RecordStore records;

    bool Open(const std::string& taskText) {
        folders.WorkingDir = dir.path().toStdString() + "/";
        records.SetPath(folders.WorkingDir + "Main.Dat");
        std::ofstream file(skrivo::ActiveTaskPath(folders), std::ios::binary);
        file << skrivo::ScrambleText(taskText);
        file.close();
        if (skrivo::LoadActiveTask(folders, task) != skrivo::TaskLoad::Loaded) {
            return false;
        }
        records.SetShape(task.FieldLength, task.FieldCount);
        records.Reset(task.FileBytes);
        return true;
    }
    std::string TaskPath() const { return skrivo::ActiveTaskPath(folders); }
    QByteArray Bytes() const {
        QFile file(QString::fromStdString(records.Path()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

enum class SheetKind { Gnumeric, Calc };

QString CsvOf(const Table& table) {
    QString text;
    for (const QStringList& row : table) {
        QStringList cells;
        for (const QString& cell : row) {
            cells << '"' + cell + '"';
        }
        text += cells.join(',') + '\n';
    }
    return text;
}

} // namespace

Q_DECLARE_METATYPE(SheetKind)

class WaylandRunsE2ETest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<skrivo::platform::Backend> backend_;
    std::unique_ptr<skrivo::exchange::Desktop> desktop_;
    QTemporaryDir dir_;

    skrivo::platform::Platform& Raw() { return desktop_->Mechanisms(); }
    skrivo::platform::Clipboard& Clip() { return Raw().clipboard; }

    // Dispatches the backend's queue (serving the clipboard) until `done` holds or `limit` passes.
    bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() >= deadline) {
                return false;
            }
            Clip().WaitUntil(std::min(deadline, Clock::now() + 5ms), done);
        }
        return true;
    }
    void Pause(std::chrono::milliseconds time) {
        Eventually([] { return false; }, time);
    }
    WindowId AwaitWindow(const QString& title) {
        WindowId found = 0;
        Eventually([&] { return (found = Raw().windows.FindByTitle(title.toStdString())) != 0; },
                   WindowLimit);
        return found;
    }
    bool Keys(const std::vector<KeyStroke>& strokes) {
        return static_cast<bool>(Raw().keyboard.Send(strokes, true));
    }

    // The spreadsheet on `table`, its window found; 0 when it did not appear.
    WindowId StartSheet(SheetKind kind, const Table& table, const QString& name, Started& program) {
        const QString csv = dir_.filePath(name + ".csv");
        QFile file(csv);
        if (!file.open(QIODevice::WriteOnly)) {
            return 0;
        }
        file.write(CsvOf(table).toUtf8());
        file.close();
        if (kind == SheetKind::Gnumeric) {
            program.Start("gnumeric", {csv});
            return AwaitWindow(name + ".csv - Gnumeric");
        }
        const QString profile = dir_.filePath(name + "-profile");
        program.Start("soffice",
                      {"-env:UserInstallation=" + QUrl::fromLocalFile(profile).toString(), "--calc",
                       "--norestore", "--nologo",
                       "--infilter=Text - txt - csv (StarCalc):44,34,76,1", csv},
                      {{"SAL_USE_VCLPLUGIN", "gtk3"}});
        return AwaitWindow(name + ".csv - LibreOffice Calc");
    }
    bool GoToCell(WindowId sheet, int row, int column) {
        if (!Raw().windows.BringToFront(sheet)) {
            return false;
        }
        std::vector<KeyStroke> keys{Named(Key::Home, false, true)};
        keys.insert(keys.end(), row, Named(Key::Down));
        keys.insert(keys.end(), column, Named(Key::Right));
        return Keys(keys);
    }
    // Ctrl+C, then the copy seen and read; nullopt when none came.
    std::optional<QString> Copy() {
        const std::uint64_t before = Clip().OwnerChanges();
        if (!Keys({Ctrl(U'c')}) ||
            !Eventually([&] { return Clip().OwnerChanges() != before; }, CopyLimit)) {
            return std::nullopt;
        }
        ClipboardText text = Clip().ReadText(Clip().Owner(), Clock::now() + 2s, 1 << 20);
        if (text.status != ClipboardText::Status::Text) {
            return std::nullopt;
        }
        return QString::fromStdString(text.text);
    }
    // The cells of a range as the spreadsheet copies them (tab-separated lines).
    Table ReadRange(WindowId sheet, int row, int column, int rows, int columns) {
        if (!GoToCell(sheet, row, column)) {
            return {};
        }
        std::vector<KeyStroke> select(columns - 1, Named(Key::Right, true));
        select.insert(select.end(), rows - 1, Named(Key::Down, true));
        if (!Keys(select)) {
            return {};
        }
        const std::optional<QString> text = Copy();
        Keys({Named(Key::Escape)});
        if (!text) {
            return {};
        }
        Table table;
        for (QString line : text->split('\n')) {
            line.remove('\r');
            if (table.size() < rows) {
                table << line.split('\t');
            }
        }
        return table;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        std::string error;
        backend_ = skrivo::platform::wayland::OpenWaylandDesktop(error);
        QVERIFY2(backend_ != nullptr, error.c_str());
        desktop_ = std::make_unique<skrivo::exchange::Desktop>(backend_->Get());
        QVERIFY(!desktop_->capabilities.inputHandled);
    }

    void roundTrip_data() {
        QTest::addColumn<SheetKind>("kind");
        QTest::newRow("Gnumeric") << SheetKind::Gnumeric;
        QTest::newRow("LibreOffice Calc") << SheetKind::Calc;
    }
    // The block is captured from the sheet byte for byte, pasted back into it in the paste order
    // and read back; a record the sheet changes as it takes it lands in its own cells too.
    void roundTrip() {
        QFETCH(SheetKind, kind);
        Started program;
        const WindowId sheet = StartSheet(kind, Source, "source", program);
        QVERIFY2(sheet != 0, "the spreadsheet's window did not appear");

        Store store;
        QVERIFY(store.Open(TaskText));
        QVERIFY(GoToCell(sheet, 1, 1));
        {
            NoCaptureView view;
            skrivo::CaptureRun run(store.records, store.TaskPath(), *desktop_, view);
            const auto started = Clock::now();
            const skrivo::RunOutcome outcome = run.Start(sheet, "3");
            QVERIFY2(outcome.kind == skrivo::RunOutcome::Kind::Finished, outcome.message.c_str());
            qInfo("capture: %.1f cells/s", 9 / Seconds(Clock::now() - started));
        }
        QCOMPARE(store.Bytes(), QByteArray::fromStdString(ExpectedStore));

        // A fourth record the sheet changes as it takes it.
        store.records.AppendBlankRecord();
        store.records.WriteFields(3, 0, {"Grüße", "0012", "Привет"});
        QVERIFY(GoToCell(sheet, PasteRow, PasteColumn));
        {
            NoPasteView view;
            skrivo::PasteRun run(store.records, store.task, store.TaskPath(), *desktop_, view);
            const auto started = Clock::now();
            const skrivo::RunOutcome outcome = run.Paste(skrivo::PasteMode::AllRecords, sheet);
            QVERIFY2(outcome.kind == skrivo::RunOutcome::Kind::Finished, outcome.message.c_str());
            qInfo("paste: %.1f cells/s", 12 / Seconds(Clock::now() - started));
        }
        Table expected = ExpectedPaste;
        expected << QStringList{"12", "Привет", "Grüße"};
        QCOMPARE(ReadRange(sheet, PasteRow, PasteColumn, 4, 3), expected);
        // Nothing beyond the pasted block: no cell got a paste that was meant for its neighbour.
        const Table after = ReadRange(sheet, PasteRow, PasteColumn + 3, 4, 1);
        QVERIFY2(!after.isEmpty(), "the column after the block could not be copied");
        for (const QStringList& row : after) {
            QCOMPARE(row.join(QString()), QString());
        }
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
