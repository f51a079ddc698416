// The program's clipboard rules over the simulated desktop: the marker and what it keeps, the copy
// wait, and the paste hand-over against the targets' known behaviours (LibreOffice's two reads and
// old lists of formats, Chromium's late read, a clipboard manager that reads or takes, a program
// that never copies). The same rules run on a real display in tests/e2e/clipboard.

#include "exchange/CellClipboard.h"

#include "exchange/CopyWait.h"
#include "exchange/Desktop.h"
#include "exchange/Timeouts.h"
#include "runs/KeyString.h"
#include "sim/SimDesktop.h"

#include <QTest>
#include <algorithm>
#include <memory>

using namespace std::chrono_literals;
using namespace skrivo;
using namespace skrivo::platform;
using namespace skrivo::platform::sim;
using exchange::CellClipboard;
using Keep = CellClipboard::Keep;
using Status = ClipboardText::Status;

namespace {

void Send(SimDesktop& desktop, std::string_view keys) {
    const auto strokes = ParseKeyString(keys);
    QVERIFY(strokes);
    QVERIFY(desktop.Send(*strokes, true));
}

bool Marked(const SimDesktop& desktop) {
    const std::vector<std::string> formats = desktop.ClipboardFormats();
    return std::find(formats.begin(), formats.end(), CellClipboard::MarkerFormat) != formats.end();
}

ClipboardFormat Image() {
    return {"image/png", {}, 8, std::make_shared<const std::string>("\x89PNG")};
}

struct Fixture {
    explicit Fixture(Capabilities capabilities = SimDesktop::AllCapabilities())
        : cells(desktop.AsPlatform(capabilities)) {}
    SimDesktop desktop;
    exchange::Desktop cells;
    CellClipboard& clipboard = cells.clipboard;
};

enum class PasteMishap { NoCtrlV, TableIgnoresIt, OtherCopyFirst, TargetClosed, DialogOpen };

} // namespace
Q_DECLARE_METATYPE(PasteMishap)
Q_DECLARE_METATYPE(FailureKind)

class CellClipboardTest : public QObject {
    Q_OBJECT
private slots:
    // Ctrl+C hands the cell to the clipboard as a spreadsheet would: the marker goes, the text
    // reads back with CR LF line ends; an empty cell is an empty text.
    void CopyTakesTheClipboard_data() {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("read");
        QTest::newRow("plain") << "abc"
                               << "abc";
        QTest::newRow("line break") << "l1\nl2"
                                    << "l1\r\nl2";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("UTF-8") << "Zoë 日本"
                               << "Zoë 日本";
    }
    void CopyTakesTheClipboard() {
        QFETCH(QString, cell);
        QFETCH(QString, read);
        Fixture f;
        SimTable& table = f.desktop.AddTable("Sheet", {{"x", cell.toStdString()}});
        f.desktop.CopyFromOtherProgram("earlier");
        QVERIFY(f.clipboard.PlaceMarker(Keep::TextOnly));
        QVERIFY(f.clipboard.MarkerPresent());
        QVERIFY(!f.clipboard.WaitForChange(std::chrono::milliseconds(1)));
        QCOMPARE(f.clipboard.ReadCopyOf(table.Id()).status, Status::NoText);
        Send(f.desktop, "{TAB}^{c}");
        QVERIFY(!f.clipboard.MarkerPresent());
        QVERIFY(f.clipboard.WaitForChange(std::chrono::milliseconds(1)));
        QVERIFY(!f.clipboard.WaitForChange(std::chrono::milliseconds(1)));
        const ClipboardText text = f.clipboard.ReadCopyOf(table.Id());
        QCOMPARE(text.status, Status::Text);
        QCOMPARE(QString::fromStdString(text.text), read);
    }

