// The with-sway and with-kwin wrappers run from outside (WRAPPER_PATH names the one built for):
// their exit status, the private Wayland session they set up, and that neither the compositor nor
// anything of the command's outlives them, whichever way the command ends; with-kwin's desktop
// entries besides. This test is a child subreaper, so anything the wrapper left behind would
// become its child and show up here. Built a third time for with-mutter (WITH_MUTTER set), whose
// session is GNOME's: mutter with its Xwayland and a session bus, and none of wlroots' protocols.

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QList<pid_t> LiveChildren() {
    QList<pid_t> children;
    const QByteArray self = QByteArray::number(getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[0] != "Z" && fields[1] == self) {
            children << entry.toInt();
        }
    }
    return children;
}

} // namespace

class WithCompositorTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(prctl(PR_SET_CHILD_SUBREAPER, 1) == 0); }

    void EndsEverythingItStarted_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("interrupt"); // Ctrl+C once the command runs
        QTest::addColumn<int>("exitCode");
        QTest::newRow("status passes through") << QStringList() << "exit 3" << false << 3;
        const QString privateFolders = "[ \"$HOME\" != \"$OUTER_HOME\" ] && [ -w \"$HOME\" ] && "
                                       "[ \"$(stat -c %a \"$XDG_RUNTIME_DIR\")\" = 700 ] && "
                                       "wayland-info > info && ";
#ifdef WITH_MUTTER
        QTest::newRow("private session")
            << QStringList()
            << "[ -n \"$WAYLAND_DISPLAY\" ] && [ -n \"$DISPLAY\" ] && " + privateFolders +
                   "grep -q gtk_shell1 info && ! grep -q zwlr_data_control_manager_v1 info && "
                   "xprop -root _NET_SUPPORTING_WM_CHECK && "
                   "dbus-send --session --print-reply --dest=org.gnome.Mutter.RemoteDesktop "
                   "/org/gnome/Mutter/RemoteDesktop org.freedesktop.DBus.Introspectable.Introspect"
            << false << 0;
#else
        QTest::newRow("private session")
            << QStringList()
            << "[ -n \"$WAYLAND_DISPLAY\" ] && [ -z \"${DISPLAY:-}\" ] && " + privateFolders +
                   "for i in " OFFERED "; do grep -q \"'$i'\" info || exit 1; done"
            << false << 0;
#endif
#ifdef WITH_KWIN
        // KWin's own interfaces go to a program whose entry lists them, and only to it.
        const QString kwinOnly =
            "wayland-info > info && grep -q \"'org_kde_kwin_fake_input'\" info "
            "&& grep -q \"'org_kde_plasma_window_management'\" info";
        QTest::newRow("entry for a program the command starts")
            << QStringList{"--entry", "/usr/bin/wayland-info"} << kwinOnly << false << 0;
        QTest::newRow("no entry for it") << QStringList() << kwinOnly << false << 1;
#endif
        QTest::newRow("background children")
            << QStringList() << "sleep 1000 & (sleep 1000 &); exit 0" << false << 0;
        QTest::newRow("command killed")
            << QStringList() << "sleep 1000 & kill -KILL $$" << false << 128 + SIGKILL;
        QTest::newRow("time-out") << QStringList{"--timeout", "2"} << "sleep 1000 & wait" << false
                                  << 124;
        QTest::newRow("Ctrl+C") << QStringList() << "sleep 1000 & wait" << true << 128 + SIGINT;
        QTest::newRow("missing command")
            << QStringList() << "exec /nonexistent/program" << false << 127;
    }
    void EndsEverythingItStarted() {
        QFETCH(QStringList, options);
        QFETCH(QString, script);
        QFETCH(bool, interrupt);
        QFETCH(int, exitCode);
        QTemporaryDir outside;
        const QString homeFile = outside.filePath("home");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("OUTER_HOME", QDir::homePath());
        QProcess wrapper;
        wrapper.setProcessEnvironment(env);
        wrapper.setWorkingDirectory(outside.path());
        wrapper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        wrapper.start(
            WRAPPER_PATH,
            options + QStringList{"sh", "-c", "echo \"$HOME\" > '" + homeFile + "'; " + script});
        QVERIFY(wrapper.waitForStarted());
        if (interrupt) {
            // The script writes the file first: the compositor is up and the command runs.
            QVERIFY(QTest::qWaitFor([&] { return QFileInfo(homeFile).size() > 0; }, 60000));
            ::kill(static_cast<pid_t>(wrapper.processId()), SIGINT);
        }
        QVERIFY(wrapper.waitForFinished(60000));
        QCOMPARE(wrapper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(wrapper.exitCode(), exitCode);

        const QList<pid_t> left = LiveChildren();
        for (pid_t p : left) {
            ::kill(p, SIGKILL);
        }
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        QVERIFY2(left.isEmpty(), "processes outlived the wrapper");
        QFile home(homeFile);
        QVERIFY(home.open(QIODevice::ReadOnly));
        const QString privateHome = QString::fromLocal8Bit(home.readAll()).trimmed();
        QVERIFY(!privateHome.isEmpty());
        QVERIFY2(!QFileInfo::exists(privateHome), "the private folder is left behind");
    }
};

QTEST_GUILESS_MAIN(WithCompositorTest)
#include "WithCompositorTest.moc"
