// The real key sender and window calls against real programs on a private display: the test table
// program `sheet`, Gnumeric and LibreOffice Calc, each showing a grid whose cells name themselves
// ("r0c0", "r0c1", ...), so the cell under the cursor tells where the keys took it.

#include "Input.h"
#include "SkrivoProgram.h"
#include "Spreadsheet.h"
#include "XProbe.h"
#include "x11/X11Keyboard.h"
#include "x11/X11Windows.h"
#include "runs/KeyString.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <signal.h>
#include <thread>

using namespace std::chrono_literals;
using skrivo::e2e::MainTitle;
using skrivo::e2e::Observer;
using skrivo::e2e::SheetKind;
using skrivo::e2e::Spreadsheet;
using skrivo::e2e::keys::XProbe;
using skrivo::platform::x11::X11Keyboard;
using skrivo::platform::x11::X11Windows;

Q_DECLARE_METATYPE(SheetKind)

namespace {

constexpr int GridRows = 40;
constexpr int GridColumns = 30;

QString CellName(int row, int column) {
    return QStringLiteral("r%1c%2").arg(row).arg(column);
}

} // namespace

class KeysE2ETest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void KeysMoveTheCursor_data();
    void KeysMoveTheCursor();
    void KeyBarrierLatency_data();
    void KeyBarrierLatency();
    void CharactersArriveAsWritten_data();
    void CharactersArriveAsWritten();
    void KeysFollowALayoutChange();
    void HeldModifierDoesNotChangeKeys_data();
    void HeldModifierDoesNotChangeKeys();
    void BusyTargetIsWaitedFor();
    void StoppedTargetTimesOut();
    void BringToFrontActivates_data();
    void BringToFrontActivates();
    void ClosedWindowFailsCleanly_data();
    void ClosedWindowFailsCleanly();
    void TopmostDoesNotTakeFocus();
    void FindByTitleWhileUnmapped_data();
    void FindByTitleWhileUnmapped();
    void FindByTitleWhileMoved();
    void ShowAndActivateRestoresHiddenWindows_data();
    void ShowAndActivateRestoresHiddenWindows();
    // Last: pasting marks the programs' documents changed, which changes their titles.
    void ShortcutsUnderLayouts_data();
    void ShortcutsUnderLayouts();

private:
    Spreadsheet& Sheet(SheetKind kind) { return *sheets_.at(kind); }
    // Sends keys written as a key string, as the runs do.
    skrivo::platform::Result Send(const QString& keys, bool wait);
    // Brings `kind` to the front and puts its cursor on `row`, `column`.
    bool Prepare(SheetKind kind, int row, int column);
    // The text of the cell under the cursor, copied with Ctrl+C.
    QString CurrentCell();
    // Sets the keyboard layout as a user would (`setxkbmap -layout`) and locks its `group`; each
    // program has taken in the new map when this returns. The test's cleanup goes back to "us".
    bool UseLayout(const QString& layout, int group);

    QString layout_ = QStringLiteral("us");

    QTemporaryDir dir_;
    std::map<SheetKind, std::unique_ptr<Spreadsheet>> sheets_;
    XProbe probe_;
    X11Keyboard keyboard_;
    X11Windows windows_;
};

void KeysE2ETest::initTestCase() {
    QVERIFY(keyboard_.Connected() && windows_.Connected());
    QVERIFY(probe_.Connected());

    skrivo::fixtures::CsvTable grid;
    for (int row = 0; row < GridRows; ++row) {
        QStringList cells;
        for (int column = 0; column < GridColumns; ++column) {
            cells << CellName(row, column);
        }
        grid << cells;
    }
    for (SheetKind kind : {SheetKind::Sheet, SheetKind::Gnumeric, SheetKind::Calc}) {
        const QString path = dir_.filePath(skrivo::e2e::KindName(kind) + "grid.csv");
        QVERIFY(skrivo::fixtures::WriteCsvFile(path, grid));
        QString error;
        auto sheet = Spreadsheet::Start(kind, path, &error);
        QVERIFY2(sheet, qPrintable(error));
        sheets_[kind] = std::move(sheet);
    }
}

void KeysE2ETest::cleanupTestCase() {
    sheets_.clear();
}

