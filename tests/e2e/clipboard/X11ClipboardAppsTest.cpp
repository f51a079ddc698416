// The X11 clipboard against the real programs: the test table program `sheet`, Gnumeric and
// LibreOffice Calc. A copy made there is detected and read the way the capture run waits for it;
// texts pasted there one after the other each land in their own cell; the marker that keeps all
// formats keeps such a copy whole. Keys go through the
// program's own key sender, which serves the clipboard while it waits, as in the program. Prints
// the measured times.

#include "ClientRun.h"
#include "Spreadsheet.h"
#include "exchange/Timeouts.h"
#include "platform/Timeouts.h"
#include "RealClipboard.h"
#include "x11/X11Keyboard.h"
#include "x11/X11Windows.h"
#include "runs/KeyString.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <memory>
#include <optional>
#include <set>

using namespace skrivo::e2e;
using skrivo::platform::ClipboardText;
using Keep = skrivo::exchange::CellClipboard::Keep;
using skrivo::platform::x11::X11Keyboard;
using skrivo::platform::x11::X11Windows;

Q_DECLARE_METATYPE(skrivo::e2e::SheetKind)

namespace {

// Longer than the steps of the clocks that programs write into a rendered format (2 s in the
// time of a zip member).
constexpr int RenderedTimeStepMs = 2100;

const CsvTable Cells{{"alpha", "", "grüße 東京", "two words"}};

// `bytes` with the modification times of a zip archive's members zeroed, so that two renderings
// of one document compare equal whatever the clock said; anything else comes back as it is.
// LibreOffice renders its embedded document afresh for every request, stamped with the time.
QByteArray WithoutZipTimes(QByteArray bytes) {
    auto u16 = [&bytes](qsizetype at) {
        return static_cast<quint16>(static_cast<quint8>(bytes[at]) |
                                    static_cast<quint8>(bytes[at + 1]) << 8);
    };
    auto u32 = [&](qsizetype at) { return static_cast<quint32>(u16(at) | u16(at + 2) << 16); };
    auto zero = [&bytes](qsizetype at, qsizetype count) {
        for (qsizetype i = 0; i < count; ++i) {
            bytes[at + i] = 0;
        }
    };
    constexpr qsizetype EndRecordSize = 22;
    if (!bytes.startsWith("PK\x03\x04") || bytes.size() < EndRecordSize) {
        return bytes;
    }
    const qsizetype end = bytes.lastIndexOf("PK\x05\x06");
    if (end < 0 || end + EndRecordSize > bytes.size()) {
        return bytes;
    }
    const int members = u16(end + 10);
    qsizetype entry = u32(end + 16);
    for (int i = 0; i < members; ++i) {
        constexpr qsizetype EntrySize = 46, LocalSize = 30;
        if (entry < 0 || entry + EntrySize > end || u32(entry) != 0x02014b50) {
            return bytes;
        }
        const qsizetype local = u32(entry + 42);
        if (local + LocalSize > bytes.size() || u32(local) != 0x04034b50) {
            return bytes;
        }
        zero(entry + 12, 4); // time and date in the central directory
        zero(local + 10, 4); // and in the member's own header
        entry += EntrySize + u16(entry + 28) + u16(entry + 30) + u16(entry + 32);
    }
    return bytes;
}

struct Copied {
    std::optional<QString> text; // without a trailing CR LF; nullopt: no copy came
    qint64 seenMs = -1;          // from the key to the marker's end
    qint64 readMs = 0;
    int copiesAgain = 0;
};

} // namespace

class X11ClipboardAppsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void copyDetectedAndRead_data();
    void copyDetectedAndRead();
    void pasteOneAfterAnother_data() { copyDetectedAndRead_data(); }
    void pasteOneAfterAnother();
    void markerKeepsCopyWhole_data() { copyDetectedAndRead_data(); }
    void markerKeepsCopyWhole();
    void largeCellFromSheet();

private:
    // Started once per program, on a copy of Cells, and brought to the front as a run does.
    Spreadsheet* SheetFor(SheetKind kind);
    // Keys written as a key string, as the runs send them.
    bool Keys(const char* keys, bool wait = true) {
        const auto strokes = skrivo::ParseKeyString(keys);
        return strokes && keyboard_->Send(*strokes, wait);
    }
    // The capture run's copy of the current cell: marker, Ctrl+C, wait for the marker to go.
    Copied CopyCell();

    QTemporaryDir files_;
    std::map<SheetKind, std::unique_ptr<Spreadsheet>> sheets_;
    std::unique_ptr<RealClipboard> clipboard_;
    std::unique_ptr<X11Keyboard> keyboard_;
    std::unique_ptr<X11Windows> windows_;
};

void X11ClipboardAppsTest::initTestCase() {
    clipboard_ = std::make_unique<RealClipboard>();
    QVERIFY(clipboard_->Connected());
    QVERIFY(clipboard_->AttachToEventLoop());
    keyboard_ = std::make_unique<X11Keyboard>();
    QVERIFY(keyboard_->Connected());
    keyboard_->SetServeHook([this] { clipboard_->Serve(); });
    windows_ = std::make_unique<X11Windows>();
    QVERIFY(windows_->Connected());
    windows_->SetServeHook([this] { clipboard_->Serve(); });
}