    // The marker joins what the clipboard holds: another program's text, and with AllFormats its
    // other formats too, so that the user loses nothing; our own text stays as it is.
    void MarkerKeepsWhatItJoins_data() {
        QTest::addColumn<bool>("hasText");
        QTest::addColumn<bool>("allFormats");
        QTest::newRow("text") << true << false;
        QTest::newRow("text and image, all kept") << true << true;
        QTest::newRow("image only, all kept") << false << true;
        QTest::newRow("image only, text kept") << false << false;
    }
    void MarkerKeepsWhatItJoins() {
        QFETCH(bool, hasText);
        QFETCH(bool, allFormats);
        Fixture f;
        f.desktop.CopyFromOtherProgram(hasText ? std::optional<std::string>("a\nb") : std::nullopt,
                                       {Image()});
        QVERIFY(f.clipboard.PlaceMarker(allFormats ? Keep::AllFormats : Keep::TextOnly));
        QVERIFY(f.clipboard.MarkerPresent());
        QCOMPARE(f.desktop.ClipboardOwner(), SimDesktop::ProgramOwner);
        QVERIFY(Marked(f.desktop));
        const std::vector<std::string> formats = f.desktop.ClipboardFormats();
        QCOMPARE(std::count(formats.begin(), formats.end(), "image/png"), allFormats ? 1 : 0);
        const ClipboardText text = f.clipboard.ReadText();
        QCOMPARE(text.status, hasText ? Status::Text : Status::NoText);
        QCOMPARE(text.text, std::string(hasText ? "a\r\nb" : ""));

        // A second marker changes nothing of what is on offer, and takes nothing again.
        const std::size_t owns = f.desktop.CallsOf(SimCall::Kind::Own).size();
        QVERIFY(f.clipboard.PlaceMarker(Keep::AllFormats));
        QCOMPARE(f.desktop.CallsOf(SimCall::Kind::Own).size(), owns);
        QCOMPARE(f.desktop.ClipboardFormats(), formats);

        f.desktop.CopyFromOtherProgram("new");
        QVERIFY(!f.clipboard.MarkerPresent());
    }

    // What the marker that keeps the user's clipboard cannot keep, it leaves alone.
    void MarkerLeavesWhatItCannotKeep() {
        Fixture f;
        f.desktop.CopyFromOtherProgram("huge");
        f.desktop.SetTextTooLarge(true);
        const Result kept = f.clipboard.PlaceMarker(Keep::AllFormats);
        QVERIFY(!kept);
        QCOMPARE(kept.kind, FailureKind::ClipboardNotKeepable);
        QVERIFY(f.desktop.ClipboardOwner() != SimDesktop::ProgramOwner);
        // Before a copy the text need not be kept: the copy replaces it anyway.
        QVERIFY(f.clipboard.PlaceMarker(Keep::TextOnly));
    }

    // The copy wait over the table's knobs: a copy that arrives late or never, that offers no text
    // at first, that another program covers, or whose read fails for a while.
    void CopyWait_data() {
        QTest::addColumn<int>("delay");
        QTest::addColumn<int>("textless");
        QTest::addColumn<int>("failedReads");
        QTest::addColumn<bool>("elsewhere");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("copies");
        using End = exchange::CopyWaited::End;
        QTest::newRow("at once") << 0 << 0 << 0 << false << int(End::Copied) << 1;
        QTest::newRow("after 30 ticks") << 30 << 0 << 0 << false << int(End::Copied) << 1;
        QTest::newRow("never") << SimTable::NeverCopies << 0 << 0 << false << int(End::TimedOut)
                               << 1;
        QTest::newRow("textless, then copied again")
            << 0 << 1 << 0 << false << int(End::Copied) << 2;
        QTest::newRow("textless every time")
            << 0 << 100 << 0 << false << int(End::TimedOut) << 1 + timeouts::CopyRetries;
        QTest::newRow("reads fail a while")
            << 0 << 0 << timeouts::ClipboardReadRetries << false << int(End::Copied) << 1;
        QTest::newRow("reads keep failing")
            << 0 << 0 << timeouts::ClipboardReadRetries + 1 << false << int(End::Unreadable) << 1;
        QTest::newRow("a copy elsewhere comes first, then the cell's")
            << 5 << 0 << 0 << true << int(End::Copied) << 1;
    }
    void CopyWait() {
        QFETCH(int, delay);
        QFETCH(int, textless);
        QFETCH(int, failedReads);
        QFETCH(bool, elsewhere);
        QFETCH(int, end);
        QFETCH(int, copies);
        Fixture f;
        SimTable& table = f.desktop.AddTable("Sheet", {{"v"}});
        table.SetCopyDelay(delay);
        table.SetTextlessCopies(textless);
        int sent = 0;
        auto copy = [&] {
            ++sent;
            if (!f.clipboard.PlaceMarker(Keep::TextOnly))
                return false;
            Send(f.desktop, "^{c}");
            return true;
        };
        QVERIFY(copy());
        if (elsewhere)
            f.desktop.CopyFromOtherProgram("elsewhere");
        f.desktop.FailReads(failedReads);
        const exchange::CopyWaited waited =
            exchange::AwaitCopy(f.clipboard, f.desktop, table.Id(), 1000, copy);
        QCOMPARE(int(waited.end), end);
        QCOMPARE(sent, copies);
        if (waited.end == exchange::CopyWaited::End::Copied)
            QCOMPARE(waited.text, std::string("v"));
    }