void KeysE2ETest::cleanup() {
    // Whatever a test did, the sender leaves no key of its own pressed.
    QVERIFY(!probe_.AnyKeyDown());
    if (layout_ != "us") {
        QVERIFY(UseLayout("us", 0));
    }
}

bool KeysE2ETest::UseLayout(const QString& layout, int group) {
    if (!skrivo::e2e::SetKeyboardLayout(layout) || !probe_.LockGroup(group)) {
        return false;
    }
    layout_ = layout;
    for (auto& [kind, sheet] : sheets_) {
        if (!sheet->Sync()) {
            return false;
        }
    }
    return true;
}

bool KeysE2ETest::Prepare(SheetKind kind, int row, int column) {
    Spreadsheet& sheet = Sheet(kind);
    auto front = windows_.BringToFront(sheet.Window());
    if (!front) {
        qWarning("BringToFront: %s", front.detail.c_str());
        return false;
    }
    return sheet.GoToCell(row, column);
}

skrivo::platform::Result KeysE2ETest::Send(const QString& keys, bool wait) {
    const auto strokes = skrivo::ParseKeyString(keys.toStdString());
    if (!strokes) {
        return skrivo::platform::Result::Fail(skrivo::platform::FailureKind::KeyNotTypable,
                                             "not a key string: " + keys.toStdString());
    }
    return keyboard_.Send(*strokes, wait);
}

QString KeysE2ETest::CurrentCell() {
    const int seen = Observer().ClipboardChanges();
    if (!Send("^{c}", true) || !Observer().WaitForClipboardChange(seen, 10s)) {
        return "(no copy)";
    }
    auto text = skrivo::e2e::ReadClipboard();
    return text ? QString::fromUtf8(*text).trimmed() : "(no text)";
}

void KeysE2ETest::KeysMoveTheCursor_data() {
    QTest::addColumn<SheetKind>("kind");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("startColumn");
    QTest::addColumn<QString>("expected");

    for (SheetKind kind : {SheetKind::Sheet, SheetKind::Gnumeric, SheetKind::Calc}) {
        const QByteArray name = skrivo::e2e::KindName(kind).toUtf8();
        auto row = [&](const char* label) -> QTestData& {
            return QTest::newRow((name + ": " + label).constData()) << kind;
        };
        row("tab once") << "{TAB 1}" << 0 << CellName(0, 1);
        row("ten identical tabs") << "{TAB 10}" << 0 << CellName(0, 10);
        row("tab twelve times") << "{TAB 12}" << 0 << CellName(0, 12);
        row("separate tabs") << "{TAB}{TAB}{TAB}" << 0 << CellName(0, 3);
        row("count 0") << "{TAB 0}" << 4 << CellName(0, 4);
        row("tab and back") << "{TAB}+{TAB}" << 4 << CellName(0, 4);
        row("row move") << "{DOWN}+{TAB 3}" << 5 << CellName(1, 2);
        row("row move, one column") << "{DOWN}+{TAB 0}" << 5 << CellName(1, 5);
    }
}

void KeysE2ETest::KeysMoveTheCursor() {
    QFETCH(SheetKind, kind);
    QFETCH(QString, keys);
    QFETCH(int, startColumn);
    QFETCH(QString, expected);

    QVERIFY(Prepare(kind, 0, startColumn));
    auto sent = Send(keys, true);
    QVERIFY2(sent, sent.detail.c_str());
    QCOMPARE(CurrentCell(), expected);
}

void KeysE2ETest::KeyBarrierLatency_data() {
    QTest::addColumn<SheetKind>("kind");
    QTest::addColumn<int>("tabs");
    for (SheetKind kind : {SheetKind::Sheet, SheetKind::Gnumeric, SheetKind::Calc}) {
        for (int tabs : {1, 10, 200}) {
            QTest::addRow("%s, %d tabs", qPrintable(skrivo::e2e::KindName(kind)), tabs)
                << kind << tabs;
        }
    }
}

