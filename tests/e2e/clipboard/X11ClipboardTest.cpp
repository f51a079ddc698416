// The X11 clipboard against other X clients: xclip (an independent implementation of both sides
// of the selection protocol) and clip-peer (owners and paste targets that behave like the real
// spreadsheets). Runs on the display it is given, or on a private Xvfb of its own without one.

#include "platform/x11/X11Clipboard.h"

#include "platform/Timeouts.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <vector>

// Xlib after Qt: its macros would break Qt's headers.
#include <X11/Xlib.h>
// Xlib's `#define Status int` would hide ClipboardText::Status.
#undef Status

using skrivo::WindowId;
using skrivo::platform::ClipboardText;
using skrivo::platform::x11::X11Clipboard;
using TextStatus = ClipboardText::Status;

Q_DECLARE_METATYPE(TextStatus)

namespace {

// An Xvfb of our own, found by the number it writes to -displayfd, ended by its PID.
class PrivateDisplay {
public:
    ~PrivateDisplay() { Stop(); }
    bool Start() {
        server_.start("Xvfb",
                      {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
        if (!server_.waitForStarted(5000)) {
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        while (!server_.canReadLine() && clock.elapsed() < 10000) {
            server_.waitForReadyRead(100);
        }
        const QByteArray number = server_.readLine().trimmed();
        if (number.isEmpty()) {
            Stop();
            return false;
        }
        name_ = ":" + number;
        return true;
    }
    void Stop() {
        if (server_.state() != QProcess::NotRunning) {
            server_.kill();
            server_.waitForFinished(5000);
        }
    }
    QByteArray Name() const { return name_; }

private:
    QProcess server_;
    QByteArray name_;
};

struct ClientRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray output;
};

// Runs an X client to its end while the Qt event loop runs, so our clipboard is served the way
// the program serves it.
ClientRun RunClient(const QString& program, const QStringList& arguments, int timeoutMs = 20000) {
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    process.start(program, arguments);
    if (process.state() != QProcess::NotRunning) {
        loop.exec();
    }
    ClientRun run;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    run.finished = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.output = process.readAllStandardOutput();
    return run;
}

ClientRun XclipOut(const QString& target) {
    return RunClient("xclip", {"-selection", "clipboard", "-o", "-t", target});
}

QByteArray Big(int lines) {
    QByteArray text;
    for (int i = 0; i < lines; ++i) {
        text += "row " + QByteArray::number(i) + " of a large copied text: ÄÖÜ äöü 東京\n";
    }
    return text;
}

} // namespace

class X11ClipboardTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void markerKeepsText_data();
    void markerKeepsText();
    void copyRemovesMarker();
    void readText_data();
    void readText();
    void largeText_data();
    void largeText();
    void setTextServed_data();
    void setTextServed();
    void pasteHandOver();
    void pasteAfterAnotherOwner();
    void pasteHandOverFails_data();
    void pasteHandOverFails();
    void connectionTrouble_data();
    void connectionTrouble();

private:
    // Starts a client that takes the CLIPBOARD and waits until it has.
    void StartOwner(const QString& program, const QStringList& arguments);
    QString WriteFile(const QByteArray& bytes);
    Window Owner() { return XGetSelectionOwner(observer_, XInternAtom(observer_, "CLIPBOARD", 0)); }

    PrivateDisplay ownDisplay_;
    Display* observer_ = nullptr;
    QString peer_;
    QTemporaryDir files_;
    int fileCount_ = 0;
    std::unique_ptr<X11Clipboard> clipboard_;
    std::vector<std::unique_ptr<QProcess>> clients_;
};

void X11ClipboardTest::initTestCase() {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        QVERIFY2(ownDisplay_.Start(), "Xvfb could not be started");
        qputenv("DISPLAY", ownDisplay_.Name());
    }
    if (QStandardPaths::findExecutable("xclip").isEmpty()) {
        QSKIP("xclip is not installed (./dev setup installs it)");
    }
    peer_ = QCoreApplication::applicationDirPath() + "/clip-peer";
    QVERIFY(QFileInfo::exists(peer_));
    observer_ = XOpenDisplay(nullptr);
    QVERIFY(observer_ != nullptr);
}

