// The real program on a private display, started over a clipboard that another program holds:
// whatever it then owns is served at once while it sits idle, with its task editor open or with a
// message box open; another program's paste gets the text; and what was on the clipboard before it
// started, an image or HTML, can still be read byte for byte.

#include "Input.h"
#include "Program.h"
#include "SkrivoProgram.h"
#include "Spreadsheet.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

using namespace skrivo::e2e;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(skrivo::e2e::SheetKind)

namespace {

constexpr auto OwnerLimit = 10s;
// A read of what the program owns is answered at once: xclip starts, asks and ends in this.
constexpr qint64 ServedMs = 100;
// Long enough to tell a slow answer from one that never comes (a paste then waits 10 s or more).
constexpr auto ReadLimit = 2s;
constexpr int Reads = 5;

} // namespace

class ProgramClipboardE2ETest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    int started_ = 0;
    std::unique_ptr<Program> owner_;
    std::unique_ptr<SkrivoProgram> skrivo_;

    QString WriteFile(const QByteArray& bytes) {
        const QString path = dir_.filePath(QStringLiteral("file%1").arg(++started_));
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? path
                                                                                    : QString();
    }

    // xclip owns the CLIPBOARD with `bytes` as `target` until another program takes it.
    bool OfferWithXclip(const QString& target, const QByteArray& bytes) {
        const int seen = Observer().ClipboardChanges();
        owner_ = std::make_unique<Program>();
        return owner_->Start("xclip", {"-selection", "clipboard", "-quiet", "-t", target, "-i",
                                       WriteFile(bytes)}) &&
               Observer().WaitForClipboardChange(seen, OwnerLimit);
    }

    // Skrivo on a data folder of its own, on its main window when it has a task, else on its task
    // editor; returns once it shows that window and owns the clipboard.
    WindowId StartSkrivo(bool withTask) {
        skrivo_ = std::make_unique<SkrivoProgram>(
            dir_.filePath(QStringLiteral("data%1").arg(++started_)));
        if (withTask && !skrivo_->WriteTask("clip.tsk\r\n16\r\n1:1\r\n")) {
            return 0;
        }
        const int seen = Observer().ClipboardChanges();
        if (!skrivo_->Start()) {
            return 0;
        }
        const WindowId window = skrivo_->WaitForWindow(withTask ? MainTitle : NewTaskEditorTitle);
        return window != 0 && Observer().WaitForClipboardChange(seen, OwnerLimit) ? window : 0;
    }

    // True when the clipboard's owner answers at once and offers the marker: it is Skrivo.
    static bool SkrivoOwnsAndAnswers() {
        return ReadClipboard(ReadLimit, "TARGETS").value_or("").contains("TarnData");
    }

private slots:
    void cleanup() {
        if (QTest::currentTestFailed() && skrivo_) {
            qInfo().noquote() << "Skrivo's output:\n" + skrivo_->Output();
        }
        skrivo_.reset();
        owner_.reset();
    }

    void servedAtOnce_data() {
        QTest::addColumn<bool>("withTask");
        QTest::addColumn<bool>("messageBox");
        QTest::newRow("main window") << true << false;
        QTest::newRow("task editor") << false << false;
        QTest::newRow("message box over the task editor") << false << true;
    }
    void servedAtOnce() {
        QFETCH(bool, withTask);
        QFETCH(bool, messageBox);
        QVERIFY(Observer().Connected());
        QVERIFY(OfferWithXclip("UTF8_STRING", "hello"));
        const WindowId window = StartSkrivo(withTask);
        QVERIFY(window != 0);
        if (messageBox) {
            // Closing an empty task shows its first problem in a modal box.
            QVERIFY(Observer().Activate(window, FocusLimit));
            QVERIFY(PressKeys({"alt+F4"}));
            QVERIFY(Observer().WaitForWindow(BoxTitle, StartLimit) != 0);
        }
        QVERIFY(SkrivoOwnsAndAnswers());

        QList<qint64> times;
        for (int read = 0; read < Reads; ++read) {
            QElapsedTimer clock;
            clock.start();
            const auto text = ReadClipboard(ReadLimit);
            times << clock.elapsed();
            QCOMPARE(text.value_or("<no answer>"), QByteArray("hello"));
        }
        std::sort(times.begin(), times.end());
        QString figures;
        for (qint64 ms : times) {
            figures += QStringLiteral(" %1").arg(ms);
        }
        qInfo("xclip -o answered in (ms)%s", qPrintable(figures));
        // The median: starting xclip itself now and then takes longer on a busy machine.
        QVERIFY2(times[Reads / 2] < ServedMs, qPrintable(figures));
    }

    void pastedIntoAnotherProgram_data() {
        QTest::addColumn<SheetKind>("kind");
        QTest::newRow("sheet") << SheetKind::Sheet;
        QTest::newRow("Gnumeric") << SheetKind::Gnumeric;
    }
    void pastedIntoAnotherProgram() {
        QFETCH(SheetKind, kind);
        QVERIFY(Observer().Connected());
        QString error;
        const QString csv = dir_.filePath(QStringLiteral("paste%1.csv").arg(++started_));
        QVERIFY(skrivo::fixtures::WriteCsvFile(csv, {{"", "right"}, {"below", ""}}));
        auto sheet = Spreadsheet::Start(kind, csv, &error);
        QVERIFY2(sheet, qPrintable(error));
        QVERIFY(OfferWithXclip("UTF8_STRING", "pasted text"));
        QVERIFY(StartSkrivo(true) != 0);
        QVERIFY(SkrivoOwnsAndAnswers());

        QVERIFY(sheet->Activate());
        QVERIFY(sheet->GoToCell(0, 0));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(PressKeys({"ctrl+v"}));
        QVERIFY(sheet->Sync());
        qInfo("%s pasted in %lld ms", qPrintable(KindName(kind)), clock.elapsed());
        const auto cells = sheet->ReadRange(0, 0, 2, 2, &error);
        QVERIFY2(cells, qPrintable(error));
        QCOMPARE(*cells, (CsvTable{{"pasted text", "right"}, {"below", ""}}));
    }

    void otherFormatsKept_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("bytes");
        // The start of a PNG file, its NUL bytes included.
        const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200000001"
                                                   "000000010802000000907753de");
        QTest::newRow("an image") << "image/png" << png;
        QTest::newRow("HTML") << "text/html" << QByteArray("<p>grüße <b>東京</b></p>");
        // Several MiB travel in INCR chunks, from xclip to Skrivo and back.
        QByteArray large;
        for (int i = 0; large.size() < 5 * 1024 * 1024; ++i) {
            large += png + QByteArray::number(i);
        }
        QTest::newRow("a large image") << "image/png" << large;
    }
    void otherFormatsKept() {
        QFETCH(QString, target);
        QFETCH(QByteArray, bytes);
        QVERIFY(Observer().Connected());
        QVERIFY(OfferWithXclip(target, bytes));
        QVERIFY(StartSkrivo(true) != 0);
        QVERIFY(SkrivoOwnsAndAnswers());
        const auto served = ReadClipboard(10s, target);
        QVERIFY(served);
        QVERIFY(*served == bytes);
    }
};

QTEST_GUILESS_MAIN(ProgramClipboardE2ETest)
#include "ProgramClipboardE2ETest.moc"