    // A clipboard manager that takes every copy at once wins every race; one that takes it a
    // while later loses them all to the read.
    void CopyWaitWithATaker_data() {
        QTest::addColumn<int>("takerTicks");
        QTest::addColumn<bool>("copied");
        QTest::newRow("takes at once") << 0 << false;
        QTest::newRow("takes 30 ticks later") << 30 << true;
    }
    void CopyWaitWithATaker() {
        QFETCH(int, takerTicks);
        QFETCH(bool, copied);
        Fixture f;
        SimTable& table = f.desktop.AddTable("Sheet", {{"v"}});
        f.desktop.SetClipboardTaker("manager", takerTicks);
        int sent = 0;
        auto copy = [&] {
            ++sent;
            (void)f.clipboard.PlaceMarker(Keep::TextOnly);
            Send(f.desktop, "^{c}");
            return true;
        };
        copy();
        const exchange::CopyWaited waited =
            exchange::AwaitCopy(f.clipboard, f.desktop, table.Id(), 10000, copy);
        if (copied) {
            QCOMPARE(waited.end, exchange::CopyWaited::End::Copied);
            QCOMPARE(waited.text, std::string("v"));
        } else {
            QCOMPARE(waited.end, exchange::CopyWaited::End::KeptTaken);
            QCOMPARE(sent, 1 + timeouts::ForeignOwnerCopies);
        }
    }

    // Without a desktop that names the owner's window, the first owner after the marker is taken
    // for the source: the explicit fallback, not a silent one.
    void CopyWithoutOwnerWindows() {
        Capabilities capabilities = SimDesktop::AllCapabilities();
        capabilities.clipboardWindows = false;
        Fixture f(capabilities);
        SimTable& table = f.desktop.AddTable("Sheet", {{"v"}});
        QVERIFY(f.clipboard.PlaceMarker(Keep::TextOnly));
        f.desktop.CopyFromOtherProgram("elsewhere");
        QCOMPARE(f.clipboard.ReadCopyOf(table.Id()).text, std::string("elsewhere"));
    }

    void PasteHandsOver() {
        Fixture f;
        SimTable& table = f.desktop.AddTable("Sheet", {{"a", "b"}});
        QVERIFY(f.clipboard.SetText("l1\r\nl2"));
        QVERIFY(!f.clipboard.MarkerPresent());
        QCOMPARE(f.desktop.ClipboardTextRaw(), std::optional<std::string>("l1\nl2"));
        Send(f.desktop, "{TAB}^{v}");
        QCOMPARE(table.Cell(0, 1), std::string("l1\nl2"));
        QVERIFY(f.clipboard.WaitPasteTaken(table.Id()));
        QCOMPARE(f.desktop.CallsOf(SimCall::Kind::AwaitInputHandled).size(), std::size_t{1});

        // No stale value: a paste after a failed SetText takes nothing new.
        f.desktop.FailOwns(1);
        QVERIFY(!f.clipboard.SetText("x"));
        QVERIFY(f.clipboard.SetText("y"));
        Send(f.desktop, "+{TAB}^{v}");
        QCOMPARE(table.Cell(0, 0), std::string("y"));
    }