void X11ClipboardTest::cleanupTestCase() {
    if (observer_ != nullptr) {
        XCloseDisplay(observer_);
    }
    ownDisplay_.Stop();
}

void X11ClipboardTest::init() {
    clipboard_ = std::make_unique<X11Clipboard>();
    QVERIFY(clipboard_->Connected());
    QVERIFY(clipboard_->AttachToEventLoop());
}

void X11ClipboardTest::cleanup() {
    clipboard_.reset();
    for (auto& client : clients_) {
        client->kill();
        client->waitForFinished(5000);
    }
    clients_.clear();
}

void X11ClipboardTest::StartOwner(const QString& program, const QStringList& arguments) {
    const Window before = Owner();
    auto& client = clients_.emplace_back(std::make_unique<QProcess>());
    client->start(program, arguments);
    QVERIFY2(client->waitForStarted(5000), qPrintable(program));
    QTRY_VERIFY_WITH_TIMEOUT(Owner() != before && Owner() != None, 10000);
}

QString X11ClipboardTest::WriteFile(const QByteArray& bytes) {
    QFile file(files_.filePath(QString::number(++fileCount_)));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        return {};
    }
    return file.fileName();
}

void X11ClipboardTest::markerKeepsText_data() {
    QTest::addColumn<QString>("owner"); // who holds the text before the marker: xclip, us, nobody
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("another client's text") << "xclip" << QByteArray("hello");
    QTest::newRow("non-ASCII text") << "xclip" << QByteArray("grüße 東京");
    QTest::newRow("our own text") << "us" << QByteArray("pasted\nlast");
    QTest::newRow("no text at all") << "nobody" << QByteArray();
}

void X11ClipboardTest::markerKeepsText() {
    QFETCH(QString, owner);
    QFETCH(QByteArray, text);
    if (owner == "xclip") {
        StartOwner("xclip", {"-selection", "clipboard", "-quiet", "-i", WriteFile(text)});
    } else if (owner == "us") {
        QVERIFY(clipboard_->SetText(text.toStdString()));
    }
    QVERIFY(!clipboard_->MarkerPresent());

    QVERIFY(clipboard_->PlaceMarker());
    QVERIFY(clipboard_->MarkerPresent());

    // Another client sees the old text and the marker beside it.
    const ClientRun targets = XclipOut("TARGETS");
    QVERIFY(targets.finished);
    QVERIFY(targets.output.contains("TarnData"));
    QCOMPARE(XclipOut("TarnData").output, QByteArray("ok"));
    const ClientRun utf8 = XclipOut("UTF8_STRING");
    if (owner == "nobody") {
        QVERIFY(!targets.output.contains("UTF8_STRING"));
        QVERIFY(utf8.exitCode != 0);
        QCOMPARE(clipboard_->ReadText().status, TextStatus::NoText);
    } else {
        QCOMPARE(utf8.output, text);
        const ClipboardText own = clipboard_->ReadText();
        QCOMPARE(own.status, TextStatus::Text);
        QCOMPARE(QByteArray::fromStdString(own.text), QByteArray(text).replace("\n", "\r\n"));
    }
    QVERIFY(clipboard_->MarkerPresent());
}

void X11ClipboardTest::copyRemovesMarker() {
    StartOwner("xclip", {"-selection", "clipboard", "-quiet", "-i", WriteFile("old")});
    QVERIFY(clipboard_->PlaceMarker());
    QVERIFY(!clipboard_->WaitForChange(std::chrono::milliseconds(20)));

    QElapsedTimer clock;
    clock.start();
    auto& copier = clients_.emplace_back(std::make_unique<QProcess>());
    copier->start("xclip", {"-selection", "clipboard", "-quiet", "-i", WriteFile("new")});
    QVERIFY(clipboard_->WaitForChange(std::chrono::seconds(10)));
    qInfo("xclip's copy detected %lld ms after starting it", clock.elapsed());
    QVERIFY(!clipboard_->MarkerPresent());
    const ClipboardText text = clipboard_->ReadText();
    QCOMPARE(text.status, TextStatus::Text);
    QCOMPARE(text.text, std::string("new"));
    // One change is reported once.
    QVERIFY(!clipboard_->WaitForChange(std::chrono::milliseconds(20)));
}

