// The launcher kick2 run as the program it is, with a stand-in `xdg-open` first in PATH that
// records the argument vector of every call, and OpenDocument handing over to it.

#include "StubOpener.h"
#include "launcher/OpenDocument.h"
#include "linux/LinuxSystem.h"
#include "store/DataFolders.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace skrivo;
using namespace std::chrono_literals;

namespace {

constexpr int LauncherLimitMs = 30000;
constexpr auto OpenedLimit = 10s;
// How long an opener that was started would need at most to leave its record.
constexpr unsigned long NothingOpenedGraceMs = 500;
// Stands for the marker file in hostile names.
const QByteArray MarkPlaceholder = "MARK";

class RecordingSystem : public platform::System {
public:
    std::vector<std::string> started;

    std::string AppDataFolder() override { return "<bad>"; }
    std::optional<platform::AppDataProblem> AppDataFolderProblem() override { return std::nullopt; }
    std::optional<std::string> UserName() override { return std::nullopt; }
    std::string ProgramFolder() override { return "/"; }
    platform::Result StartDetached(const std::string& path) override {
        started.push_back(path);
        return platform::Result::Ok();
    }
    platform::Result OpenDocument(const std::string&) override { return platform::Result::Ok(); }
    void PlayAlertSound() override {}
    void Yield() override {}
};

} // namespace

class LauncherTest : public QObject {
    Q_OBJECT

private:
    std::optional<QTemporaryDir> root_;
    QByteArray savedPath_;
    QByteArray savedDataHome_;

    QString Path(const QString& relative) const { return root_->filePath(relative); }
    QString DataDir() const { return Path("data/Nuvik Software/Skrivo_Data/"); }
    QString HandOff() const { return DataDir() + "kick.dat"; }
    QString Mark() const { return Path("pwned"); }

    static void WriteFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    static QByteArray ReadFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QList<QByteArrayList> Opened() const { return testing::OpenerCalls(Path("records")); }
    QList<QByteArrayList> WaitForOpened() const {
        return testing::WaitForOpenerCalls(Path("records"), OpenedLimit);
    }
    QList<QByteArrayList> OpenedAfterGrace() const {
        QThread::msleep(NothingOpenedGraceMs);
        return Opened();
    }

    // Runs kick2 to its end; its output when it failed.
    static QString RunLauncher(const QString& program = QStringLiteral(KICK2_PATH)) {
        QProcess launcher;
        launcher.setProcessChannelMode(QProcess::MergedChannels);
        launcher.start(program, {});
        if (!launcher.waitForFinished(LauncherLimitMs)) {
            launcher.kill();
            launcher.waitForFinished();
            return "kick2 did not end: " + QString::fromLocal8Bit(launcher.readAll());
        }
        if (launcher.exitStatus() != QProcess::NormalExit || launcher.exitCode() != 0) {
            return "kick2 failed: " + QString::fromLocal8Bit(launcher.readAll());
        }
        return {};
    }

    DataFolders Folders(const QString& appDir) const {
        DataFolders folders;
        folders.AppDir = appDir.toStdString();
        folders.DataDir = DataDir().toStdString();
        return folders;
    }

private slots:
    void initTestCase() {
        savedPath_ = qgetenv("PATH");
        savedDataHome_ = qgetenv("XDG_DATA_HOME");
        // Were a box ever to come up, nobody could answer it.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    void init() {
        root_.emplace();
        QVERIFY(root_->isValid());
        QVERIFY(testing::InstallStubOpener(Path("bin"), Path("records")));
        // The launcher and everything it starts inherit these.
        qputenv("PATH", QFile::encodeName(Path("bin")) + ":" + savedPath_);
        qputenv("XDG_DATA_HOME", QFile::encodeName(Path("data")));
    }

    void cleanupTestCase() {
        qputenv("PATH", savedPath_);
        if (savedDataHome_.isNull()) {
            qunsetenv("XDG_DATA_HOME");
        } else {
            qputenv("XDG_DATA_HOME", savedDataHome_);
        }
    }