void X11ClipboardAppsTest::cleanupTestCase() {
    sheets_.clear();
    windows_.reset();
    keyboard_.reset();
    clipboard_.reset();
}

Spreadsheet* X11ClipboardAppsTest::SheetFor(SheetKind kind) {
    auto& sheet = sheets_[kind];
    if (!sheet) {
        const QString csv = files_.filePath(KindName(kind).replace(' ', '_') + ".csv");
        QString error;
        if (!skrivo::fixtures::WriteCsvFile(csv, Cells) ||
            !(sheet = Spreadsheet::Start(kind, csv, &error))) {
            qWarning("%s", qPrintable(error));
            return nullptr;
        }
    }
    return windows_->BringToFront(sheet->Window()) ? sheet.get() : nullptr;
}

Copied X11ClipboardAppsTest::CopyCell() {
    Copied copied;
    auto requestCopy = [this] {
        return clipboard_->PlaceMarker(Keep::TextOnly) &&
               clipboard_->MarkerPresent() && Keys("^{c}", false);
    };
    QElapsedTimer clock;
    clock.start();
    if (!requestCopy()) {
        return copied;
    }
    // As the capture run does: LibreOffice now and then drops a copy and then offers no text, so a
    // copy that brings none is made again.
    int textlessPasses = 0;
    for (int pass = 0; pass < skrivo::timeouts::CopyWaitPasses; ++pass) {
        clipboard_->Serve();
        if (!clipboard_->MarkerPresent()) {
            if (copied.seenMs < 0) {
                copied.seenMs = clock.elapsed();
            }
            QElapsedTimer read;
            read.start();
            const ClipboardText text = clipboard_->ReadText();
            copied.readMs = read.elapsed();
            if (text.status == ClipboardText::Status::Text) {
                copied.text = QString::fromStdString(text.text);
                if (copied.text->endsWith("\r\n")) {
                    copied.text->chop(2);
                }
                break;
            }
            if (++textlessPasses >= skrivo::timeouts::CopyRetryPasses &&
                copied.copiesAgain < skrivo::timeouts::CopyRetries) {
                ++copied.copiesAgain;
                textlessPasses = 0;
                if (!requestCopy()) {
                    return copied;
                }
            }
        }
        clipboard_->WaitForChange(skrivo::timeouts::CopyWaitPassWait);
    }
    return copied;
}

void X11ClipboardAppsTest::copyDetectedAndRead_data() {
    QTest::addColumn<SheetKind>("kind");
    QTest::newRow("sheet") << SheetKind::Sheet;
    QTest::newRow("Gnumeric") << SheetKind::Gnumeric;
    QTest::newRow("LibreOffice Calc") << SheetKind::Calc;
}

void X11ClipboardAppsTest::copyDetectedAndRead() {
    QFETCH(SheetKind, kind);
    QVERIFY(SheetFor(kind));
    QVERIFY(Keys("^{HOME}"));
    // Along the row and back to the first cell: every Ctrl+C is a new copy, even of the same cell.
    const std::pair<const char*, int> steps[] = {
        {"", 0}, {"{TAB}", 1}, {"{TAB}", 2}, {"{TAB}", 3}, {"+{TAB 3}", 0}};
    for (const auto& [move, column] : steps) {
        QVERIFY(Keys(move));
        const Copied copied = CopyCell();
        QVERIFY2(copied.text,
                 copied.seenMs < 0 ? "no copy seen" : "a copy was seen, but no text came");
        QCOMPARE(*copied.text, Cells[0][column]);
        qInfo("%s, cell %d: copy seen %lld ms after the key, read in %lld ms%s",
              qPrintable(KindName(kind)), column, copied.seenMs, copied.readMs,
              copied.copiesAgain > 0 ? " (copied again: the first copy brought no text)" : "");
    }
}

void X11ClipboardAppsTest::pasteOneAfterAnother() {
    QFETCH(SheetKind, kind);
    Spreadsheet* sheet = SheetFor(kind);
    QVERIFY(sheet);
    // Distinct texts that no program takes for numbers. LibreOffice fetches the text twice and
    // keeps the second answer: a clipboard changed too early puts the next cell's text here.
    const QStringList texts{"first", "second", "third", "fourth", "fifth"};
    QVERIFY(Keys("^{HOME}{DOWN 3}"));
    QString durations;
    for (const QString& text : texts) {
        QVERIFY(clipboard_->SetText(text.toStdString()));
        QElapsedTimer clock;
        clock.start();
        // Keys without the key sender's wait: the hand-over alone must hold the text long enough.
        QVERIFY(Keys("^{v}", false));
        const auto taken = clipboard_->WaitPasteTaken(sheet->Window());
        QVERIFY2(taken, skrivo::platform::KindName(taken.kind).data());
        durations += QString(" %1").arg(clock.elapsed());
        QVERIFY(Keys("{TAB}", false));
    }
    qInfo("%s: paste hand-over took (ms)%s", qPrintable(KindName(kind)), qPrintable(durations));

    QVERIFY(Keys("^{HOME}{DOWN 3}"));
    for (const QString& text : texts) {
        QCOMPARE(CopyCell().text.value_or("<no copy>"), text);
        QVERIFY(Keys("{TAB}"));
    }
}