    void PasteNotTaken_data() {
        QTest::addColumn<PasteMishap>("what");
        QTest::addColumn<FailureKind>("kind");
        QTest::newRow("Ctrl+V never sent") << PasteMishap::NoCtrlV << FailureKind::TextNotTaken;
        QTest::newRow("table ignores it")
            << PasteMishap::TableIgnoresIt << FailureKind::TextNotTaken;
        QTest::newRow("another copy came first")
            << PasteMishap::OtherCopyFirst << FailureKind::ClipboardTaken;
        QTest::newRow("target closed") << PasteMishap::TargetClosed << FailureKind::WindowGone;
        QTest::newRow("keys went to a dialog")
            << PasteMishap::DialogOpen << FailureKind::TextNotTaken;
    }
    void PasteNotTaken() {
        QFETCH(PasteMishap, what);
        QFETCH(FailureKind, kind);
        Fixture f;
        SimTable& table = f.desktop.AddTable("Sheet");
        QVERIFY(f.clipboard.SetText("text"));
        if (what == PasteMishap::TableIgnoresIt)
            table.SetIgnoresPaste(true);
        if (what == PasteMishap::OtherCopyFirst)
            f.desktop.CopyFromOtherProgram("other");
        if (what == PasteMishap::DialogOpen)
            f.desktop.OpenDialog("Import", table.Id());
        if (what != PasteMishap::NoCtrlV)
            Send(f.desktop, "^{v}");
        if (what == PasteMishap::TargetClosed)
            f.desktop.Close(table.Id());
        const Result result = f.clipboard.WaitPasteTaken(table.Id());
        QVERIFY(!result);
        QCOMPARE(result.kind, kind);
    }

    // LibreOffice keeps the list of formats it fetched for 2 s, whoever owns the clipboard by then:
    // a paste right after its own copy asks us for a format we do not have and takes nothing. The
    // text waits until no such list can be left.
    void PasteWaitsOutOldListsOfFormats() {
        Fixture f;
        SimTable& table = f.desktop.AddTable("Calc", {{"copied", ""}});
        table.SetKeepsFormatLists(true);
        table.SetReadsPerPaste(2);
        Send(f.desktop, "^{c}");
        const auto before = f.desktop.Now();
        QVERIFY(f.clipboard.SetText("pasted"));
        QVERIFY(f.desktop.Now() - before >= timeouts::TargetFormatListAge);
        Send(f.desktop, "{TAB}^{v}");
        QVERIFY(f.clipboard.WaitPasteTaken(table.Id()));
        QCOMPARE(table.Cell(0, 1), std::string("pasted"));

        // Our own text-only lists mislead nobody: the next field goes at once.
        const auto next = f.desktop.Now();
        QVERIFY(f.clipboard.SetText("next"));
        QCOMPARE(f.desktop.Now(), next);
    }

    // Chromium reads the text a second time after it said it handled the paste, and puts what that
    // read gives into the field. The first paste into a window learns it, even where that read came
    // before the answer (under load); every later one waits for that read before the clipboard may
    // change.
    void PasteWaitsForLateReads_data() {
        QTest::addColumn<int>("slowFirstAnswer");
        QTest::newRow("late read after the answer") << 0;
        QTest::newRow("late read before the first answer") << 20;
    }
    void PasteWaitsForLateReads() {
        QFETCH(int, slowFirstAnswer);
        Fixture f;
        SimTable& form = f.desktop.AddTable("Form", {{"", "", ""}});
        form.SetLateRead(13);
        form.SetSlowFirstAnswer(slowFirstAnswer);
        for (const char* text : {"one", "two", "three"}) {
            QVERIFY(f.clipboard.SetText(text));
            Send(f.desktop, "^{v}");
            QVERIFY(f.clipboard.WaitPasteTaken(form.Id()));
            QCOMPARE(form.Cell(0, form.Column()), std::string(text));
            Send(f.desktop, "{TAB}");
        }
    }

    // LibreOffice reads the text twice before it answers, now and then only once: the read it
    // leaves out is waited for only until the reads stop, and the paste goes on.
    void PasteGoesOnWithoutAReadLeftOut() {
        Fixture f;
        SimTable& sheet = f.desktop.AddTable("Calc", {{"", "", ""}});
        sheet.SetReadsPerPaste(2);
        int pasted = 0;
        for (const char* text : {"one", "two", "three"}) {
            QVERIFY(f.clipboard.SetText(text));
            Send(f.desktop, "^{v}");
            const auto before = f.desktop.Now();
            QVERIFY(f.clipboard.WaitPasteTaken(sheet.Id()));
            QVERIFY(f.desktop.Now() - before <= timeouts::PasteQuietGap + 2ms);
            QCOMPARE(sheet.Cell(0, sheet.Column()), std::string(text));
            Send(f.desktop, "{TAB}");
            sheet.SetReadsPerPaste(++pasted == 1 ? 1 : 2);
        }
    }

