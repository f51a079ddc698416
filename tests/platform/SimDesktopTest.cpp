// The simulated desktop: a table that obeys the keys the runs send, its clipboard with the marker,
// and the windows and knobs the run tests rely on.

#include "platform/sim/SimDesktop.h"

#include "runs/KeyString.h"

#include <QTest>

using namespace skrivo::platform;
using namespace skrivo::platform::sim;
using Status = ClipboardText::Status;

namespace {
enum class PasteMishap { NoCtrlV, TableIgnoresIt, OtherCopyFirst, TargetClosed, DialogOpen };

// Sends keys written as a key string, as the runs do.
Result Send(SimDesktop& desktop, std::string_view keys, bool wait) {
    const auto strokes = skrivo::ParseKeyString(keys);
    return strokes ? desktop.Send(*strokes, wait) : Result::Fail("not a key string");
}
} // namespace
Q_DECLARE_METATYPE(PasteMishap)

class SimDesktopTest : public QObject {
    Q_OBJECT
private slots:
    void KeysMoveTheCursor_data() {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::newRow("Tab, Shift+Tab returns") << QStringList{"{TAB}+{TAB}"} << 0 << 0;
        QTest::newRow("repeat count") << QStringList{"{TAB 12}"} << 0 << 12;
        QTest::newRow("row move, Shift held for every Tab")
            << QStringList{"{TAB 3}", "{TAB 4}", "{DOWN}+{TAB 7}"} << 1 << 0;
        QTest::newRow("count 0 moves nothing")
            << QStringList{"{TAB 0}", "{DOWN}+{TAB 0}"} << 1 << 0;
        QTest::newRow("no column before the first") << QStringList{"+{TAB 3}"} << 0 << 0;
        QTest::newRow("Ctrl+Home") << QStringList{"{DOWN 4}{TAB 2}", "^{HOME}"} << 0 << 0;
    }
    void KeysMoveTheCursor() {
        QFETCH(QStringList, keys);
        SimDesktop desktop;
        SimTable& table = desktop.AddTable("Sheet");
        for (const QString& k : keys)
            QVERIFY(Send(desktop, k.toStdString(), true));
        QFETCH(int, row);
        QFETCH(int, column);
        QCOMPARE(table.Row(), row);
        QCOMPARE(table.Column(), column);
    }

    void KeyStringsAreRecordedWhereTheyLanded() {
        SimDesktop desktop;
        SimTable& table = desktop.AddTable("Sheet");
        QVERIFY(Send(desktop, "{TAB}+{TAB}", true));
        QVERIFY(Send(desktop, "^{c}", false));
        SimWindow& other = desktop.AddWindow("Other");
        QVERIFY(Send(desktop, "{DOWN}", true));

        QCOMPARE(table.ReceivedKeys(), (std::vector<std::string>{"{TAB}+{TAB}", "^{c}"}));
        QCOMPARE(other.ReceivedKeys(), std::vector<std::string>{"{DOWN}"});
        const auto sends = desktop.CallsOf(SimCall::Kind::Send);
        QCOMPARE(sends.size(), size_t(3));
        QCOMPARE(sends[1], (SimCall{SimCall::Kind::Send, table.Id(), "^{c}", true, false}));
        QCOMPARE(sends[2], (SimCall{SimCall::Kind::Send, other.Id(), "{DOWN}", true, true}));

        desktop.Close(other.Id());
        desktop.Close(table.Id());
        QCOMPARE(desktop.Foreground(), WindowId(0));
        QVERIFY(Send(desktop, "{TAB}", true));
        QCOMPARE(desktop.Calls().back().window, WindowId(0));
    }