    // Started by hand, or with a hand-off that holds no name it could open: the data folder is
    // made, the hand-off file is gone afterwards and nothing is opened.
    void nothingToOpen_data() {
        QTest::addColumn<std::optional<QByteArray>>("handOff");
        QTest::newRow("no hand-off file") << std::optional<QByteArray>();
        QTest::newRow("empty hand-off file") << std::optional<QByteArray>(QByteArray());
        QTest::newRow("name with a NUL byte")
            << std::optional<QByteArray>(QByteArray("/tmp/a\0b.htm", 12));
        QTest::newRow("name longer than an argument can be")
            << std::optional<QByteArray>(QByteArray(128 * 1024, 'a'));
    }

    void nothingToOpen() {
        QFETCH(std::optional<QByteArray>, handOff);
        if (handOff) {
            QVERIFY(QDir().mkpath(DataDir()));
            WriteFile(HandOff(), *handOff);
        }
        QCOMPARE(RunLauncher(), QString());
        QVERIFY(QFileInfo(DataDir()).isDir());
        QVERIFY(!QFileInfo::exists(HandOff()));
        QCOMPARE(OpenedAfterGrace(), QList<QByteArrayList>());
    }

    // Whatever the name holds, the opener gets it as its one argument and nothing else runs.
    void opensTheNameAsOneArgument_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("argument");

