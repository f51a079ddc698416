#include "linux/LinuxSystem.h"

#include "x11/X11Keyboard.h"
#include "x11/X11Log.h"
#include "x11/X11Windows.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using skrivo::platform::x11::X11Keyboard;
using skrivo::platform::LinuxSystem;
using skrivo::platform::x11::X11Windows;

namespace {

// Sets or clears an environment variable for one scope.
class EnvOverride {
public:
    EnvOverride(const char* name, const QByteArray& value, bool set = true) : name_(name) {
        had_ = qEnvironmentVariableIsSet(name);
        old_ = qgetenv(name);
        if (set) {
            qputenv(name, value);
        } else {
            qunsetenv(name);
        }
    }
    ~EnvOverride() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

QString ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool WaitForFile(const QString& path) {
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(path) || QFileInfo(path).size() == 0) {
        if (timer.elapsed() > 5000) {
            return false;
        }
        QTest::qSleep(10);
    }
    QTest::qSleep(50); // the script writes its last line right after the first
    return true;
}

void WriteScript(const QString& path, const QByteArray& body) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

} // namespace

class LinuxSystemTest : public QObject {
    Q_OBJECT

private slots:
    void AppDataFolder_data();
    void AppDataFolder();
    void UserAndProgramFolder();
    void StartDetachedRefuses_data();
    void StartDetachedRefuses();
    void StartDetachedRunsWithoutArgumentsAndLeavesNoZombie();
    void OpenDocumentPassesOneArgument_data();
    void OpenDocumentPassesOneArgument();
    void AlertSoundNeverBlocks();
    void NoDisplayIsAFailedCall();
    void LogCategoriesAreQuietUntilAskedFor();
};

void LinuxSystemTest::AppDataFolder_data() {
    // Relative to a fresh temporary folder, which holds the folders "home" and "data" and the
    // file "file"; "-" leaves the variable unset. `problem`: "VARIABLE: reason" of the folder the
    // environment named and that was not used.
    QTest::addColumn<QString>("dataHome");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("problem");

    QTest::newRow("XDG_DATA_HOME, existing") << "/data/"
                                             << "/home"
                                             << "/data"
                                             << "";
    QTest::newRow("XDG_DATA_HOME, created") << "/new/data"
                                            << "/home"
                                            << "/new/data"
                                            << "";
    QTest::newRow("relative XDG_DATA_HOME ignored") << "rel"
                                                    << "/home"
                                                    << "/home/.local/share"
                                                    << "";
    QTest::newRow("empty XDG_DATA_HOME ignored") << ""
                                                 << "/home"
                                                 << "/home/.local/share"
                                                 << "";
    QTest::newRow("unset XDG_DATA_HOME") << "-"
                                         << "/home/"
                                         << "/home/.local/share"
                                         << "";
    QTest::newRow("home missing") << "-"
                                  << "/gone"
                                  << "<bad>"
                                  << "HOME: No such file or directory";
    QTest::newRow("HOME is a file") << "-"
                                    << "/file"
                                    << "<bad>"
                                    << "HOME: Not a directory";
    QTest::newRow("XDG_DATA_HOME under a file") << "/file/data"
                                                << "/home"
                                                << "/home/.local/share"
                                                << "XDG_DATA_HOME: Not a directory";
}

void LinuxSystemTest::AppDataFolder() {
    QFETCH(QString, dataHome);
    QFETCH(QString, home);
    QFETCH(QString, expected);
    QFETCH(QString, problem);

    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("home"));
    QVERIFY(QDir(dir.path()).mkpath("data"));
    QFile file(dir.filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    auto absolute = [&](const QString& path) {
        return path.startsWith('/') ? dir.path() + path : path;
    };
    EnvOverride xdg("XDG_DATA_HOME", absolute(dataHome).toUtf8(), dataHome != "-");
    EnvOverride homeVar("HOME", absolute(home).toUtf8());

    LinuxSystem system;
    const QString got = QString::fromStdString(system.AppDataFolder());
    QCOMPARE(got, expected == "<bad>" ? expected : dir.path() + expected);
    const auto named = system.AppDataFolderProblem();
    QCOMPARE(named ? QString::fromStdString(named->variable + ": " + named->reason) : QString(),
             problem);
    if (named) {
        const QString variable = QString::fromStdString(named->variable);
        QCOMPARE(QString::fromStdString(named->folder),
                 absolute(variable == "HOME" ? home : dataHome));
    }
    if (expected != "<bad>") {
        QVERIFY(QFileInfo(got).isDir());
    }
}

void LinuxSystemTest::UserAndProgramFolder() {
    LinuxSystem system;
    auto user = system.UserName();
    QVERIFY(user && !user->empty());
    QCOMPARE(QString::fromStdString(system.ProgramFolder()),
             QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath());
}

void LinuxSystemTest::StartDetachedRefuses_data() {
    QTest::addColumn<QString>("path"); // "@" stands for a fresh temporary folder

    QTest::newRow("relative") << "kick2";
    QTest::newRow("empty") << "";
    QTest::newRow("missing") << "@/kick2";
    QTest::newRow("not executable") << "@/plain";
    QTest::newRow("folder") << "@";
}