// The ping answer that ends a wait comes only after the program has handled the keys: the time
// it takes is the program's, not a fixed delay. Reported for the record.
void KeysE2ETest::KeyBarrierLatency() {
    QFETCH(SheetKind, kind);
    QFETCH(int, tabs);

    QVERIFY(Prepare(kind, 0, 0));
    const auto strokes = skrivo::ParseKeyString(QStringLiteral("{TAB %1}").arg(tabs).toStdString());
    QVERIFY(strokes);
    QElapsedTimer timer;
    timer.start();
    auto sent = keyboard_.Send(*strokes, false);
    QVERIFY2(sent, sent.detail.c_str());
    const qint64 sendNs = timer.nsecsElapsed();
    const bool answered = Observer().Ping(Sheet(kind).Window(), 30s);
    const qint64 pingNs = timer.nsecsElapsed() - sendNs;
    QVERIFY(answered);
    qInfo("%s: %d tabs sent in %.1f ms, ping answered %.1f ms later",
          qPrintable(skrivo::e2e::KindName(kind)), tabs, sendNs / 1e6, pingNs / 1e6);
    if (tabs < GridColumns) {
        QCOMPARE(CurrentCell(), CellName(0, tabs));
    }
}

void KeysE2ETest::CharactersArriveAsWritten_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("cell");
    // Whether a key had to be bound to a spare keycode, rewriting the keyboard map.
    QTest::addColumn<bool>("rewrites");

    QTest::newRow("letters and shifted characters") << "us" << 0 << "Ab+c9{(}"
                                                    << "AbC9(" << false;
    QTest::newRow("literal braces and syntax") << "us" << 0 << "{{}x{}}{+}{~}"
                                               << "{x}+~" << false;
    QTest::newRow("blank") << "us" << 0 << "a b"
                           << "a b" << false;
    QTest::newRow("outside the layout") << "us" << 0 << "ü€ж"
                                        << "ü€ж" << true;
    QTest::newRow("de: umlauts, sharp s, y and z") << "de" << 0 << "Grüße yz"
                                                   << "Grüße yz" << false;
    // On the third level of their keys: AltGr+Q, AltGr+E, AltGr+7.
    QTest::newRow("de: AltGr characters") << "de" << 0 << "@€{{}"
                                          << "@€{" << false;
    QTest::newRow("ru: Cyrillic") << "ru" << 0 << "Привет, Ёж"
                                  << "Привет, Ёж" << false;
    QTest::newRow("ru: Latin letters are on no group") << "ru" << 0 << "Ab+c9"
                                                       << "AbC9" << true;
    QTest::newRow("us,ru: Cyrillic from the second group") << "us,ru" << 0 << "Привет"
                                                           << "Привет" << false;
    QTest::newRow("us,ru with ru active: Latin from the first group") << "us,ru" << 1 << "Ab+c9 Жук"
                                                                      << "AbC9 Жук" << false;
}

// Typed into `sheet`, whose saved file shows exactly what arrived. A key found in any group and
// level of the layout is sent from there and leaves the keyboard map alone; the group the user
// had is active again afterwards.
void KeysE2ETest::CharactersArriveAsWritten() {
    QFETCH(QString, layout);
    QFETCH(int, group);
    QFETCH(QString, keys);
    QFETCH(QString, cell);
    QFETCH(bool, rewrites);

    QVERIFY(UseLayout(layout, group));
    auto typedInto = [&](int row) {
        return skrivo::fixtures::ReadCsvFile(Sheet(SheetKind::Sheet).OutPath())
            .value_or(skrivo::fixtures::CsvTable{})
            .value(row)
            .value(0);
    };
    for (int row : {20, 22}) {
        QVERIFY(Prepare(SheetKind::Sheet, row, 0));
        const auto before = probe_.Keymap();
        auto sent = Send(keys + "{ENTER}", true);
        QVERIFY2(sent, sent.detail.c_str());
        QTRY_COMPARE_WITH_TIMEOUT(typedInto(row), cell, 5000);
        QCOMPARE(probe_.Group(), group);
        // A key bound to a spare keycode stays bound: typing it again rewrites nothing.
        QCOMPARE(probe_.Keymap() != before, rewrites && row == 20);
        QVERIFY(Sheet(SheetKind::Sheet).Sync());
    }
}

// The sender keeps the keyboard layout between calls; a change of layout made meanwhile must be
// seen, or keys would land as other characters.
void KeysE2ETest::KeysFollowALayoutChange() {
    QVERIFY(Prepare(SheetKind::Sheet, 21, 0));
    auto sent = Send("q", true);
    QVERIFY2(sent, sent.detail.c_str());
    QVERIFY(probe_.SwapKeys("w", "z"));
    // As a user would, between two calls rather than within one.
    QTest::qWait(100);
    sent = Send("wz{ENTER}", true);
    QVERIFY(probe_.SwapKeys("w", "z"));
    QVERIFY2(sent, sent.detail.c_str());
    QTRY_COMPARE_WITH_TIMEOUT(skrivo::fixtures::ReadCsvFile(Sheet(SheetKind::Sheet).OutPath())
                                  .value_or(skrivo::fixtures::CsvTable{})
                                  .value(21)
                                  .value(0),
                              QStringLiteral("qwz"), 5000);
}

