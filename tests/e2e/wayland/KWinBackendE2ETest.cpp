// The Wayland backend's mechanisms under a headless KWin (with-kwin), which offers fake input and
// Plasma window management to this program through its desktop entry: keys typed into Gnumeric
// as a native Wayland program (named keys, shortcuts, text on the layout, a character off it
// refused before any key), its window found, activated and kept above, the clipboard owned and
// read. Without the desktop entry, the backend refuses with a line that says how to get one.
// Prints what it measures: the time from Ctrl+C to the copy seen, activation and keep-above.

#include "WaylandTestSupport.h"
#include "platform/Platform.h"
#include "wayland/WaylandPlatform.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using skrivo::WindowId;
using skrivo::platform::ClipboardOwner;
using skrivo::platform::ClipboardText;
using skrivo::platform::FailureKind;
using skrivo::platform::Key;
using skrivo::platform::KeyStroke;
using Clock = std::chrono::steady_clock;
using waylandtest::Ctrl;
using waylandtest::Typing;

namespace {

// Set in the copy of this program that opens the backend without a desktop entry of its own: the
// file it writes the backend's line into.
constexpr const char* OpenOnly = "SKRIVO_KWIN_OPEN_ONLY";

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

class KWinBackendE2ETest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<skrivo::platform::Backend> backend_;
    skrivo::platform::Platform* desktop_ = nullptr;
    QTemporaryDir dir_;
    QProcess gnumeric_;

    skrivo::platform::Clipboard& Clip() { return desktop_->clipboard; }
    skrivo::platform::Windows& Wins() { return desktop_->windows; }

    bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
        return waylandtest::Eventually(Clip(), done, limit);
    }
    // Ctrl+C in the focused program, then its copy seen and read; "<none>" when none came.
    QString Copy(double* ms = nullptr) {
        const std::uint64_t before = Clip().OwnerChanges();
        const auto started = Clock::now();
        if (!desktop_->keyboard.Send({Ctrl(KeyStroke::Typing(U'c'))}, true) ||
            !Eventually([&] { return Clip().OwnerChanges() != before; }, 3s)) {
            return "<none>";
        }
        if (ms != nullptr) {
            *ms = Ms(Clock::now() - started);
        }
        const ClipboardText text = Clip().ReadText(Clip().Owner(), Clock::now() + 2s, 1 << 20);
        return text.status == ClipboardText::Status::Text
                   ? QString::fromStdString(text.text).trimmed()
                   : "<no text>";
    }

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsSet(OpenOnly)) {
            std::string error;
            const bool opened = skrivo::platform::wayland::OpenWaylandDesktop(error) != nullptr;
            QFile out(qEnvironmentVariable(OpenOnly));
            if (out.open(QIODevice::WriteOnly)) {
                out.write(error.c_str());
                out.close();
            }
            std::_Exit(opened ? 0 : 1);
        }
        QVERIFY(dir_.isValid());
        std::string error;
        backend_ = skrivo::platform::wayland::OpenWaylandDesktop(error);
        QVERIFY2(backend_ != nullptr, error.c_str());
        desktop_ = &backend_->Get();
        QVERIFY(!desktop_->capabilities.inputHandled);
        QVERIFY(desktop_->capabilities.windowList);
        QVERIFY(!desktop_->capabilities.clipboardWindows);
        QVERIFY(desktop_->capabilities.keepAbove);
    }
    void cleanupTestCase() {
        if (gnumeric_.state() != QProcess::NotRunning) {
            gnumeric_.kill();
            gnumeric_.waitForFinished(3000);
        }
    }

    // A copy of this program has no desktop entry: KWin keeps its keys and windows from it, and
    // the line says what is missing and how Skrivo gets it.
    void refusedWithoutDesktopEntry() {
        const QString copy = dir_.filePath("no-entry-copy");
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
        QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner));
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString said = dir_.filePath("said.txt");
        env.insert(OpenOnly, said);
        run.setProcessEnvironment(env);
        run.start(copy, {});
        QVERIFY(run.waitForFinished(20000));
        QCOMPARE(run.exitCode(), 1);
        QFile file(said);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString line = QString::fromUtf8(file.readAll());
        QVERIFY2(line.contains("org_kde_kwin_fake_input") &&
                     line.contains("org_kde_plasma_window_management") &&
                     line.contains("desktop entry") && !line.contains('\n'),
                 qPrintable(line));
    }

    void keysWindowsAndClipboardInGnumeric() {
        const QString csv = dir_.filePath("cells.csv");
        QFile file(csv);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("a1,b1\na2,b2\n");
        file.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("GDK_BACKEND", "wayland");
        env.insert("NO_AT_BRIDGE", "1");
        env.insert("GSETTINGS_BACKEND", "memory");
        gnumeric_.setProcessEnvironment(env);
        gnumeric_.start("gnumeric", {csv});
        WindowId sheet = 0;
        QVERIFY(Eventually(
            [&] { return (sheet = Wins().FindByTitle("cells.csv - Gnumeric")) != 0; }, 30s));
        QVERIFY(Wins().IsOpen(sheet));
        QVERIFY(Wins().SameProgram(sheet, sheet));
        QVERIFY(!Wins().SameProgram(sheet, 0));
        QCOMPARE(Wins().AwaitInputHandled(sheet, 100ms),
                 skrivo::platform::Windows::Handled::CannotTell);

        // Activated, and kept above and back.
        auto started = Clock::now();
        QVERIFY(Wins().BringToFront(sheet));
        const double activation = Ms(Clock::now() - started);
        QCOMPARE(Wins().Foreground(), sheet);
        QVERIFY(Wins().HasKeyboard(sheet));
        QVERIFY(!Wins().IsTopmost(sheet));
        started = Clock::now();
        QVERIFY(Wins().SetTopmost(sheet));
        const double keepAbove = Ms(Clock::now() - started);
        QVERIFY(Wins().IsTopmost(sheet));
        QVERIFY(Wins().ClearTopmost(sheet));
        QVERIFY(!Wins().IsTopmost(sheet));
        QCOMPARE(Wins().BringToFront(0).kind, FailureKind::NoWindow);

        // Ctrl+Home and Tab, each cell copied and read.
        auto& keys = desktop_->keyboard;
        QVERIFY(keys.Send({Ctrl(KeyStroke::Named(Key::Home))}, true));
        double copyMs = 0;
        QCOMPARE(Copy(&copyMs), QString("a1"));
        QVERIFY(keys.Send({KeyStroke::Named(Key::Tab)}, true));
        QCOMPARE(Copy(), QString("b1"));

        // Text on the layout, shifted characters included, typed into C1 (Right: after Tabs,
        // Gnumeric's Enter goes back to the column the Tabs started from).
        const QString typed = "Typed: A-Z, a_z & 1+2=3!";
        std::vector<KeyStroke> strokes{KeyStroke::Named(Key::Right)};
        const auto text = Typing(typed);
        strokes.insert(strokes.end(), text.begin(), text.end());
        strokes.push_back(KeyStroke::Named(Key::Enter));
        strokes.push_back(KeyStroke::Named(Key::Up));
        QVERIFY(keys.Send(strokes, true));
        QCOMPARE(Copy(), typed);

        // A character off the layout: the call is refused, naming it, before any of its keys;
        // the cell keeps what it held.
        const auto offLayout = Typing("xü");
        const auto checked = keys.CheckTypable(offLayout);
        QCOMPARE(checked.kind, FailureKind::NotOnLayout);
        const auto refused = keys.Send(
            {KeyStroke::Typing(U'x'), KeyStroke::Typing(U'ü'), KeyStroke::Named(Key::Enter)}, true);
        QVERIFY(!refused.ok);
        QCOMPARE(refused.kind, FailureKind::NotOnLayout);
        QCOMPARE(QString::fromStdString(refused.detail), QString("ü"));
        QCOMPARE(Copy(), typed);

        // What we own is pasted by Gnumeric (a read of ours), and read back from its copy.
        QVERIFY(Clip().Own({std::make_shared<const std::string>("owned Grüße ✓"), {}}));
        QVERIFY(Clip().Owned());
        QCOMPARE(Clip().Owner().kind, ClipboardOwner::Kind::Us);
        QVERIFY(keys.Send({KeyStroke::Named(Key::Down), Ctrl(KeyStroke::Typing(U'v'))}, true));
        QVERIFY(Eventually([&] { return !Clip().Fetches().empty(); }));
        Eventually([] { return false; }, 300ms);
        QCOMPARE(Copy(), QString("owned Grüße ✓"));

        // What it costs: a copy seen per cell.
        std::vector<double> copies;
        for (int i = 0; i < 10; ++i) {
            QVERIFY(keys.Send({KeyStroke::Named(i % 2 == 0 ? Key::Up : Key::Down)}, true));
            double ms = -1;
            QVERIFY(Copy(&ms) != "<none>");
            copies.push_back(ms);
        }
        std::sort(copies.begin(), copies.end());
        qInfo("first activation %.1f ms, keep above %.1f ms, first copy seen %.1f ms after Ctrl+C; "
              "copies seen after a median %.1f ms, at most %.1f ms (10 cells)",
              activation, keepAbove, copyMs, copies[5], copies.back());
    }
};

QTEST_GUILESS_MAIN(KWinBackendE2ETest)
#include "KWinBackendE2ETest.moc"