        const auto same = [](const char* tag, const QByteArray& name) {
            QTest::newRow(tag) << name << name;
        };
        same("absolute path", "/opt/skrivo/help/1.htm");
        same("blanks", "/home/user 1/My Documents/help page.htm");
        same("quotes", "/tmp/it's a \"quoted\" name.htm");
        same("semicolon", "/tmp/a.htm; touch MARK");
        same("command substitution", "$(touch MARK)");
        same("backticks and a pipe", "`touch MARK` | touch MARK");
        same("line break", "/tmp/two\nlines.htm");
        same("UTF-8", "/tmp/\xc3\x84rger/\xe8\xa1\xa8.htm");
        same("web address", "https://example.org/a?b=1&c=$(touch MARK)");
        // Read as an option otherwise.
        QTest::newRow("leading dash") << QByteArray("-help.htm") << QByteArray("./-help.htm");
    }

    void opensTheNameAsOneArgument() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, argument);
        const QByteArray mark = QFile::encodeName(Mark());
        name.replace(MarkPlaceholder, mark);
        argument.replace(MarkPlaceholder, mark);

        QVERIFY(QDir().mkpath(DataDir()));
        WriteFile(HandOff(), name);
        QCOMPARE(RunLauncher(), QString());
        QVERIFY(!QFileInfo::exists(HandOff()));
        QCOMPARE(WaitForOpened(), QList<QByteArrayList>{{argument}});
        QVERIFY(!QFileInfo::exists(Mark()));
    }

    // The whole hand-over from a program folder whose path has blanks in it: a longer name left
    // over from an earlier hand-off is replaced completely, the launcher opens exactly the new
    // one, and the hand-off file is gone afterwards.
    void handOverReplacesLeftOver() {
        const QString programFolder = Path("Program Files/Skrivo 1.01/");
        QVERIFY(QDir().mkpath(programFolder));
        QVERIFY(QFile::copy(QStringLiteral(KICK2_PATH), programFolder + "kick2"));
        QVERIFY(QDir().mkpath(DataDir()));
        WriteFile(HandOff(), "/an/earlier/and/much/longer/document name.htm");

        platform::LinuxSystem system;
        const std::string document = "/opt/skrivo/help/1.htm";
        QVERIFY(OpenDocument(Folders(programFolder), system, document));
        QCOMPARE(WaitForOpened(), QList<QByteArrayList>{{QByteArray::fromStdString(document)}});
        QTRY_VERIFY(!QFileInfo::exists(HandOff()));
    }

    // Without the launcher the caller learns which document and why, for the user; no hand-off
    // is left for a launcher that never comes.
    void missingLauncher() {
        QVERIFY(QDir().mkpath(Path("empty program folder")));
        QVERIFY(QDir().mkpath(DataDir()));
        platform::LinuxSystem system;
        const platform::Result result =
            OpenDocument(Folders(Path("empty program folder/")), system, "/help/1.htm");
        QVERIFY(!result);
        QCOMPARE(result.kind, platform::FailureKind::StartFailed);
        QCOMPARE(QString::fromStdString(result.detail),
                 "\"" + Path("empty program folder/kick2") +
                     "\" could not be started: No such file or directory.");
        QVERIFY(!QFileInfo::exists(HandOff()));
        QCOMPARE(OpenedAfterGrace(), QList<QByteArrayList>());
    }

    // An opener that finds no program to show the page (xdg-open's exit code 3), or none at all:
    // the launcher says so under its own title (on stderr where no box can be shown).
    void openerFails_data() {
        QTest::addColumn<QByteArray>("opener");
        QTest::addColumn<QString>("said");
        QTest::newRow("no program for the page")
            << QByteArray("#!/bin/sh\nexit 3\n")
            << "NuvikLauncher: \"/help/1.htm\" cannot be opened: no program to show it was found "
               "on this desktop (xdg-open found none).";
        QTest::newRow("no opener") << QByteArray()
                                   << "NuvikLauncher: \"/help/1.htm\" cannot be opened: "
                                      "\"xdg-open\" could not be started: No such file or "
                                      "directory.";
    }

    void openerFails() {
        QFETCH(QByteArray, opener);
        QFETCH(QString, said);
        QFile::remove(Path("bin/xdg-open"));
        if (!opener.isEmpty()) {
            WriteFile(Path("bin/xdg-open"), opener);
            QVERIFY(
                QFile::setPermissions(Path("bin/xdg-open"), QFile::ReadOwner | QFile::ExeOwner));
        }
        // Only the stand-in's folder: a real opener elsewhere in PATH must not be found.
        qputenv("PATH", QFile::encodeName(Path("bin")));
        QVERIFY(QDir().mkpath(DataDir()));
        WriteFile(HandOff(), "/help/1.htm");
        QProcess launcher;
        launcher.start(QStringLiteral(KICK2_PATH), {});
        QVERIFY(launcher.waitForFinished(LauncherLimitMs));
        QVERIFY(launcher.exitCode() != 0);
        QCOMPARE(QString::fromLocal8Bit(launcher.readAllStandardError()).split('\n').first(), said);
        QVERIFY(!QFileInfo::exists(HandOff()));
    }

    // The launcher is started by its full path; when the hand-off file cannot be written, it is
    // not started at all and the caller learns why.
    void startsLauncherOnlyAfterHandOff_data() {
        QTest::addColumn<bool>("dataDirExists");
        QTest::addColumn<bool>("started");
        QTest::newRow("hand-off written") << true << true;
        QTest::newRow("data folder missing") << false << false;
    }

    void startsLauncherOnlyAfterHandOff() {
        QFETCH(bool, dataDirExists);
        QFETCH(bool, started);
        if (dataDirExists) {
            QVERIFY(QDir().mkpath(DataDir()));
        }
        RecordingSystem system;
        const platform::Result result = OpenDocument(Folders("/opt/skrivo/"), system, "/doc.htm");
        QCOMPARE(result.ok, started);
        QCOMPARE(system.started, started ? std::vector<std::string>{"/opt/skrivo/kick2"}
                                         : std::vector<std::string>{});
        if (!started) {
            QCOMPARE(result.kind, platform::FailureKind::StartFailed);
            QVERIFY(!result.detail.empty());
        }
    }

    // A hand-off file the system refuses: the warning titled "NuvikLauncher" (on stderr where no
    // box can be shown), the launcher ends, and nothing is opened.
    void refusedHandOffFile() {
        if (::geteuid() == 0) {
            QSKIP("the superuser is never refused a file");
        }
        QVERIFY(QDir().mkpath(DataDir()));
        WriteFile(HandOff(), "/help/1.htm");
        QVERIFY(QFile::setPermissions(HandOff(), QFile::Permissions()));
        QProcess launcher;
        launcher.start(QStringLiteral(KICK2_PATH), {});
        QVERIFY(launcher.waitForFinished(LauncherLimitMs));
        QVERIFY(launcher.exitCode() != 0);
        QVERIFY(launcher.readAllStandardError().contains(
            "NuvikLauncher: Error - One of the program's data files cannot be opened !"));
        QCOMPARE(OpenedAfterGrace(), QList<QByteArrayList>());
    }
};

QTEST_GUILESS_MAIN(LauncherTest)
#include "LauncherTest.moc"