void LinuxSystemTest::StartDetachedRefuses() {
    QFETCH(QString, path);
    QTemporaryDir dir;
    QFile plain(dir.filePath("plain"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();

    auto result = LinuxSystem().StartDetached(path.replace('@', dir.path()).toStdString());
    QVERIFY(!result);
    QCOMPARE(result.kind, skrivo::platform::FailureKind::StartFailed);
    QVERIFY(!result.detail.empty());
}

void LinuxSystemTest::StartDetachedRunsWithoutArgumentsAndLeavesNoZombie() {
    QTemporaryDir dir;
    const QString out = dir.filePath("out");
    // Through a symbolic link with a blank in its name; the program reports its argument count and
    // its process id.
    WriteScript(dir.filePath("real"), "echo $# $$ > '" + out.toUtf8() + ".tmp'; mv '" +
                                          out.toUtf8() + ".tmp' '" + out.toUtf8() + "'\n");
    QVERIFY(QFile::link(dir.filePath("real"), dir.filePath("my kick")));

    QElapsedTimer timer;
    timer.start();
    auto result = LinuxSystem().StartDetached(dir.filePath("my kick").toStdString());
    QVERIFY2(result, result.detail.c_str());
    QVERIFY(WaitForFile(out));
    const QStringList fields = ReadAll(out).trimmed().split(' ');
    QCOMPARE(fields.value(0), QString("0"));

    // Once it has ended nothing of it remains, not even a zombie waiting to be collected.
    const QString proc = "/proc/" + fields.value(1);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(proc), 5000);
}

void LinuxSystemTest::OpenDocumentPassesOneArgument_data() {
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("received");

    QTest::newRow("path with blanks") << "/opt/my docs/help 1.htm"
                                      << "/opt/my docs/help 1.htm";
    QTest::newRow("shell characters") << "/tmp/$(touch x); `id` 'q\""
                                      << "/tmp/$(touch x); `id` 'q\"";
    QTest::newRow("leading dash") << "-h.htm"
                                  << "./-h.htm";
    QTest::newRow("url") << "https://example.org/a?b=1&c=2"
                         << "https://example.org/a?b=1&c=2";
}

void LinuxSystemTest::OpenDocumentPassesOneArgument() {
    QFETCH(QString, document);
    QFETCH(QString, received);

    QTemporaryDir dir;
    const QString out = dir.filePath("args");
    // A stand-in for the desktop's opener, first in PATH: it records each argument on a line.
    WriteScript(dir.filePath("xdg-open"), "printf '%s\\n' \"$#\" \"$@\" > '" + out.toUtf8() +
                                              ".tmp'; mv '" + out.toUtf8() + ".tmp' '" +
                                              out.toUtf8() + "'\n");
    EnvOverride path("PATH", dir.path().toUtf8() + ":" + qgetenv("PATH"));

    auto result = LinuxSystem().OpenDocument(document.toStdString());
    QVERIFY2(result, result.detail.c_str());
    QVERIFY(WaitForFile(out));
    QCOMPARE(ReadAll(out), "1\n" + received + "\n");
    QVERIFY(!QFileInfo::exists(QDir::current().filePath("x")));
}

// In a child process: the sound drivers libcanberra loads stay out of this one, whose leak check
// at exit they upset.
void LinuxSystemTest::AlertSoundNeverBlocks() {
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        LinuxSystem system;
        system.PlayAlertSound();
        system.PlayAlertSound();
        _exit(0);
    }
    QElapsedTimer timer;
    timer.start();
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(child, &status, WNOHANG)) == 0 && timer.elapsed() < 2000) {
        QTest::qSleep(10);
    }
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    QVERIFY2(done == child, "PlayAlertSound did not return within 2 s");
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

void LinuxSystemTest::NoDisplayIsAFailedCall() {
    EnvOverride display("DISPLAY", {}, false);
    X11Keyboard keyboard;
    X11Windows windows;
    QVERIFY(!keyboard.Connected());
    auto sent =
        keyboard.Send({skrivo::platform::KeyStroke::Named(skrivo::platform::Key::Tab)}, true);
    QVERIFY(!sent);
    QCOMPARE(sent.kind, skrivo::platform::FailureKind::NoConnection);
    QVERIFY(!windows.BringToFront(1));
    QVERIFY(!windows.SetTopmost(1));
    QCOMPARE(windows.Foreground(), skrivo::WindowId(0));
    QCOMPARE(windows.FindByTitle(" Skrivo v1.01"), skrivo::WindowId(0));
}

// Users switch the categories on by these names (QT_LOGGING_RULES); off, they keep warnings only.
void LinuxSystemTest::LogCategoriesAreQuietUntilAskedFor() {
    using namespace skrivo::platform::x11;
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES")) {
        QSKIP("QT_LOGGING_RULES chooses the categories' state for this run");
    }
    const QLoggingCategory* categories[] = {&keysLog(), &clipboardLog(), &windowsLog()};
    QStringList names;
    for (const QLoggingCategory* category : categories) {
        names << QString::fromLatin1(category->categoryName());
        QVERIFY(!category->isDebugEnabled());
        QVERIFY(category->isWarningEnabled());
    }
    QCOMPARE(names, (QStringList{"skrivo.x11.keys", "skrivo.x11.clipboard", "skrivo.x11.windows"}));

    QLoggingCategory::setFilterRules(QStringLiteral("skrivo.x11.*.debug=true"));
    const bool allOn = std::all_of(std::begin(categories), std::end(categories),
                                   [](const QLoggingCategory* c) { return c->isDebugEnabled(); });
    QLoggingCategory::setFilterRules({});
    QVERIFY(allOn);
}

QTEST_GUILESS_MAIN(LinuxSystemTest)
#include "LinuxSystemTest.moc"