    void TypingEditsTheCell() {
        SimDesktop desktop;
        SimTable& table = desktop.AddTable("Sheet", {{"old"}});
        QVERIFY(Send(desktop, "ab+c{TAB}", true));
        QCOMPARE(table.Cell(0, 0), std::string("abC"));
        QVERIFY(Send(desktop, "{LEFT}xy{BACKSPACE}é", true));
        QCOMPARE(table.Cell(0, 0), std::string("xé"));
        QCOMPARE(table.Cell(0, 1), std::string());
    }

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
        SimDesktop desktop;
        SimTable& table = desktop.AddTable("Sheet", {{"x", cell.toStdString()}});
        desktop.CopyFromOtherProgram("earlier");
        QVERIFY(desktop.PlaceMarker(Clipboard::Keep::TextOnly));
        QVERIFY(desktop.MarkerPresent());
        QVERIFY(!desktop.WaitForChange(std::chrono::milliseconds(1)));
        QVERIFY(Send(desktop, "{TAB}^{c}", true));
        QVERIFY(!desktop.MarkerPresent());
        QCOMPARE(desktop.ClipboardOwner(), table.Id());
        QVERIFY(desktop.WaitForChange(std::chrono::milliseconds(1)));
        QVERIFY(!desktop.WaitForChange(std::chrono::milliseconds(1)));
        const ClipboardText text = desktop.ReadText();
        QCOMPARE(text.status, Status::Text);
        QCOMPARE(QString::fromStdString(text.text), read);
    }

    void MarkerKeepsTheTextItJoins_data() {
        QTest::addColumn<bool>("hasText");
        QTest::newRow("text") << true;
        QTest::newRow("no text (an image)") << false;
    }
    void MarkerKeepsTheTextItJoins() {
        QFETCH(bool, hasText);
        SimDesktop desktop;
        desktop.CopyFromOtherProgram(hasText ? std::optional<std::string>("a\nb") : std::nullopt);
        QVERIFY(desktop.PlaceMarker(Clipboard::Keep::TextOnly));
        QVERIFY(desktop.MarkerPresent());
        QCOMPARE(desktop.ClipboardOwner(), SimDesktop::ProgramOwner);
        const ClipboardText text = desktop.ReadText();
        QCOMPARE(text.status, hasText ? Status::Text : Status::NoText);
        QCOMPARE(text.text, std::string(hasText ? "a\r\nb" : ""));
        desktop.CopyFromOtherProgram("new");
        QVERIFY(!desktop.MarkerPresent());
    }

    // A copy that arrives after N clipboard waits or yields, or never.
    void LateCopies_data() {
        QTest::addColumn<int>("delay");
        QTest::addColumn<int>("arrivesAfter");
        QTest::newRow("at once") << 0 << 0;
        QTest::newRow("after 3") << 3 << 3;
        QTest::newRow("never") << SimTable::NeverCopies << -1;
    }
    void LateCopies() {
        QFETCH(int, delay);
        QFETCH(int, arrivesAfter);
        SimDesktop desktop;
        SimTable& table = desktop.AddTable("Sheet", {{"v"}});
        table.SetCopyDelay(delay);
        QVERIFY(desktop.PlaceMarker(Clipboard::Keep::TextOnly));
        QVERIFY(Send(desktop, "^{c}", true));
        int ticks = 0;
        while (desktop.MarkerPresent() && ticks < 10000) {
            // Yields and clipboard waits alike count towards the delay.
            if (ticks % 2 == 0)
                desktop.Yield();
            else
                desktop.WaitForChange(std::chrono::milliseconds(1));
            ++ticks;
        }
        QCOMPARE(ticks, arrivesAfter < 0 ? 10000 : arrivesAfter);
        QCOMPARE(desktop.ReadText().text, std::string(arrivesAfter < 0 ? "" : "v"));
    }

    void PasteFetchesTheText() {
        SimDesktop desktop;
        SimTable& table = desktop.AddTable("Sheet", {{"a", "b"}});
        QVERIFY(desktop.SetText("l1\r\nl2"));
        QVERIFY(!desktop.MarkerPresent());
        QVERIFY(Send(desktop, "{TAB}^{v}", true));
        QCOMPARE(table.Cell(0, 1), std::string("l1\nl2"));
        QVERIFY(desktop.WaitPasteTaken(table.Id()));

        // No stale value: a paste after a failed SetText takes nothing new.
        desktop.FailSetTexts(1);
        QVERIFY(!desktop.SetText("x"));
        QVERIFY(desktop.SetText("y"));
        QVERIFY(Send(desktop, "+{TAB}^{v}", true));
        QCOMPARE(table.Cell(0, 0), std::string("y"));
        QCOMPARE(desktop.CallsOf(SimCall::Kind::SetText).size(), size_t(3));
    }

    void PasteNotTaken_data() {
        QTest::addColumn<PasteMishap>("what");
        QTest::addColumn<QString>("reason");
        QTest::newRow("Ctrl+V never sent") << PasteMishap::NoCtrlV << "did not take";
        QTest::newRow("table ignores it") << PasteMishap::TableIgnoresIt << "did not take";
        QTest::newRow("another copy came first")
            << PasteMishap::OtherCopyFirst << "Another program";
        QTest::newRow("target closed") << PasteMishap::TargetClosed << "closed";
        QTest::newRow("keys went to a dialog") << PasteMishap::DialogOpen << "did not take";
    }
    void PasteNotTaken() {
        QFETCH(PasteMishap, what);
        QFETCH(QString, reason);
        SimDesktop desktop;
        SimTable& table = desktop.AddTable("Sheet");
        QVERIFY(desktop.SetText("text"));
        if (what == PasteMishap::TableIgnoresIt)
            table.SetIgnoresPaste(true);
        if (what == PasteMishap::OtherCopyFirst)
            desktop.CopyFromOtherProgram("other");
        if (what == PasteMishap::DialogOpen)
            desktop.OpenDialog("Import", table.Id());
        if (what != PasteMishap::NoCtrlV)
            QVERIFY(Send(desktop, "^{v}", true));
        if (what == PasteMishap::TargetClosed)
            desktop.Close(table.Id());
        const Result result = desktop.WaitPasteTaken(table.Id());
        QVERIFY(!result);
        QVERIFY2(QString::fromStdString(result.reason).contains(reason), result.reason.c_str());
        QCOMPARE(desktop.CallsOf(SimCall::Kind::WaitPasteTaken).back().ok, false);
    }

    void WindowsFocusAndFailures() {
        SimDesktop desktop;
        SimTable& table = desktop.AddTable("Sheet");
        SimWindow& own = desktop.AddWindow(" Skrivo v1.01", 0x777);
        QCOMPARE(own.Id(), WindowId(0x777));
        QCOMPARE(desktop.Foreground(), own.Id());

        QVERIFY(desktop.SetTopmost(own.Id()));
        QVERIFY(own.IsTopmost());
        QVERIFY(desktop.BringToFront(table.Id()));
        QCOMPARE(desktop.Foreground(), table.Id());
        QVERIFY(desktop.ClearTopmost(own.Id()));
        QVERIFY(!own.IsTopmost());
        QVERIFY(!desktop.BringToFront(0));
        QCOMPARE(desktop.Foreground(), table.Id());

        // A dialog takes the focus; the table cannot be activated until it closes.
        SimWindow& dialog = desktop.OpenDialog("Text Import", table.Id());
        QVERIFY(desktop.BringToFront(own.Id()));
        QVERIFY(!desktop.BringToFront(table.Id()));
        QCOMPARE(desktop.Foreground(), dialog.Id());
        QVERIFY(Send(desktop, "{TAB}", true));
        QCOMPARE(dialog.ReceivedKeys().size(), size_t(1));
        QVERIFY(table.ReceivedKeys().empty());
        desktop.Close(dialog.Id());
        QCOMPARE(desktop.Foreground(), own.Id());
        QVERIFY(desktop.BringToFront(table.Id()));

        // Hidden windows are found by title, closed ones are not and cannot be activated.
        table.SetVisible(false);
        QCOMPARE(desktop.FindByTitle("Sheet"), table.Id());
        QVERIFY(desktop.ShowAndActivate(table.Id()));
        QVERIFY(table.IsVisible());
        desktop.Close(table.Id());
        QCOMPARE(desktop.FindByTitle("Sheet"), WindowId(0));
        QCOMPARE(desktop.Foreground(), own.Id());
        QVERIFY(!desktop.BringToFront(table.Id()));
        QVERIFY(!desktop.SetTopmost(table.Id()));
    }

    // What a run test needs: act at a yield (press Cancel) or after a key string (close the
    // target mid-run).
    void HooksActDuringARun() {
        SimDesktop desktop;
        SimTable& table = desktop.AddTable("Sheet", {{"v"}});
        int cancelAt = 0;
        desktop.SetYieldHook([&] { cancelAt = desktop.Yields(); });
        desktop.SetKeyHook([&](SimWindow* receiver, std::string_view keys) {
            if (receiver == &table && keys == "^{c}")
                desktop.Close(table.Id());
        });
        desktop.Yield();
        desktop.Yield();
        QCOMPARE(cancelAt, 2);
        QVERIFY(desktop.BringToFront(table.Id()));
        QVERIFY(Send(desktop, "^{c}", true));
        QVERIFY(!desktop.BringToFront(table.Id()));
        // The copy made just before closing stays with nobody: the owner is gone.
        QCOMPARE(desktop.ReadText().status, Status::NoText);
    }

    void ClipboardReadFailures() {
        SimDesktop desktop;
        desktop.CopyFromOtherProgram("t");
        desktop.FailReads(2);
        QCOMPARE(desktop.ReadText().status, Status::Failed);
        QCOMPARE(desktop.ReadText().status, Status::Failed);
        QCOMPARE(desktop.ReadText().status, Status::Text);
    }

    void SystemCallsAreRecorded() {
        SimDesktop desktop;
        QVERIFY(desktop.StartDetached("/p/kick2"));
        desktop.SetStartFails(true);
        QVERIFY(!desktop.OpenDocument("/p/help/1.htm"));
        desktop.PlayAlertSound();
        desktop.SetUserName(std::nullopt);
        QCOMPARE(desktop.UserName(), std::optional<std::string>());
        const std::vector<SimCall> expected{
            {SimCall::Kind::StartDetached, 0, "/p/kick2", true},
            {SimCall::Kind::OpenDocument, 0, "/p/help/1.htm", false},
            {SimCall::Kind::PlayAlertSound, 0, "", true},
        };
        QCOMPARE(desktop.Calls(), expected);
    }
};

QTEST_GUILESS_MAIN(SimDesktopTest)
#include "SimDesktopTest.moc"