void X11ClipboardTest::readText_data() {
    QTest::addColumn<QStringList>("owner"); // a command; its "@" is replaced by a file of `bytes`
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TextStatus>("status");
    QTest::addColumn<QByteArray>("text");
    const QStringList xclip{"xclip", "-selection", "clipboard", "-quiet", "-i", "@"};
    QTest::newRow("line breaks become CR LF")
        << xclip << QByteArray("abc\nde\n") << TextStatus::Text << QByteArray("abc\r\nde\r\n");
    QTest::newRow("CR LF stays") << xclip << QByteArray("a\r\nb") << TextStatus::Text
                                 << QByteArray("a\r\nb");
    QTest::newRow("empty text") << xclip << QByteArray() << TextStatus::Text << QByteArray();
    QTest::newRow("ends in NUL") << xclip << QByteArray("abc\0", 4) << TextStatus::Text
                                 << QByteArray("abc");
    QTest::newRow("only STRING (Latin-1)")
        << QStringList{"clip-peer", "own", "STRING", "@"} << QByteArray("caf\xe9")
        << TextStatus::Text << QByteArray("café");
    QTest::newRow("only text/plain;charset=utf-8")
        << QStringList{"clip-peer", "own", "text/plain;charset=utf-8", "@"} << QByteArray("ü")
        << TextStatus::Text << QByteArray("ü");
    // LibreOffice's empty cell: the text targets are listed, their conversion refused.
    QTest::newRow("text listed but refused")
        << QStringList{"clip-peer", "refuse", "UTF8_STRING,STRING"} << QByteArray()
        << TextStatus::Text << QByteArray();
    QTest::newRow("no owner") << QStringList() << QByteArray() << TextStatus::NoText
                              << QByteArray();
    QTest::newRow("only an image") << QStringList{"clip-peer", "own", "image/png", "@"}
                                   << QByteArray("\x89PNG") << TextStatus::NoText << QByteArray();
    QTest::newRow("only TARGETS refused") << QStringList{"clip-peer", "refuse", "image/png"}
                                          << QByteArray() << TextStatus::NoText << QByteArray();
    QTest::newRow("owner never answers")
        << QStringList{"clip-peer", "silent"} << QByteArray() << TextStatus::NoText << QByteArray();
}

void X11ClipboardTest::readText() {
    QFETCH(QStringList, owner);
    QFETCH(QByteArray, bytes);
    QFETCH(TextStatus, status);
    QFETCH(QByteArray, text);
    if (!owner.isEmpty()) {
        owner.replaceInStrings(QRegularExpression("^@$"), WriteFile(bytes));
        const QString program = owner.takeFirst();
        StartOwner(program == "clip-peer" ? peer_ : program, owner);
    }
    const auto bound = std::chrono::duration_cast<std::chrono::milliseconds>(
                           skrivo::timeouts::ClipboardConversionWait)
                           .count() *
                       3;
    for (int read = 0; read < 2; ++read) {
        QElapsedTimer clock;
        clock.start();
        const ClipboardText got = clipboard_->ReadText();
        QCOMPARE(got.status, status);
        QCOMPARE(QByteArray::fromStdString(got.text), text);
        // Every wait is bounded; a second read of the same copy does not ask the owner again.
        QVERIFY2(clock.elapsed() < (read == 0 ? bound : 200),
                 qPrintable(QString::number(clock.elapsed())));
    }
}

void X11ClipboardTest::largeText_data() {
    QTest::addColumn<bool>("ours"); // true: we serve it to xclip; false: we read it from xclip
    QTest::newRow("read from another client") << false;
    QTest::newRow("served to another client") << true;
}

