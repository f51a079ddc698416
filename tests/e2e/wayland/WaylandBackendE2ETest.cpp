// The Wayland backend's mechanisms under a headless sway (with-sway): the clipboard against
// wl-copy and wl-paste, keys typed into Gnumeric and a zenity entry as native Wayland programs,
// their windows found, activated and followed, and the program's own clipboard rules
// (CellClipboard) over the backend on a Gnumeric copy. Prints what it measures: the time from
// Ctrl+C to the copy seen, per activation, and the key rate.

#include "WaylandTestSupport.h"
#include "exchange/CellClipboard.h"
#include "platform/Platform.h"
#include "wayland/WaylandPlatform.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using skrivo::WindowId;
using skrivo::platform::ClipboardFetch;
using skrivo::platform::ClipboardFormat;
using skrivo::platform::ClipboardOffer;
using skrivo::platform::ClipboardOwner;
using skrivo::platform::ClipboardText;
using skrivo::platform::Key;
using skrivo::platform::KeyStroke;
using Keep = skrivo::exchange::CellClipboard::Keep;
using Clock = std::chrono::steady_clock;
using waylandtest::Ctrl;
using waylandtest::Typing;

namespace {

std::shared_ptr<const std::string> Bytes(std::string text) {
    return std::make_shared<const std::string>(std::move(text));
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// A program the test started, ended by its PID when the test is done with it.
class Started {
public:
    Started() = default;
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;
    ~Started() { Stop(); }
    QProcess& Process() { return process_; }
    void Start(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("GDK_BACKEND", "wayland");
        env.insert("NO_AT_BRIDGE", "1");
        process_.setProcessEnvironment(env);
        process_.start(program, arguments);
        if (!input.isNull() && process_.waitForStarted(5000)) {
            process_.write(input);
            // Without an event loop only this wait writes it.
            while (process_.bytesToWrite() > 0 && process_.waitForBytesWritten(5000)) {
            }
            process_.closeWriteChannel();
        }
    }
    void Stop() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }

private:
    QProcess process_;
};

} // namespace

