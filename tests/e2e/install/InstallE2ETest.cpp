// The installed program: `cmake --install` into a temporary prefix gives the program folder with
// both programs, the help page and the samples, the `skrivo` link, the desktop entry and the
// icons; the installed Skrivo, started through its link, places the samples and hands its
// installed help page to the desktop's opener when the Help link is clicked.

#include "Input.h"
#include "SkrivoProgram.h"
#include "StubOpener.h"
#include "ui/MainWindowLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

using namespace skrivo::e2e;
using namespace std::chrono_literals;
namespace layout = skrivo::mainlayout;

namespace {

constexpr int InstallLimitMs = 120000;
constexpr auto OpenedLimit = 20s;

// The client-area width of `window` in pixels; 0 when it cannot be found.
int WindowWidth(WindowId window) {
    const auto geometry =
        RunTool("xdotool", {"getwindowgeometry", "--shell", QString::number(window)});
    for (const QByteArray& line : geometry.value_or(QByteArray()).split('\n')) {
        if (line.startsWith("WIDTH=")) {
            return line.mid(6).toInt();
        }
    }
    return 0;
}

} // namespace

class InstallE2ETest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir work_;
    QString prefix_;

    QString Programs() const { return prefix_ + "/lib/skrivo/"; }

private slots:
    void initTestCase() {
        QVERIFY(work_.isValid());
        // The program folder is found through the real path of the running program.
        prefix_ = QFileInfo(work_.path()).canonicalFilePath() + "/prefix with blanks";
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(CMAKE_COMMAND_PATH, {"--install", BUILD_FOLDER, "--prefix", prefix_});
        QVERIFY(install.waitForFinished(InstallLimitMs));
        QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
                 install.readAll().constData());
    }

    void layout_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("executable");
        QTest::newRow("program") << "lib/skrivo/Skrivo" << true;
        QTest::newRow("launcher") << "lib/skrivo/kick2" << true;
        QTest::newRow("help page") << "lib/skrivo/help/1.htm" << false;
        QTest::newRow("help picture") << "lib/skrivo/help/pictures/main-window.png" << false;
        QTest::newRow("sample 1") << "lib/skrivo/share/demo1.tsk" << false;
        QTest::newRow("sample 2") << "lib/skrivo/share/demo2.tsk" << false;
        QTest::newRow("desktop entry") << "share/applications/skrivo.desktop" << false;
        QTest::newRow("copyright") << "share/doc/skrivo/copyright" << false;
        QTest::newRow("changelog") << "share/doc/skrivo/changelog.gz" << false;
        QTest::newRow("icon") << "share/icons/hicolor/scalable/apps/skrivo.svg" << false;
        QTest::newRow("small icon") << "share/icons/hicolor/48x48/apps/skrivo.png" << false;
    }

    void layout() {
        QFETCH(QString, path);
        QFETCH(bool, executable);
        const QFileInfo file(prefix_ + "/" + path);
        QVERIFY2(file.isFile(), qPrintable(file.filePath()));
        QCOMPARE(file.isExecutable(), executable);
    }

    void link() {
        const QFileInfo link(prefix_ + "/bin/skrivo");
        QVERIFY(link.isSymLink());
        // Relative, so that it holds wherever the prefix is unpacked.
        QCOMPARE(QFile::symLinkTarget(link.filePath()), Programs() + "Skrivo");
        QCOMPARE(QString::fromStdString(
                     std::filesystem::read_symlink(link.filePath().toStdString()).string()),
                 QStringLiteral("../lib/skrivo/Skrivo"));
        QVERIFY(!QFileInfo::exists(Programs() + "help/tools"));
    }

    // KWin finds the entry by the program's own file: Exec names the installed link by its full
    // path (quoted, for the blanks), and the entry lists the interfaces KWin is asked for.
    void desktopEntryNamesInstalledProgram() {
        QFile entry(prefix_ + "/share/applications/skrivo.desktop");
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(entry.readAll()).split('\n');
        QVERIFY2(lines.contains("Exec=\"" + prefix_ + "/bin/skrivo\""),
                 qPrintable(lines.join('\n')));
        QVERIFY(lines.contains("X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input,"
                               "org_kde_plasma_window_management"));
    }

    void helpLinkOpensInstalledHelpPage() {
        QVERIFY(Observer().Connected());
        const QString bin = work_.filePath("bin");
        const QString records = work_.filePath("records");
        QVERIFY(skrivo::testing::InstallStubOpener(bin, records));
        SkrivoProgram skrivo(work_.filePath("data"));
        // A ready task, so that the main window comes up at once.
        QVERIFY(skrivo.WriteTask("Untitled\r\n100\r\n1:1\r\n2:2"));
        skrivo.Environment().insert("PATH", bin + ":" + skrivo.Environment().value("PATH"));
        QVERIFY2(skrivo.Start(prefix_ + "/bin/skrivo", {}), qPrintable(skrivo.Error()));
        const WindowId main = skrivo.WaitForWindow();
        QVERIFY2(main != 0, qPrintable(skrivo.Output()));
        QVERIFY(Observer().Ping(main, 10s));

        // An empty tasks folder got the installed samples.
        for (const char* sample : {"demo1.tsk", "demo2.tsk"}) {
            QCOMPARE(ReadAll(skrivo.DataFolder() + "Tasks/" + sample),
                     ReadAll(Programs() + "share/" + sample));
        }

        // The middle of the Help link. A task of two fields narrows the window to one column;
        // its width tells the pixels per twip of the display.
        const int width = WindowWidth(main);
        QVERIFY(width > 0);
        const double twipsPerPixel =
            double(layout::ClientWidth - layout::NarrowForOneColumn) / width;
        const int x = layout::ControlsFrame.left - layout::NarrowForOneColumn +
                      layout::Picture3.left + layout::Label1.left + layout::Label1.width / 2;
        const int y = layout::ControlsFrame.top + layout::Picture3.top + layout::Label1.top +
                      layout::Label1.height / 2;
        QVERIFY(ClickAt(main, qRound(x / twipsPerPixel), qRound(y / twipsPerPixel)));

        QCOMPARE(skrivo::testing::WaitForOpenerCalls(records, OpenedLimit),
                 QList<QByteArrayList>{{QFile::encodeName(Programs() + "help/1.htm")}});
        QVERIFY(!QFileInfo::exists(skrivo.DataFolder() + "kick.dat"));
        QVERIFY(skrivo.Running());
        skrivo.Stop();
    }
};

QTEST_GUILESS_MAIN(InstallE2ETest)
#include "InstallE2ETest.moc"