void KeysE2ETest::ShortcutsUnderLayouts_data() {
    QTest::addColumn<SheetKind>("kind");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("row");
    int row = 0;
    for (SheetKind kind : {SheetKind::Sheet, SheetKind::Gnumeric, SheetKind::Calc}) {
        const QString name = skrivo::e2e::KindName(kind);
        QTest::addRow("%s, de", qPrintable(name)) << kind << "de" << 0 << (row += 2);
        QTest::addRow("%s, ru", qPrintable(name)) << kind << "ru" << 0 << (row += 2);
        QTest::addRow("%s, ru,us", qPrintable(name)) << kind << "ru,us" << 0 << (row += 2);
        QTest::addRow("%s, us,ru with ru active", qPrintable(name))
            << kind << "us,ru" << 1 << (row += 2);
    }
}

// Ctrl+C and Ctrl+V reach each program as the copy and paste they are under other layouts.
// Where the Latin letter is on some group, the keyboard map is never rewritten; where it is on
// none (ru alone), at most once.
void KeysE2ETest::ShortcutsUnderLayouts() {
    QFETCH(SheetKind, kind);
    QFETCH(QString, layout);
    QFETCH(int, group);
    QFETCH(int, row);

    QVERIFY(UseLayout(layout, group));
    // Twice, a row apart: the grid's last cell of the row is copied into the empty cell right of
    // it (LibreOffice asks before it pastes over a cell that holds data).
    const int column = GridColumns - 1;
    for (int round = 0; round < 2; ++round) {
        QVERIFY(Prepare(kind, row + round, column));
        const auto keymap = probe_.Keymap();
        QCOMPARE(CurrentCell(), CellName(row + round, column));
        auto sent = Send("{TAB}^{v}", true);
        QVERIFY2(sent, sent.detail.c_str());
        QVERIFY(Sheet(kind).Sync());
        QCOMPARE(CurrentCell(), CellName(row + round, column));
        QCOMPARE(probe_.Group(), group);
        // Only a layout without the Latin letters on any group binds them, and only once.
        if (layout != "ru" || round > 0) {
            QCOMPARE(probe_.Keymap(), keymap);
        }
    }
}

void KeysE2ETest::HeldModifierDoesNotChangeKeys_data() {
    QTest::addColumn<QString>("modifier"); // as xdotool names it
    QTest::addColumn<QByteArray>("keysym");
    QTest::newRow("shift") << "shift" << QByteArray("Shift_L");
    QTest::newRow("ctrl") << "ctrl" << QByteArray("Control_L");
    QTest::newRow("alt") << "alt" << QByteArray("Alt_L");
}

void KeysE2ETest::HeldModifierDoesNotChangeKeys() {
    QFETCH(QString, modifier);
    QFETCH(QByteArray, keysym);

    QVERIFY(Prepare(SheetKind::Sheet, 2, 2));
    QVERIFY(skrivo::e2e::Xdotool({"keydown", modifier}));
    auto sent = Send("{TAB}", true);
    // Let go for the call and left up afterwards: the sender cannot know whether the user let go
    // meanwhile, and never leaves a modifier down.
    const bool stillDown = probe_.KeyDown(keysym.constData());
    skrivo::e2e::Xdotool({"keyup", modifier});
    QVERIFY2(sent, sent.detail.c_str());
    QVERIFY(!stillDown);
    QCOMPARE(CurrentCell(), CellName(2, 3));
}