class WaylandBackendE2ETest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<skrivo::platform::Backend> backend_;
    skrivo::platform::Platform* desktop_ = nullptr;
    QTemporaryDir dir_;

    skrivo::platform::Clipboard& Clip() { return desktop_->clipboard; }
    skrivo::platform::Windows& Wins() { return desktop_->windows; }

    bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
        return waylandtest::Eventually(Clip(), done, limit);
    }
    // Runs a program to its end while the clipboard is served; its standard output.
    QByteArray RunServed(const QString& program, const QStringList& arguments) {
        Started run;
        run.Start(program, arguments);
        const bool ended = Eventually([&] {
            return run.Process().state() == QProcess::NotRunning ||
                   run.Process().waitForFinished(0);
        });
        if (!ended) {
            qWarning() << program << "did not end";
            return {};
        }
        return run.Process().readAllStandardOutput();
    }
    WindowId AwaitWindow(const std::string& title) {
        WindowId found = 0;
        Eventually([&] { return (found = Wins().FindByTitle(title)) != 0; }, 20s);
        return found;
    }
    // Ctrl+C in the focused program, then the owner change it makes; the time it took, or a
    // negative time when none came.
    double CopyAndWait() {
        const std::uint64_t before = Clip().OwnerChanges();
        const auto started = Clock::now();
        if (!desktop_->keyboard.Send({Ctrl(U'c')}, false)) {
            return -1;
        }
        if (!Eventually([&] { return Clip().OwnerChanges() != before; }, 3s)) {
            return -1;
        }
        return Ms(Clock::now() - started);
    }
    std::string ReadClipboard() {
        const ClipboardOwner owner = Clip().Owner();
        ClipboardText text = Clip().ReadText(owner, Clock::now() + 2s, 1 << 20);
        return text.status == ClipboardText::Status::Text ? text.text : "<no text>";
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        std::string error;
        backend_ = skrivo::platform::wayland::OpenWaylandDesktop(error);
        QVERIFY2(backend_ != nullptr, error.c_str());
        desktop_ = &backend_->Get();
        QCOMPARE(std::string(desktop_->backend), std::string("wayland"));
        QVERIFY(!desktop_->capabilities.inputHandled);
        QVERIFY(desktop_->capabilities.windowList);
        QVERIFY(!desktop_->capabilities.clipboardWindows);
        QVERIFY(!desktop_->capabilities.keepAbove);
    }

    void refusedWithoutCompositor_data() {
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QString>("said");
        QTest::newRow("not set") << QByteArray() << "WAYLAND_DISPLAY is not set";
        QTest::newRow("no such compositor") << QByteArray("wayland-none") << "\"wayland-none\"";
    }
    void refusedWithoutCompositor() {
        QFETCH(QByteArray, display);
        QFETCH(QString, said);
        const QByteArray real = qgetenv("WAYLAND_DISPLAY");
        if (display.isNull()) {
            qunsetenv("WAYLAND_DISPLAY");
        } else {
            qputenv("WAYLAND_DISPLAY", display);
        }
        std::string error;
        auto none = skrivo::platform::wayland::OpenWaylandDesktop(error);
        qputenv("WAYLAND_DISPLAY", real);
        QVERIFY(none == nullptr);
        QVERIFY2(QString::fromStdString(error).contains(said), error.c_str());
        QVERIFY(error.find('\n') == std::string::npos);
    }

    // What we own is served under every text type and each kept format's own, and each read of
    // it is a fetch of ours; STRING only where the text is Latin-1.
    void ownedClipboardIsServed() {
        ClipboardOffer offer;
        offer.text = Bytes("Grüße\nzwei ☃");
        offer.formats.push_back(
            {"application/x-skrivo-test", {}, 8, Bytes(std::string("\x01\0raw", 5))});
        QVERIFY(Clip().Own(offer));
        QVERIFY(Clip().Owned());
        QCOMPARE(Clip().Owner().kind, ClipboardOwner::Kind::Us);
        QVERIFY(Clip().Fetches().empty());

        const QStringList types =
            QString(RunServed("wl-paste", {"--list-types"})).split('\n', Qt::SkipEmptyParts);
        for (const char* type : {"text/plain;charset=utf-8", "UTF8_STRING", "TEXT", "text/plain",
                                 "application/x-skrivo-test"}) {
            QVERIFY2(types.contains(type), type);
        }
        QVERIFY2(!types.contains("STRING"), "offered as Latin-1 though it is not");
        QCOMPARE(RunServed("wl-paste", {"--no-newline", "--type", "UTF8_STRING"}),
                 QByteArray("Grüße\nzwei ☃"));
        QCOMPARE(RunServed("wl-paste", {"--no-newline", "--type", "application/x-skrivo-test"}),
                 QByteArray("\x01\0raw", 5));
        const std::vector<ClipboardFetch>& fetches = Clip().Fetches();
        QCOMPARE(fetches.size(), std::size_t(2));
        QCOMPARE(fetches[0].what, ClipboardFetch::What::Text);
        QCOMPARE(fetches[1].what, ClipboardFetch::What::Format);
        QCOMPARE(fetches[0].requestor, WindowId(0));

        // A new offer of the same types keeps the selection; Latin-1 text adds STRING, which
        // needs a new one.
        const std::uint64_t changes = Clip().OwnerChanges();
        offer.text = Bytes("zweite ☃");
        QVERIFY(Clip().Reoffer(offer));
        QCOMPARE(RunServed("wl-paste", {"--no-newline"}), QByteArray("zweite ☃"));
        offer.text = Bytes("Latin-1 é");
        QVERIFY(Clip().Reoffer(offer));
        QCOMPARE(RunServed("wl-paste", {"--no-newline", "--type", "STRING"}),
                 QByteArray("Latin-1 \xe9"));
        QCOMPARE(Clip().OwnerChanges(), changes);
        QVERIFY(Clip().Owned());
    }

    // Once attached, the Qt event loop alone serves what we own: a program that pastes from us
    // while nothing of ours waits gets the text.
    void servedWhileIdle() {
        backend_->AttachToEventLoop();
        QVERIFY(Clip().Own({Bytes("served while idle"), {}}));
        QProcess paste;
        paste.start("wl-paste", {"--no-newline"});
        QVERIFY(paste.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(paste.state() == QProcess::NotRunning, 5000);
        QCOMPARE(paste.readAllStandardOutput(), QByteArray("served while idle"));
        QCOMPARE(Clip().Fetches().size(), std::size_t(1));
    }

    // Another program's copy: seen as an owner change, read within bounds, its formats kept.
    void foreignCopyIsSeenAndRead() {
        QVERIFY(Clip().Own({Bytes("ours"), {}}));
        const std::uint64_t before = Clip().OwnerChanges();
        Started copy;
        copy.Start("wl-copy", {"--foreground", "--", "from wl-copy ✓"});
        QVERIFY(Eventually([&] { return Clip().OwnerChanges() == before + 1; }));
        QVERIFY(!Clip().Owned());
        const ClipboardOwner owner = Clip().Owner();
        QCOMPARE(owner.kind, ClipboardOwner::Kind::Other);
        QCOMPARE(owner.window, WindowId(0));
        ClipboardText text = Clip().ReadText(owner, Clock::now() + 2s, 1000);
        QCOMPARE(text.status, ClipboardText::Status::Text);
        QCOMPARE(text.text, std::string("from wl-copy ✓"));

        // Too large for the bound: cut off, no text.
        Started large;
        large.Start("wl-copy", {"--foreground"}, QByteArray(200000, 'x'));
        QVERIFY(Eventually([&] { return Clip().OwnerChanges() == before + 2; }));
        text = Clip().ReadText(Clip().Owner(), Clock::now() + 2s, 1000);
        QCOMPARE(text.status, ClipboardText::Status::NoText);
        QVERIFY(text.cutOff);
        // The read that the owner changed under.
        const ClipboardOwner old = owner;
        QCOMPARE(Clip().ReadText(old, Clock::now() + 2s, 1000).status,
                 ClipboardText::Status::OtherOwner);

        Started image;
        image.Start("wl-copy", {"--foreground", "--type", "image/png"},
                    QByteArray("\x89PNG-bytes", 10));
        QVERIFY(Eventually([&] { return Clip().OwnerChanges() == before + 3; }));
        std::vector<ClipboardFormat> formats = Clip().ReadFormats(Clock::now() + 2s, 1 << 20);
        QCOMPARE(formats.size(), std::size_t(1));
        QCOMPARE(formats[0].name, std::string("image/png"));
        QCOMPARE(*formats[0].bytes, std::string("\x89PNG-bytes", 10));
        // Bounded: nothing kept beyond the size given.
        QVERIFY(Clip().ReadFormats(Clock::now() + 2s, 4).empty());
    }

    // Gnumeric and a zenity entry as native Wayland windows: found by title, activated, followed
    // as the active window; keys typed into both, layout characters and others; copies seen and
    // read, by the backend and by the program's own rules.
    void keysWindowsAndCopiesInNativePrograms() {
        const QString csv = dir_.filePath("cells.csv");
        QFile file(csv);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("a1,b1\na2,b2\n");
        file.close();
        Started gnumeric;
        gnumeric.Start("gnumeric", {csv});
        const WindowId sheet = AwaitWindow("cells.csv - Gnumeric");
        QVERIFY2(sheet != 0, "Gnumeric's window did not appear");
        Started zenity;
        zenity.Start("zenity", {"--entry", "--title", "Skrivo entry"});
        const WindowId entry = AwaitWindow("Skrivo entry");
        QVERIFY2(entry != 0, "zenity's window did not appear");
        QVERIFY(Wins().IsOpen(sheet));
        QVERIFY(Wins().SameProgram(sheet, sheet));
        QVERIFY(!Wins().SameProgram(sheet, entry));
        QVERIFY(!Wins().SameProgram(0, 0));
        QCOMPARE(Wins().AwaitInputHandled(sheet, 100ms),
                 skrivo::platform::Windows::Handled::CannotTell);
        QVERIFY(Wins().SetTopmost(entry));
        QVERIFY(Wins().IsTopmost(entry));
        QVERIFY(Wins().ClearTopmost(entry));

        // Activation, both ways, with the time it takes.
        std::vector<double> activations;
        for (int i = 0; i < 6; ++i) {
            const WindowId target = i % 2 == 0 ? sheet : entry;
            const auto started = Clock::now();
            QVERIFY(Wins().BringToFront(target));
            activations.push_back(Ms(Clock::now() - started));
            QCOMPARE(Wins().Foreground(), target);
            QVERIFY(Wins().HasKeyboard(target));
            QVERIFY(!Wins().HasKeyboard(target == sheet ? entry : sheet));
        }
        QVERIFY(Wins().BringToFront(sheet));
        QCOMPARE(Wins().BringToFront(0).kind, skrivo::platform::FailureKind::NoWindow);

        auto& keys = desktop_->keyboard;
        // Ctrl+Home, then a copy of A1: one owner change per copy (the empty selection GTK
        // announces first is not one).
        QVERIFY(keys.Send({[] {
                              KeyStroke s = KeyStroke::Named(Key::Home);
                              s.ctrl = true;
                              return s;
                          }()},
                          true));
        const std::uint64_t changes = Clip().OwnerChanges();
        QVERIFY(CopyAndWait() >= 0);
        QCOMPARE(QString::fromStdString(ReadClipboard()).trimmed(), QString("a1"));
        Eventually([] { return false; }, 200ms);
        QCOMPARE(Clip().OwnerChanges(), changes + 1);

        // Typed into C1: characters of the layout and others that need spare keys.
        const QString typed = "Grüße Привет 漢字";
        QVERIFY(keys.Send({KeyStroke::Named(Key::Right), KeyStroke::Named(Key::Right)}, true));
        auto strokes = Typing(typed);
        strokes.push_back(KeyStroke::Named(Key::Enter));
        strokes.push_back(KeyStroke::Named(Key::Up));
        QVERIFY(keys.Send(strokes, true));
        QVERIFY(CopyAndWait() >= 0);
        QCOMPARE(QString::fromStdString(ReadClipboard()).trimmed(), typed);

        // The program's own rules over the backend: the marker, then the copy of B1 read as the
        // source's.
        skrivo::exchange::CellClipboard cells(*desktop_, 1 << 20);
        QVERIFY(keys.Send({KeyStroke::Named(Key::Left)}, true));
        QVERIFY(cells.PlaceMarker(Keep::TextOnly));
        QVERIFY(cells.MarkerPresent());
        QVERIFY(keys.Send({Ctrl(U'c')}, true));
        QVERIFY(cells.WaitForChange(3000ms));
        const ClipboardText copied = cells.ReadCopyOf(sheet);
        QCOMPARE(copied.status, ClipboardText::Status::Text);
        QCOMPARE(QString::fromStdString(copied.text).trimmed(), QString("b1"));

        // What it costs: a copy seen per cell, and keys handled (a copy after them is a barrier).
        // Each copy of a program that holds the clipboard already comes as an empty selection
        // and then its offer: one owner change.
        std::vector<double> copies;
        const std::uint64_t beforeCopies = Clip().OwnerChanges();
        for (int i = 0; i < 20; ++i) {
            QVERIFY(keys.Send({KeyStroke::Named(i % 2 == 0 ? Key::Down : Key::Up)}, false));
            const double ms = CopyAndWait();
            QVERIFY(ms >= 0);
            copies.push_back(ms);
        }
        Eventually([] { return false; }, 200ms);
        QCOMPARE(Clip().OwnerChanges(), beforeCopies + 20);
        std::vector<KeyStroke> tabs(200, KeyStroke::Named(Key::Tab));
        const auto keysStarted = Clock::now();
        QVERIFY(keys.Send(tabs, true));
        const double sent = Ms(Clock::now() - keysStarted);
        QVERIFY(CopyAndWait() >= 0);
        const double handled = Ms(Clock::now() - keysStarted);
        std::sort(copies.begin(), copies.end());
        std::sort(activations.begin(), activations.end());
        qInfo("copy seen after Ctrl+C: median %.1f ms, max %.1f ms (20 cells)", copies[10],
              copies.back());
        qInfo("activation: median %.2f ms, max %.2f ms", activations[3], activations.back());
        qInfo("200 Tabs: taken by the compositor in %.1f ms, handled by Gnumeric (copy after them "
              "seen) in %.1f ms: %.0f keys/s",
              sent, handled, 200 / (handled / 1000));

        // Typed into the entry, which prints it on Enter and closes.
        // More characters off the layout than there are spare keycodes, in two calls: the second
        // reuses the keycodes the first bound.
        QVERIFY(Wins().BringToFront(entry));
        QString many;
        for (char32_t c = 0x4E00; c < 0x4E00 + 120; ++c) {
            many += QString::fromUcs4(&c, 1);
        }
        QVERIFY(keys.Send(Typing(many.left(60)), true));
        QVERIFY(keys.Send(Typing(many.mid(60)), true));
        auto entryKeys = Typing(" Grüße ✓");
        entryKeys.push_back(KeyStroke::Named(Key::Enter));
        QVERIFY(keys.Send(entryKeys, true));
        QVERIFY(Eventually([&] { return !Wins().IsOpen(entry); }));
        QVERIFY(zenity.Process().waitForFinished(5000));
        QCOMPARE(QString::fromUtf8(zenity.Process().readAllStandardOutput()).trimmed(),
                 many + " Grüße ✓");
        QCOMPARE(Wins().AwaitInputHandled(entry, 100ms), skrivo::platform::Windows::Handled::Gone);
        QCOMPARE(Wins().BringToFront(entry).kind, skrivo::platform::FailureKind::WindowGone);
    }
};

QTEST_GUILESS_MAIN(WaylandBackendE2ETest)
#include "WaylandBackendE2ETest.moc"
