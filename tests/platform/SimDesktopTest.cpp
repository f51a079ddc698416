// The simulated desktop: a table that obeys the keys the runs send, and the windows and knobs the
// run tests rely on. Its clipboard is tested with the rules over it, in tests/exchange.

#include "sim/SimDesktop.h"

#include "runs/KeyString.h"

#include <QTest>

using namespace skrivo::platform;
using namespace skrivo::platform::sim;

namespace {
// Sends keys written as a key string, as the runs do.
Result Send(SimDesktop& desktop, std::string_view keys, bool wait) {
    const auto strokes = skrivo::ParseKeyString(keys);
    return strokes ? desktop.Send(*strokes, wait) : Result::Fail(FailureKind::KeyNotTypable);
}
} // namespace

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
        QCOMPARE(desktop.Owner().kind, ClipboardOwner::Kind::Empty);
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