void KeysE2ETest::BusyTargetIsWaitedFor() {
    QVERIFY(Prepare(SheetKind::Sheet, 3, 0));
    const qint64 pid = Sheet(SheetKind::Sheet).Process().Pid();
    std::atomic<int> served{0};
    keyboard_.SetServeHook([&] { ++served; });

    // The program is frozen while the keys arrive and goes on 700 ms later.
    QCOMPARE(kill(static_cast<pid_t>(pid), SIGSTOP), 0);
    std::thread resume([pid] {
        std::this_thread::sleep_for(700ms);
        kill(static_cast<pid_t>(pid), SIGCONT);
    });
    QElapsedTimer timer;
    timer.start();
    auto sent = Send("{TAB 2}", true);
    const qint64 waited = timer.elapsed();
    resume.join();
    keyboard_.SetServeHook({});

    QVERIFY2(sent, sent.detail.c_str());
    QVERIFY2(waited >= 650, qPrintable(QString::number(waited)));
    QVERIFY(served > 0); // the clipboard would have been served meanwhile
    QCOMPARE(CurrentCell(), CellName(3, 2));
}

void KeysE2ETest::StoppedTargetTimesOut() {
    QVERIFY(Prepare(SheetKind::Sheet, 4, 0));
    const auto pid = static_cast<pid_t>(Sheet(SheetKind::Sheet).Process().Pid());
    QCOMPARE(kill(pid, SIGSTOP), 0);
    QElapsedTimer timer;
    timer.start();
    auto sent = Send("{TAB}", true);
    const qint64 waited = timer.elapsed();
    kill(pid, SIGCONT);

    QVERIFY(!sent);
    QCOMPARE(sent.kind, skrivo::platform::FailureKind::KeysNotHandled);
    QVERIFY2(waited < 15000, qPrintable(QString::number(waited)));
    QVERIFY(!probe_.AnyKeyDown());
    QVERIFY(Sheet(SheetKind::Sheet).Sync());
    QCOMPARE(CurrentCell(), CellName(4, 1));
}

void KeysE2ETest::BringToFrontActivates_data() {
    QTest::addColumn<SheetKind>("from");
    QTest::addColumn<SheetKind>("to");
    QTest::newRow("sheet to Gnumeric") << SheetKind::Sheet << SheetKind::Gnumeric;
    QTest::newRow("Gnumeric to LibreOffice") << SheetKind::Gnumeric << SheetKind::Calc;
    QTest::newRow("LibreOffice to sheet") << SheetKind::Calc << SheetKind::Sheet;
}

void KeysE2ETest::BringToFrontActivates() {
    QFETCH(SheetKind, from);
    QFETCH(SheetKind, to);

    QVERIFY(Prepare(to, 6, 0));
    QVERIFY(Sheet(from).Activate());
    QElapsedTimer timer;
    timer.start();
    auto front = windows_.BringToFront(Sheet(to).Window());
    const double ms = timer.nsecsElapsed() / 1e6;
    QVERIFY2(front, front.detail.c_str());
    qInfo("activation of %s: %.1f ms", qPrintable(skrivo::e2e::KindName(to)), ms);
    QCOMPARE(Observer().ActiveWindow(), Sheet(to).Window());
    QCOMPARE(windows_.Foreground(), Sheet(to).Window());
    // Keys sent right away land in the activated program.
    QVERIFY(Send("{TAB}", true));
    QCOMPARE(CurrentCell(), CellName(6, 1));
}

void KeysE2ETest::ClosedWindowFailsCleanly_data() {
    QTest::addColumn<QString>("which");
    QTest::newRow("closed program") << "closed";
    QTest::newRow("id of no window") << "unknown";
}

void KeysE2ETest::ClosedWindowFailsCleanly() {
    QFETCH(QString, which);

    skrivo::WindowId window = 0x7ffffff0;
    if (which == "closed") {
        const QString path = dir_.filePath("short.csv");
        QVERIFY(skrivo::fixtures::WriteCsvFile(path, {{"x"}}));
        auto shortLived = Spreadsheet::Start(SheetKind::Sheet, path);
        QVERIFY(shortLived);
        window = shortLived->Window();
        shortLived->Stop();
    }
    QVERIFY(Sheet(SheetKind::Gnumeric).Activate());
    for (auto result : {windows_.BringToFront(window), windows_.ShowAndActivate(window),
                        windows_.SetTopmost(window), windows_.ClearTopmost(window)}) {
        QVERIFY(!result);
        QCOMPARE(result.kind, skrivo::platform::FailureKind::WindowGone);
    }
    QVERIFY(!windows_.BringToFront(0));
    QCOMPARE(windows_.Foreground(), Sheet(SheetKind::Gnumeric).Window());
}