void X11ClipboardTest::largeText() {
    QFETCH(bool, ours);
    const QByteArray text = Big(100000); // several MiB: INCR either way
    QVERIFY(text.size() > 4 * 1024 * 1024);
    QElapsedTimer clock;
    clock.start();
    if (ours) {
        QVERIFY(clipboard_->SetText(QByteArray(text).replace("\n", "\r\n").toStdString()));
        const ClientRun run = XclipOut("UTF8_STRING");
        QVERIFY(run.finished);
        QVERIFY(run.output == text);
    } else {
        StartOwner("xclip", {"-selection", "clipboard", "-quiet", "-i", WriteFile(text)});
        clock.restart();
        const ClipboardText got = clipboard_->ReadText();
        QCOMPARE(got.status, TextStatus::Text);
        QVERIFY(QByteArray::fromStdString(got.text) == QByteArray(text).replace("\n", "\r\n"));
    }
    qInfo("%lld bytes moved in %lld ms", static_cast<long long>(text.size()), clock.elapsed());
}

void X11ClipboardTest::setTextServed_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QByteArray>("served");
    const QByteArray text("grüße\r\nzwei");
    QTest::newRow("UTF8_STRING, LF line ends")
        << text << "UTF8_STRING" << true << QByteArray("grüße\nzwei");
    QTest::newRow("text/plain;charset=utf-8")
        << text << "text/plain;charset=utf-8" << true << QByteArray("grüße\nzwei");
    QTest::newRow("TEXT") << text << "TEXT" << true << QByteArray("grüße\nzwei");
    QTest::newRow("STRING in Latin-1") << text << "STRING" << true
                                       << QByteArray("gr\xfc\xdf"
                                                     "e\nzwei");
    QTest::newRow("STRING cannot carry it")
        << QByteArray("東京") << "STRING" << false << QByteArray();
    QTest::newRow("no marker after SetText") << text << "TarnData" << false << QByteArray();
    QTest::newRow("unknown target") << text << "image/png" << false << QByteArray();
}

void X11ClipboardTest::setTextServed() {
    QFETCH(QByteArray, text);
    QFETCH(QString, target);
    QFETCH(bool, answered);
    QFETCH(QByteArray, served);
    QVERIFY(clipboard_->SetText(text.toStdString()));
    QVERIFY(!clipboard_->MarkerPresent());
    const ClientRun targets = XclipOut("TARGETS");
    for (const char* offered : {"UTF8_STRING", "STRING", "TEXT", "text/plain;charset=utf-8"}) {
        QVERIFY2(targets.output.contains(offered), offered);
    }
    const ClientRun run = XclipOut(target);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode == 0, answered);
    if (answered) {
        QCOMPARE(run.output, served);
    }
}

void X11ClipboardTest::pasteHandOver() {
    QVERIFY(clipboard_->SetText("first"));
    // A target like LibreOffice: it asks twice, 100 ms apart, and uses what it got last.
    QProcess target;
    target.start(peer_, {"paste", "2", "100"});
    QVERIFY(target.waitForReadyRead(10000));
    const WindowId window = target.readLine().trimmed().toULongLong();
    QVERIFY(window != 0);

    QElapsedTimer clock;
    clock.start();
    QVERIFY(clipboard_->WaitPasteTaken(window));
    qInfo("paste hand-over to a target asking twice: %lld ms", clock.elapsed());
    QVERIFY(clipboard_->SetText("second"));
    QByteArray answers;
    while (answers.count('\n') < 2 && target.waitForReadyRead(5000)) {
        answers += target.readAllStandardOutput();
    }
    QCOMPARE(answers, QByteArray("first\nfirst\n"));
    target.kill();
    target.waitForFinished(5000);
}