    // A clipboard manager's reads are no paste: a target that takes nothing is not taken for one
    // that did, and once a manager is seen, what we offer asks it to keep no history.
    void ManagerReadsAreNoPaste() {
        Fixture f;
        SimTable& table = f.desktop.AddTable("Sheet");
        table.SetIgnoresPaste(true);
        f.desktop.SetClipboardReader(true);
        QVERIFY(f.clipboard.SetText("secret"));
        Send(f.desktop, "^{v}");
        const Result result = f.clipboard.WaitPasteTaken(table.Id());
        QCOMPARE(result.kind, FailureKind::TextNotTaken);

        table.SetIgnoresPaste(false);
        QVERIFY(f.clipboard.SetText("next"));
        Send(f.desktop, "^{v}");
        QVERIFY(f.clipboard.WaitPasteTaken(table.Id()));
        QVERIFY(f.clipboard.ReaderSeen());
        QVERIFY(f.clipboard.SetText("third"));
        const std::vector<std::string> formats = f.desktop.ClipboardFormats();
        QCOMPARE(formats, std::vector<std::string>{std::string(CellClipboard::HistoryHintFormat)});
    }

    // A desktop that neither answers whether input was handled nor names who reads (Wayland):
    // the next key waits until the target's reads have stopped for PasteReadSettle, and no
    // longer; a read made before the Ctrl+V (a clipboard manager's) is not the target's.
    void PasteSettlesWithoutInputHandledSignal_data() {
        QTest::addColumn<int>("lateRead");
        QTest::addColumn<bool>("manager");
        QTest::newRow("one read") << 0 << false;
        QTest::newRow("read again later") << 13 << false;
        QTest::newRow("a manager reads first") << 0 << true;
    }
    void PasteSettlesWithoutInputHandledSignal() {
        QFETCH(int, lateRead);
        QFETCH(bool, manager);
        Capabilities capabilities = SimDesktop::AllCapabilities();
        capabilities.inputHandled = false;
        capabilities.clipboardWindows = false;
        Fixture f(capabilities);
        SimTable& table = f.desktop.AddTable("Sheet", {{"", ""}});
        table.SetLateRead(lateRead);
        f.desktop.SetClipboardReader(manager);
        for (const char* text : {"one", "two"}) {
            QVERIFY(f.clipboard.SetText(text));
            Send(f.desktop, "^{v}");
            QVERIFY(f.clipboard.WaitPasteTaken(table.Id()));
            const auto sinceRead = f.desktop.Now() - f.desktop.Fetches().back().when;
            QVERIFY(sinceRead >= timeouts::PasteReadSettle);
            QVERIFY(sinceRead <= timeouts::PasteReadSettle + 2ms);
            QCOMPARE(table.Cell(0, table.Column()), std::string(text));
            Send(f.desktop, "{TAB}");
        }
        QCOMPARE(f.clipboard.ReaderSeen(), manager);

        // A target that takes nothing is not taken for one that did by the manager's read.
        table.SetIgnoresPaste(true);
        QVERIFY(f.clipboard.SetText("three"));
        Send(f.desktop, "^{v}");
        QCOMPARE(f.clipboard.WaitPasteTaken(table.Id()).kind, FailureKind::TextNotTaken);
    }

