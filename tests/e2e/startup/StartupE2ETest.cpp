// The real program on a private display: a first start without a task shows the task editor; a
// task typed and OK pressed shows the main window over a store of one blank record; a second
// copy started meanwhile leaves the files alone and brings the first one's window up.

#include "Input.h"
#include "Program.h"
#include "SkrivoProgram.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace skrivo::e2e;
using namespace std::chrono_literals;

namespace {

constexpr int SecondCopyLimitMs = 30000;
constexpr auto MinimiseLimit = 5s;

// Takes `window` out of the way, so that only the program can make it active again.
bool Minimise(WindowId window) {
    MinimiseWindow(window);
    return Observer().WaitUntil([window] { return Observer().ActiveWindow() != window; },
                                MinimiseLimit);
}

// Starts another copy on `dataHome` and waits for it to end by itself; its output when it did not.
QString RunSecondCopy(const QString& dataHome) {
    SkrivoProgram second(dataHome);
    if (!second.Start()) {
        return second.Error();
    }
    const std::optional<int> exitCode = second.WaitForExit(SecondCopyLimitMs);
    if (!exitCode) {
        return "the second copy did not end: " + second.Output();
    }
    if (*exitCode != 0) {
        return "the second copy failed: " + second.Output();
    }
    return {};
}

} // namespace

class StartupE2ETest : public QObject {
    Q_OBJECT

private slots:
    void firstStartThenSecondCopies() {
        QVERIFY(Observer().Connected());
        QTemporaryDir data;
        SkrivoProgram first(data.path());
        const QString store = first.StorePath();
        QVERIFY2(first.Start(), qPrintable(first.Error()));
        const WindowId editor = first.WaitForWindow(NewTaskEditorTitle);
        QVERIFY2(editor != 0, qPrintable(first.Output()));
        QVERIFY(Observer().WaitForActive(editor, FocusLimit));
        QVERIFY(!QFileInfo::exists(store));

        // While the first copy shows only its task editor, a second one brings that editor up.
        QVERIFY(Minimise(editor));
        QCOMPARE(RunSecondCopy(data.path()), QString());
        QVERIFY(Observer().WaitForActive(editor, FocusLimit));
        QVERIFY(!QFileInfo::exists(store));

        // The task, typed into T2 (which has the focus), then Tab, Tab to OK and Space.
        QVERIFY(TypeText("1:4"));
        QVERIFY(PressKeys({"Return"}));
        QVERIFY(TypeText("2:3"));
        QVERIFY(PressKeys({"Tab", "Tab", "space"}));
        QVERIFY(Observer().WaitForWindowGone(NewTaskEditorTitle, StartLimit));
        const WindowId main = first.WaitForWindow(MainTitle);
        QVERIFY(main != 0);
        QVERIFY(Observer().WaitForActive(main, FocusLimit));
        QTRY_COMPARE_WITH_TIMEOUT(ReadAll(store), QByteArray(1000, ' '), 10000);

        // With the main window up, a second copy leaves the store as it is and makes the first
        // copy's window the active one again.
        QFile file(store);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1000, 'x'));
        file.close();
        const QDateTime written = QFileInfo(store).lastModified();
        QVERIFY(Minimise(main));
        QCOMPARE(RunSecondCopy(data.path()), QString());
        QVERIFY(Observer().WaitForActive(main, FocusLimit));
        QCOMPARE(ReadAll(store), QByteArray(1000, 'x'));
        QCOMPARE(QFileInfo(store).lastModified(), written);
        QVERIFY(first.Running());
        first.Stop();
    }

    // Another program's hidden window with our title: Skrivo starts as usual and leaves it alone.
    void anotherProgramsWindowWithOurTitle() {
        Program other;
        QVERIFY2(other.Start("xmessage", {"-title", MainTitle, "not Skrivo"}),
                 qPrintable(other.Error()));
        const WindowId foreign = Observer().WaitForWindow(MainTitle, StartLimit);
        QVERIFY(foreign != 0);
        // The window exists, named, before the window manager maps it; unmapped any earlier, the
        // manager would map it again when it gets to the map request.
        QTRY_VERIFY_WITH_TIMEOUT(Observer().IsShown(foreign), 10000);
        QVERIFY(Xdotool({"windowunmap", "--sync", QString::number(foreign)}));
        QTRY_VERIFY_WITH_TIMEOUT(!Observer().IsShown(foreign), 10000);

        QTemporaryDir dataHome;
        SkrivoProgram skrivo(dataHome.path());
        QVERIFY2(skrivo.Start(), qPrintable(skrivo.Error()));
        QVERIFY2(skrivo.WaitForWindow(NewTaskEditorTitle) != 0, qPrintable(skrivo.Output()));
        QVERIFY(skrivo.Running());
        QVERIFY(!Observer().IsShown(foreign));
        QVERIFY(other.Running());
    }
};

QTEST_GUILESS_MAIN(StartupE2ETest)
#include "StartupE2ETest.moc"