// A target that still works from the formats the previous owner offered asks for one of those at
// Ctrl+V; it must find our text instead.
void X11ClipboardTest::pasteAfterAnotherOwner() {
    StartOwner(peer_, {"own", "image/png", WriteFile("\x89PNG")});
    QProcess target;
    target.start(peer_, {"paste-cached"});
    QVERIFY(target.waitForReadyRead(10000));
    QCOMPARE(target.readLine(), QByteArray("ready\n"));
    // Waits in the event loop, which serves our clipboard meanwhile.
    auto pasted = [&target]() -> QByteArray {
        target.write("\n");
        return QTest::qWaitFor([&target] { return target.canReadLine(); }, 10000)
                   ? target.readLine().trimmed()
                   : QByteArray("<no answer>");
    };

    QElapsedTimer clock;
    clock.start();
    QVERIFY(clipboard_->SetText("first"));
    const qint64 held = clock.elapsed();
    QCOMPARE(pasted(), QByteArray("first"));
    // Our own text was there already: nothing is left to wait for.
    clock.restart();
    QVERIFY(clipboard_->SetText("second"));
    QVERIFY2(clock.elapsed() < held / 2, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(pasted(), QByteArray("second"));
    qInfo("SetText after another owner: %lld ms", held);
    target.kill();
    target.waitForFinished(5000);
}

void X11ClipboardTest::pasteHandOverFails_data() {
    QTest::addColumn<QString>("situation");
    QTest::newRow("nobody pastes") << "none";
    QTest::newRow("another program copies meanwhile") << "copy";
    QTest::newRow("the target window has gone") << "gone";
}

void X11ClipboardTest::pasteHandOverFails() {
    QFETCH(QString, situation);
    QVERIFY(clipboard_->SetText("text"));
    WindowId target = 0;
    if (situation == "copy") {
        StartOwner("xclip", {"-selection", "clipboard", "-quiet", "-i", WriteFile("other")});
    } else if (situation == "gone") {
        QCOMPARE(XclipOut("UTF8_STRING").output, QByteArray("text"));
        // A window id nobody uses.
        target = XCreateSimpleWindow(observer_, DefaultRootWindow(observer_), 0, 0, 1, 1, 0, 0, 0);
        XDestroyWindow(observer_, target);
        XSync(observer_, False);
    }
    QElapsedTimer clock;
    clock.start();
    const auto result = clipboard_->WaitPasteTaken(target);
    QVERIFY(!result);
    QVERIFY(!result.reason.empty());
    const auto limit =
        std::chrono::duration_cast<std::chrono::milliseconds>(skrivo::timeouts::PasteRequestWait)
            .count();
    QVERIFY(clock.elapsed() < (situation == "none" ? limit + 1000 : 1000));
}

void X11ClipboardTest::connectionTrouble_data() {
    QTest::addColumn<bool>("serverEnds"); // false: there never was a connection
    QTest::newRow("no display") << false;
    QTest::newRow("display ends") << true;
}

void X11ClipboardTest::connectionTrouble() {
    QFETCH(bool, serverEnds);
    PrivateDisplay display;
    std::unique_ptr<X11Clipboard> clipboard;
    if (serverEnds) {
        QVERIFY(display.Start());
        clipboard = std::make_unique<X11Clipboard>(display.Name().constData());
        QVERIFY(clipboard->Connected());
        QVERIFY(clipboard->SetText("kept"));
        display.Stop();
    } else {
        clipboard = std::make_unique<X11Clipboard>("unix:4711");
    }
    // Every call reports the trouble; none ends the process.
    QCOMPARE(clipboard->ReadText().status, TextStatus::Failed);
    QVERIFY(!clipboard->PlaceMarker());
    QVERIFY(!clipboard->MarkerPresent());
    QVERIFY(!clipboard->SetText("x"));
    QVERIFY(!clipboard->WaitForChange(std::chrono::milliseconds(10)));
    QVERIFY(!clipboard->WaitPasteTaken(0));
    clipboard->Serve();
    QVERIFY(!clipboard->Connected());
}

QTEST_GUILESS_MAIN(X11ClipboardTest)
#include "X11ClipboardTest.moc"