// As at the end of a capture run: the source's copy of a cell, in every format it offers beyond
// text, comes back from us as the program gives it, within the time bound.
void X11ClipboardAppsTest::markerKeepsCopyWhole() {
    QFETCH(SheetKind, kind);
    QVERIFY(SheetFor(kind));
    QVERIFY(Keys("^{HOME}{TAB 2}"));
    // Every format on the clipboard but the text and the meta targets, as xclip reads it.
    auto formats = [] {
        // A PIXMAP is the id of the owner's own pixmap, gone with the owner.
        static const std::set<QByteArray> notKept{"TARGETS",
                                                  "TIMESTAMP",
                                                  "MULTIPLE",
                                                  "SAVE_TARGETS",
                                                  "DELETE",
                                                  "TarnData",
                                                  "PIXMAP",
                                                  "UTF8_STRING",
                                                  "STRING",
                                                  "TEXT",
                                                  "text/plain;charset=utf-8"};
        std::map<QByteArray, QByteArray> read;
        for (const QByteArray& format : XclipOut("TARGETS").output.split('\n')) {
            if (!format.isEmpty() && notKept.count(format) == 0) {
                const ClientRun run = XclipOut(QString::fromLatin1(format));
                read[format] = run.exitCode == 0 ? WithoutZipTimes(run.output) : "<refused>";
            }
        }
        return read;
    };

    // A fresh copy, as the capture run's last one: the program renders what it is asked for.
    QCOMPARE(CopyCell().text.value_or("<no copy>"), Cells[0][2]);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(clipboard_->PlaceMarker(Keep::AllFormats));
    const qint64 took = clock.elapsed();

    // Copied again, what the program gives is compared with what we give after the marker. Some
    // formats are rendered afresh for every request with the time in them. In a zip (LibreOffice's
    // embedded document) the times are left out of the comparison, so it holds whatever the clock
    // said at each rendering. Others (Gnumeric's Biff8) carry it inside: read twice, further apart
    // than their clocks' steps, they differ, and of those only that they are kept at all can be
    // checked. Every other format must come back byte for byte.
    QCOMPARE(CopyCell().text.value_or("<no copy>"), Cells[0][2]);
    const std::map<QByteArray, QByteArray> given = formats();
    QTest::qWait(RenderedTimeStepMs);
    const std::map<QByteArray, QByteArray> givenAgain = formats();
    QVERIFY(clipboard_->PlaceMarker(Keep::AllFormats));
    QVERIFY(clipboard_->MarkerPresent());
    QCOMPARE(QString::fromUtf8(XclipOut("UTF8_STRING").output), Cells[0][2]);
    const std::map<QByteArray, QByteArray> kept = formats();
    QStringList differing;
    for (const auto& [format, bytes] : given) {
        const auto it = kept.find(format);
        const auto again = givenAgain.find(format);
        const bool renderedAfresh = again == givenAgain.end() || again->second != bytes;
        if (it == kept.end() || it->second == "<refused>" ||
            (!renderedAfresh && it->second != bytes)) {
            differing << QString::fromLatin1(format);
        }
    }
    qInfo("%s: the marker kept %d formats beside the text in %lld ms; not as given: %s",
          qPrintable(KindName(kind)), static_cast<int>(kept.size()), took,
          qPrintable(differing.join(", ")));
    QVERIFY(!given.empty());
    QCOMPARE(kept.size(), given.size());
    QVERIFY2(differing.isEmpty(), qPrintable(differing.join(", ")));
    QVERIFY(took <
            std::chrono::milliseconds(skrivo::timeouts::ClipboardKeepFormatsWait).count() + 1000);
}

// Several MiB come in INCR chunks from Qt's own clipboard code; the real spreadsheets cap a cell
// far below that.
void X11ClipboardAppsTest::largeCellFromSheet() {
    const QString large = QString(4 << 20, u'x') + QStringLiteral("é");
    const QString csv = files_.filePath("large.csv");
    QVERIFY(skrivo::fixtures::WriteCsvFile(csv, {{large}}));
    QString error;
    auto sheet = Spreadsheet::Start(SheetKind::Sheet, csv, &error);
    QVERIFY2(sheet, qPrintable(error));
    const Copied copied = CopyCell();
    QVERIFY(copied.text == large);
    qInfo("sheet, %lld bytes: copy seen %lld ms after the key, read in %lld ms",
          static_cast<long long>(large.toUtf8().size()), copied.seenMs, copied.readMs);
}

QTEST_GUILESS_MAIN(X11ClipboardAppsTest)
#include "X11ClipboardAppsTest.moc"
