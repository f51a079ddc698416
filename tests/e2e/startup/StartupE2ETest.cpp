// The real program on a private display: a first start without a task shows the task editor; a
// task typed and OK pressed shows the main window over a store of one blank record; a second
// copy started meanwhile leaves the files alone and brings the first one's window up.

#include "Input.h"
#include "Program.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace skrivo::e2e;
using namespace std::chrono_literals;

namespace {

const QString MainTitle = QStringLiteral(" Skrivo v1.01");
const QString FirstEditorTitle = QStringLiteral("Task - Untitled");
// A debug build with sanitizers starts in a few seconds; this bounds a program that hangs.
constexpr auto StartLimit = 30s;
constexpr int SecondCopyLimitMs = 30000;
constexpr int PollMs = 50;

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool WaitUntilActive(WindowId window, std::chrono::milliseconds limit) {
    QDeadlineTimer deadline(limit);
    while (!deadline.hasExpired()) {
        if (Observer().ActiveWindow() == window) {
            return true;
        }
        QThread::msleep(PollMs);
    }
    return Observer().ActiveWindow() == window;
}

} // namespace

class StartupE2ETest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir data_;

    QProcessEnvironment Environment(const QString& dataHome = {}) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", dataHome.isEmpty() ? data_.path() : dataHome);
        environment.remove("QT_QPA_PLATFORM");
        return environment;
    }
    QString Store() const { return data_.path() + "/Nuvik Software/Skrivo_Data/Working/Main.Dat"; }

    static bool IsMapped(WindowId window) {
        QProcess info;
        info.start("xwininfo", {"-id", QString::number(window)});
        info.waitForFinished();
        return info.readAll().contains("IsViewable");
    }

    // Takes `window` out of the way, so that only the program can make it active again.
    static bool Minimise(WindowId window) {
        QProcess::execute("xdotool", {"windowminimize", "--sync", QString::number(window)});
        QDeadlineTimer deadline(5s);
        while (Observer().ActiveWindow() == window && !deadline.hasExpired()) {
            QThread::msleep(PollMs);
        }
        return Observer().ActiveWindow() != window;
    }

    // Starts another copy and waits for it to end by itself; its output when it did not.
    QString RunSecondCopy() const {
        QProcess second;
        second.setProcessEnvironment(Environment());
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(SKRIVO_PATH, {});
        if (!second.waitForStarted()) {
            return second.errorString();
        }
        if (!second.waitForFinished(SecondCopyLimitMs)) {
            second.kill();
            second.waitForFinished();
            return "the second copy did not end: " + QString::fromLocal8Bit(second.readAll());
        }
        if (second.exitStatus() != QProcess::NormalExit || second.exitCode() != 0) {
            return "the second copy failed: " + QString::fromLocal8Bit(second.readAll());
        }
        return {};
    }

private slots:
    void firstStartThenSecondCopies() {
        QVERIFY(Observer().Connected());
        Program first;
        QVERIFY2(first.Start(SKRIVO_PATH, {}, Environment()), qPrintable(first.Error()));
        const WindowId editor = Observer().WaitForWindow(FirstEditorTitle, StartLimit);
        QVERIFY2(editor != 0, qPrintable(first.Output()));
        QVERIFY(WaitUntilActive(editor, 10s));
        QVERIFY(!QFileInfo::exists(Store()));

        // While the first copy shows only its task editor, a second one brings that editor up.
        QVERIFY(Minimise(editor));
        QCOMPARE(RunSecondCopy(), QString());
        QVERIFY(WaitUntilActive(editor, 10s));
        QVERIFY(!QFileInfo::exists(Store()));

        // The task, typed into T2 (which has the focus), then Tab, Tab to OK and Space.
        QVERIFY(TypeText("1:4"));
        QVERIFY(PressKeys({"Return"}));
        QVERIFY(TypeText("2:3"));
        QVERIFY(PressKeys({"Tab", "Tab", "space"}));
        QVERIFY(Observer().WaitForWindowGone(FirstEditorTitle, StartLimit));
        const WindowId main = Observer().WaitForWindow(MainTitle, StartLimit);
        QVERIFY(main != 0);
        QVERIFY(WaitUntilActive(main, 10s));
        QTRY_COMPARE_WITH_TIMEOUT(ReadAll(Store()), QByteArray(1000, ' '), 10000);

        // With the main window up, a second copy leaves the store as it is and makes the first
        // copy's window the active one again.
        QFile store(Store());
        QVERIFY(store.open(QIODevice::WriteOnly));
        store.write(QByteArray(1000, 'x'));
        store.close();
        const QDateTime written = QFileInfo(Store()).lastModified();
        QVERIFY(Minimise(main));
        QCOMPARE(RunSecondCopy(), QString());
        QVERIFY(WaitUntilActive(main, 10s));
        QCOMPARE(ReadAll(Store()), QByteArray(1000, 'x'));
        QCOMPARE(QFileInfo(Store()).lastModified(), written);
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
        QTRY_VERIFY_WITH_TIMEOUT(IsMapped(foreign), 10000);
        QCOMPARE(QProcess::execute("xdotool", {"windowunmap", "--sync", QString::number(foreign)}),
                 0);
        QTRY_VERIFY_WITH_TIMEOUT(!IsMapped(foreign), 10000);

        QTemporaryDir dataHome;
        Program skrivo;
        QVERIFY2(skrivo.Start(SKRIVO_PATH, {}, Environment(dataHome.path())),
                 qPrintable(skrivo.Error()));
        QVERIFY2(Observer().WaitForWindow(FirstEditorTitle, StartLimit) != 0,
                 qPrintable(skrivo.Output()));
        QVERIFY(skrivo.Running());
        QVERIFY(!IsMapped(foreign));
        QVERIFY(other.Running());
    }
};

QTEST_GUILESS_MAIN(StartupE2ETest)
#include "StartupE2ETest.moc"