void KeysE2ETest::TopmostDoesNotTakeFocus() {
    const skrivo::WindowId top = Sheet(SheetKind::Sheet).Window();
    QVERIFY(Sheet(SheetKind::Gnumeric).Activate());
    const auto before = probe_.WindowState(top);
    QVERIFY(before);

    auto set = windows_.SetTopmost(top);
    QVERIFY2(set, set.detail.c_str());
    QVERIFY(Observer().IsAbove(top));
    QCOMPARE(Observer().ActiveWindow(), Sheet(SheetKind::Gnumeric).Window());

    auto clear = windows_.ClearTopmost(top);
    QVERIFY2(clear, clear.detail.c_str());
    QVERIFY(!Observer().IsAbove(top));
    QCOMPARE(Observer().ActiveWindow(), Sheet(SheetKind::Gnumeric).Window());

    const auto after = probe_.WindowState(top);
    QVERIFY(after);
    QCOMPARE(after->width, before->width);
    QCOMPARE(after->height, before->height);
}

void KeysE2ETest::FindByTitleWhileUnmapped_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("found");

    // The main window's title starts with a blank, so a search must not trim it.
    const QString title = MainTitle;
    QTest::newRow("_NET_WM_NAME") << "_NET_WM_NAME" << title << title << true;
    QTest::newRow("WM_NAME") << "WM_NAME" << title << title << true;
    QTest::newRow("WM_NAME in Latin-1") << "WM_NAME"
                                        << "Größe"
                                        << "Größe" << true;
    QTest::newRow("UTF-8 title") << "_NET_WM_NAME"
                                 << "表 Skrivo"
                                 << "表 Skrivo" << true;
    QTest::newRow("without the leading blank")
        << "_NET_WM_NAME" << title << title.trimmed() << false;
    QTest::newRow("a longer title") << "WM_NAME" << title + " " << title << false;
    QTest::newRow("other case") << "WM_NAME" << title << title.toLower() << false;
}

void KeysE2ETest::FindByTitleWhileUnmapped() {
    QFETCH(QString, how);
    QFETCH(QString, title);
    QFETCH(QString, search);
    QFETCH(bool, found);

    const auto window = probe_.CreateUnmappedWindow(title.toStdString(),
                                                    how == "WM_NAME" ? XProbe::Naming::WmNameLatin1
                                                                     : XProbe::Naming::NetWmName);
    QVERIFY(window != 0);
    const skrivo::WindowId got = windows_.FindByTitle(search.toStdString());
    probe_.DestroyWindow(window);
    QCOMPARE(got, found ? window : skrivo::WindowId(0));
}

// The window manager moves a program's window into its frame when it is mapped and back to the
// root when it is unmapped; a search at that moment still finds it.
void KeysE2ETest::FindByTitleWhileMoved() {
    const std::string title = "Skrivo moved about";
    const skrivo::WindowId window = probe_.StartMoving(title);
    QVERIFY(window != 0);
    int missed = 0;
    for (int search = 0; search < 200; ++search) {
        missed += windows_.FindByTitle(title) == window ? 0 : 1;
    }
    probe_.StopMoving();
    QCOMPARE(missed, 0);
}

void KeysE2ETest::ShowAndActivateRestoresHiddenWindows_data() {
    QTest::addColumn<QString>("hide"); // the xdotool command that hides it
    QTest::newRow("unmapped") << "windowunmap";
    QTest::newRow("minimized") << "windowminimize";
}

void KeysE2ETest::ShowAndActivateRestoresHiddenWindows() {
    QFETCH(QString, hide);

    Spreadsheet& sheet = Sheet(SheetKind::Gnumeric);
    const QString id = QString::number(sheet.Window());
    QVERIFY(Sheet(SheetKind::Sheet).Activate());
    QVERIFY(skrivo::e2e::Xdotool({hide, "--sync", id}));
    QCOMPARE(windows_.FindByTitle(sheet.Title().toStdString()), sheet.Window());

    auto shown = windows_.ShowAndActivate(sheet.Window());
    QVERIFY2(shown, shown.detail.c_str());
    const auto state = probe_.WindowState(sheet.Window());
    QVERIFY(state && state->viewable);
    QCOMPARE(Observer().ActiveWindow(), sheet.Window());
}

QTEST_GUILESS_MAIN(KeysE2ETest)
#include "KeysE2ETest.moc"
