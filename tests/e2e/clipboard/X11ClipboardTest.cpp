// The X11 clipboard against other X clients: xclip (an independent implementation of both sides
// of the selection protocol) and clip-peer (owners and paste targets that behave like the real
// spreadsheets). Runs on the display it is given, or on a private Xvfb of its own without one.

#include "RealClipboard.h"

#include "ClientRun.h"
#include "exchange/Timeouts.h"
#include "platform/Timeouts.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <vector>

// Xlib after Qt: its macros would break Qt's headers.
#include <X11/Xlib.h>
// Xlib's `#define Status int` would hide ClipboardText::Status.
#undef Status

using skrivo::WindowId;
using skrivo::platform::ClipboardText;
using TextStatus = ClipboardText::Status;
using Keep = skrivo::exchange::CellClipboard::Keep;

Q_DECLARE_METATYPE(TextStatus)
Q_DECLARE_METATYPE(Keep)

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

// `size` bytes of every value, NUL included, in no simple pattern.
QByteArray Binary(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 2463534242u;
    for (char& b : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<char>(state);
    }
    return bytes;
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
    void markerKeepsFormats_data();
    void markerKeepsFormats();
    void keptFormatsSizeBound_data();
    void keptFormatsSizeBound();
    void keptFormatsTimeBound();
    void markerLeavesWhatItCannotKeep();
    void setTextServed_data();
    void setTextServed();
    void pasteHandOver();
    void pasteAfterAnotherOwner_data();
    void pasteAfterAnotherOwner();
    void pasteHandOverFails_data();
    void setTextAfterUnlistedKeptFormats();
    void pasteHandOverFails();
    void connectionTrouble_data();
    void connectionTrouble();

private:
    // Starts a client that takes the CLIPBOARD and waits until it has.
    void StartOwner(const QString& program, const QStringList& arguments);
    QString WriteFile(const QByteArray& bytes);
    // What clip-peer gets for `target`: the item size in bits, a line break, the items.
    ClientRun PeerGet(const QString& target) { return RunClient(peer_, {"get", target}); }
    Window Owner() { return XGetSelectionOwner(observer_, XInternAtom(observer_, "CLIPBOARD", 0)); }

    PrivateDisplay ownDisplay_;
    Display* observer_ = nullptr;
    QString peer_;
    QTemporaryDir files_;
    int fileCount_ = 0;
    std::unique_ptr<RealClipboard> clipboard_;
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
    clipboard_ = std::make_unique<RealClipboard>();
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

    QVERIFY(clipboard_->PlaceMarker(Keep::TextOnly));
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
    QVERIFY(clipboard_->PlaceMarker(Keep::TextOnly));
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
    // Every read is bounded in bytes and in time, however the owner hands out its answer.
    QTest::newRow("an answer in chunks without end")
        << QStringList{"clip-peer", "endless", "0"} << QByteArray() << TextStatus::NoText
        << QByteArray();
    QTest::newRow("an answer that drips, a chunk every 1.5 s")
        << QStringList{"clip-peer", "endless", "1500"} << QByteArray() << TextStatus::NoText
        << QByteArray();
    // Only a text type is text.
    QTest::newRow("an image given for the text")
        << QStringList{"clip-peer", "mistyped", "image/png", "@"} << QByteArray("\x89PNG")
        << TextStatus::NoText << QByteArray();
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

void X11ClipboardTest::markerKeepsFormats_data() {
    QTest::addColumn<Keep>("keep");
    QTest::newRow("all formats") << Keep::AllFormats;
    QTest::newRow("text only") << Keep::TextOnly;
}

// Another program's clipboard in several formats, one of them large enough to travel in INCR
// chunks both ways, and items of 32 bits.
void X11ClipboardTest::markerKeepsFormats() {
    QFETCH(Keep, keep);
    const QByteArray text("plain text");
    const QByteArray html("<b>bold</b>");
    const QByteArray image = Binary(3 * 1024 * 1024);
    const QByteArray items = QByteArray::fromHex("01000000ffffff7fffffffff00000080");
    StartOwner(peer_,
               {"offer", "UTF8_STRING=" + WriteFile(text), "text/html=" + WriteFile(html),
                "MULTIPLE=" + WriteFile("x"), "image/png=" + WriteFile(image),
                "SAVE_TARGETS=" + WriteFile("x"), "application/x-numbers:32=" + WriteFile(items)});
    QElapsedTimer clock;
    clock.start();
    QVERIFY(clipboard_->PlaceMarker(keep));
    qInfo("marker placed in %lld ms", clock.elapsed());
    QVERIFY(clipboard_->MarkerPresent());

    const ClientRun targets = XclipOut("TARGETS");
    QVERIFY(targets.output.contains("TarnData"));
    QCOMPARE(XclipOut("UTF8_STRING").output, text);
    const bool all = keep == Keep::AllFormats;
    for (const char* format : {"text/html", "image/png", "application/x-numbers"}) {
        QVERIFY2(targets.output.contains(format) == all, format);
    }
    // The meta targets are ours to answer, never copies of the old owner's.
    QVERIFY(!targets.output.contains("MULTIPLE"));
    QVERIFY(!targets.output.contains("SAVE_TARGETS"));
    if (!all) {
        QVERIFY(XclipOut("text/html").exitCode != 0);
        return;
    }
    QCOMPARE(XclipOut("text/html").output, html);
    const ClientRun png = XclipOut("image/png");
    QVERIFY(png.finished);
    QVERIFY(png.output == image);
    QCOMPARE(PeerGet("application/x-numbers").output, "32\n" + items);
}

void X11ClipboardTest::keptFormatsSizeBound_data() {
    QTest::addColumn<int>("limit");
    QTest::addColumn<QList<int>>("sizes"); // of text/html, image/png, application/pdf, in order
    QTest::addColumn<QList<bool>>("kept");
    const int KiB = 1024;
    // clip-peer sends anything above 64 KiB in INCR chunks and announces the size first. The
    // transfer left unfinished must not mix with the next one, itself in chunks.
    QTest::newRow("announced larger than the limit")
        << 1024 * KiB << QList<int>{KiB, 2048 * KiB, 200 * KiB} << QList<bool>{true, false, true};
    QTest::newRow("one piece larger than the limit")
        << 16 * KiB << QList<int>{KiB, 40 * KiB, KiB} << QList<bool>{true, false, true};
    QTest::newRow("larger than what the others left")
        << 1024 * KiB << QList<int>{600 * KiB, 600 * KiB, KiB} << QList<bool>{true, false, true};
    QTest::newRow("all fit") << 1024 * KiB << QList<int>{KiB, 900 * KiB, KiB}
                             << QList<bool>{true, true, true};
}

void X11ClipboardTest::keptFormatsSizeBound() {
    QFETCH(int, limit);
    QFETCH(QList<int>, sizes);
    QFETCH(QList<bool>, kept);
    clipboard_ = std::make_unique<RealClipboard>(nullptr, static_cast<std::size_t>(limit));
    QVERIFY(clipboard_->AttachToEventLoop());
    const QStringList formats{"text/html", "image/png", "application/pdf"};
    QList<QByteArray> contents;
    QStringList offer{"offer"};
    for (int i = 0; i < formats.size(); ++i) {
        contents << Binary(sizes[i]);
        offer << formats[i] + "=" + WriteFile(contents.back());
    }
    StartOwner(peer_, offer);
    QVERIFY(clipboard_->PlaceMarker(Keep::AllFormats));

    const ClientRun targets = XclipOut("TARGETS");
    QVERIFY(targets.output.contains("TarnData"));
    for (int i = 0; i < formats.size(); ++i) {
        const ClientRun run = XclipOut(formats[i]);
        QVERIFY2(targets.output.contains(formats[i].toLatin1()) == kept[i], qPrintable(formats[i]));
        QVERIFY2((run.exitCode == 0) == kept[i], qPrintable(formats[i]));
        if (kept[i]) {
            QVERIFY2(run.output == contents[i], qPrintable(formats[i]));
        }
    }
}

// An owner that never answers one of its formats costs the marker the time bound, no more; what
// came before is kept.
void X11ClipboardTest::keptFormatsTimeBound() {
    StartOwner(peer_, {"offer", "UTF8_STRING=" + WriteFile("text"),
                       "text/html=" + WriteFile("<i>html</i>"), "image/png="});
    QElapsedTimer clock;
    clock.start();
    QVERIFY(clipboard_->PlaceMarker(Keep::AllFormats));
    const qint64 took = clock.elapsed();
    const auto bound = std::chrono::duration_cast<std::chrono::milliseconds>(
                           skrivo::timeouts::ClipboardKeepFormatsWait)
                           .count();
    QVERIFY2(took >= bound && took < bound + 1000, qPrintable(QString::number(took)));
    QVERIFY(clipboard_->MarkerPresent());
    QCOMPARE(XclipOut("UTF8_STRING").output, QByteArray("text"));
    QCOMPARE(XclipOut("text/html").output, QByteArray("<i>html</i>"));
    QVERIFY(!XclipOut("TARGETS").output.contains("image/png"));
}

// A text larger than the bound: the marker meant to keep the user's clipboard leaves it with its
// owner rather than destroy it; the marker before a capture's copy takes it, as the copy would.
void X11ClipboardTest::markerLeavesWhatItCannotKeep() {
    const QByteArray text(2 << 20, 'x');
    StartOwner(peer_, {"offer", "UTF8_STRING=" + WriteFile(text)});
    RealClipboard bounded(nullptr, 1 << 20);
    QVERIFY(bounded.Connected());
    const skrivo::platform::Result kept = bounded.PlaceMarker(Keep::AllFormats);
    QVERIFY(!kept);
    QCOMPARE(kept.kind, skrivo::platform::FailureKind::ClipboardNotKeepable);
    QVERIFY(!bounded.MarkerPresent());
    QVERIFY(XclipOut("UTF8_STRING").output == text);
    QVERIFY(bounded.PlaceMarker(Keep::TextOnly));
    QVERIFY(bounded.MarkerPresent());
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

void X11ClipboardTest::pasteAfterAnotherOwner_data() {
    QTest::addColumn<bool>("marker"); // the formats were on offer beside our marker
    QTest::newRow("another program's image") << false;
    QTest::newRow("formats kept beside the marker") << true;
}

// A target that still works from the formats offered before our text asks for one of those at
// Ctrl+V (LibreOffice asks for the one it likes best); it must find our text instead.
void X11ClipboardTest::pasteAfterAnotherOwner() {
    QFETCH(bool, marker);
    if (marker) {
        StartOwner(peer_, {"offer", "UTF8_STRING=" + WriteFile("old"),
                           "text/html=" + WriteFile("<p>old</p>")});
        QVERIFY(clipboard_->PlaceMarker(Keep::AllFormats));
        // Long enough ago that no list of formats from before the marker is left anywhere.
        QTest::qWait(static_cast<int>(skrivo::timeouts::TargetFormatListAge.count()) + 200);
    } else {
        StartOwner(peer_, {"own", "image/png", WriteFile("\x89PNG")});
    }
    QProcess target;
    target.start(peer_, {"paste-cached", "text/html"});
    // It asks for the list of formats at once; when we own the clipboard, the event loop answers.
    QVERIFY(QTest::qWaitFor([&target] { return target.canReadLine(); }, 10000));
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

// Formats kept beside the marker that no program has listed cannot mislead a paste: the text
// goes on the clipboard without the wait for old lists.
void X11ClipboardTest::setTextAfterUnlistedKeptFormats() {
    StartOwner(peer_, {"offer", "UTF8_STRING=" + WriteFile("old"),
                       "text/html=" + WriteFile("<p>old</p>")});
    QVERIFY(clipboard_->PlaceMarker(Keep::AllFormats));
    QTest::qWait(static_cast<int>(skrivo::timeouts::TargetFormatListAge.count()) + 200);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(clipboard_->SetText("first"));
    QVERIFY2(clock.elapsed() < skrivo::timeouts::TargetFormatListAge.count() / 2,
             qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(XclipOut("UTF8_STRING").output, QByteArray("first"));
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
    using skrivo::platform::FailureKind;
    QCOMPARE(result.kind, situation == "none"   ? FailureKind::TextNotTaken
                          : situation == "copy" ? FailureKind::ClipboardTaken
                                                : FailureKind::WindowGone);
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
    std::unique_ptr<RealClipboard> clipboard;
    if (serverEnds) {
        QVERIFY(display.Start());
        clipboard = std::make_unique<RealClipboard>(display.Name().constData());
        QVERIFY(clipboard->Connected());
        QVERIFY(clipboard->SetText("kept"));
        display.Stop();
    } else {
        clipboard = std::make_unique<RealClipboard>("unix:4711");
    }
    // Every call reports the trouble; none ends the process.
    QCOMPARE(clipboard->ReadText().status, TextStatus::Failed);
    QVERIFY(!clipboard->PlaceMarker(Keep::AllFormats));
    QVERIFY(!clipboard->MarkerPresent());
    QVERIFY(!clipboard->SetText("x"));
    QVERIFY(!clipboard->WaitForChange(std::chrono::milliseconds(10)));
    QVERIFY(!clipboard->WaitPasteTaken(0));
    clipboard->Serve();
    QVERIFY(!clipboard->Connected());
}

QTEST_GUILESS_MAIN(X11ClipboardTest)
#include "X11ClipboardTest.moc"