    // Where the desktop names the process that read the text (Wayland, through /proc), the next
    // key waits until that process has closed its end and has nothing left to do, however long
    // that takes and however little it runs meanwhile; a clipboard manager that read the text
    // before the Ctrl+V neither counts nor delays; where the reader is not named, the quiet gap
    // after the reads decides.
    void PasteWaitsForTheReadingProcess_data() {
        QTest::addColumn<bool>("named");
        QTest::addColumn<int>("reading");
        QTest::addColumn<int>("working");
        QTest::addColumn<bool>("starved");
        QTest::addColumn<bool>("manager");
        // The longest the hand-over may take after the text is in the cell.
        QTest::addColumn<int>("slack");
        const int window = static_cast<int>(timeouts::ReaderIdleWindow.count());
        const int settle = static_cast<int>(timeouts::PasteReadSettle.count());
        QTest::newRow("found and idle") << true << 1 << 0 << false << false << window + 3;
        QTest::newRow("busy, then idle") << true << 3 << 250 << false << false << window + 3;
        QTest::newRow("starved of processor time")
            << true << 3 << 250 << true << false << window + 3;
        QTest::newRow("a manager read it first") << true << 1 << 20 << false << true << window + 3;
        QTest::newRow("not found: the quiet gap") << false << 1 << 20 << false << false << settle;
    }
    void PasteWaitsForTheReadingProcess() {
        QFETCH(bool, named);
        QFETCH(int, reading);
        QFETCH(int, working);
        QFETCH(bool, starved);
        QFETCH(bool, manager);
        QFETCH(int, slack);
        Capabilities capabilities = SimDesktop::AllCapabilities();
        capabilities.inputHandled = false;
        capabilities.clipboardWindows = false;
        Fixture f(capabilities);
        SimTable& table = f.desktop.AddTable("Sheet", {{"", ""}});
        table.SetProcess(named ? 4242 : 0);
        table.SetPasteWork(reading, working, starved);
        // The manager reads once more after the Ctrl+V, and never rests.
        f.desktop.SetClipboardReader(manager, 5);
        for (const char* text : {"one", "two"}) {
            const int column = table.Column();
            QVERIFY(f.clipboard.SetText(text));
            Send(f.desktop, "^{v}");
            const auto read = f.desktop.Now();
            QVERIFY(f.clipboard.WaitPasteTaken(table.Id()));
            QCOMPARE(table.Cell(0, column), std::string(text));
            const auto waited = f.desktop.Now() - read;
            QVERIFY2(waited <= std::chrono::milliseconds(reading + working + slack),
                     std::to_string(waited.count()).c_str());
            Send(f.desktop, "{TAB}");
        }
        QCOMPARE(table.Cell(0, 2), std::string());
        QCOMPARE(f.clipboard.ReaderSeen(), manager);
    }

    // A program that takes the clipboard back at once leaves no text to paste.
    void ManagerTakingTheTextFailsTheSet() {
        Fixture f;
        f.desktop.AddTable("Sheet");
        f.desktop.SetClipboardTaker("manager", 0);
        const Result set = f.clipboard.SetText("text");
        QVERIFY(!set);
        QCOMPARE(set.kind, FailureKind::ClipboardTaken);
    }

    // A target that cannot say when it has handled the paste, or a desktop without such a signal:
    // the hand-over ends once its reads have stopped, and says so in the log.
    void PasteWithoutInputHandledSignal_data() {
        QTest::addColumn<bool>("desktopLacksIt");
        QTest::newRow("window cannot tell") << false;
        QTest::newRow("desktop has no signal") << true;
    }
    void PasteWithoutInputHandledSignal() {
        QFETCH(bool, desktopLacksIt);
        Capabilities capabilities = SimDesktop::AllCapabilities();
        capabilities.inputHandled = !desktopLacksIt;
        Fixture f(capabilities);
        SimTable& table = f.desktop.AddTable("Sheet");
        table.SetCannotTellHandled(true);
        QVERIFY(f.clipboard.SetText("t"));
        Send(f.desktop, "^{v}");
        QVERIFY(f.clipboard.WaitPasteTaken(table.Id()));
        QCOMPARE(f.desktop.CallsOf(SimCall::Kind::AwaitInputHandled).size(),
                 std::size_t{desktopLacksIt ? 0u : 1u});
        QCOMPARE(table.Cell(0, 0), std::string("t"));
    }

    void LostConnection() {
        Fixture f;
        f.desktop.Disconnect();
        QCOMPARE(f.clipboard.PlaceMarker(Keep::AllFormats).kind, FailureKind::NoConnection);
        QCOMPARE(f.clipboard.SetText("t").kind, FailureKind::NoConnection);
        QCOMPARE(f.clipboard.WaitPasteTaken(0).kind, FailureKind::NoConnection);
        QCOMPARE(f.clipboard.ReadCopyOf(5).status, Status::Failed);
        QVERIFY(!f.clipboard.MarkerPresent());
    }
};

QTEST_GUILESS_MAIN(CellClipboardTest)
#include "CellClipboardTest.moc"
