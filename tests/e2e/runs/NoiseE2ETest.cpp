// The real program against `sheet` while the desktop does what ordinary desktops do: a clipboard
// manager reads every copy (CopyQ, parcellite), a program takes the clipboard back from whoever
// takes it (30 ms later, or at once), the user clicks into another window during a capture. A
// record holds exactly what its row showed and a target cell gets exactly its field, or the run
// stops and says so; no run ever stores or pastes another program's text.

#include "Input.h"
#include "Program.h"
#include "SkrivoProgram.h"
#include "Spreadsheet.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace skrivo::e2e;
using namespace std::chrono_literals;

namespace {

constexpr int FieldLength = 16;
const QByteArray TaskText = "noise.tsk\r\n16\r\n1:1\r\n3:2\r\n4:3\r\n";
// The text a program that takes the clipboard offers: it must never reach a record or a cell.
const QString Noise = QStringLiteral("NOISE");
constexpr auto RunLimit = 120s;
constexpr auto BoxLimit = 5s;
// How long a run window must stay gone to count as gone.
constexpr auto GoneSettle = 500ms;
// The clipboard managers need a moment to start watching the clipboard.
constexpr auto ManagerStart = 3s;
// Five clicks into another window, this far apart, while a capture runs.
constexpr int Clicks = 5;
constexpr unsigned long ClickGapMs = 350;

constexpr int SheetLeft = 1100;
constexpr int SourceTop = 0;
constexpr int TargetTop = 500;

// Row n: "an", a column the task skips, "cn" and "dn".
CsvTable NumberedRows(int rows) {
    CsvTable table;
    for (int row = 1; row <= rows; ++row) {
        const QString r = QString::number(row);
        table.append({"a" + r, "gap", "c" + r, "d" + r});
    }
    return table;
}

QByteArray Field(const QByteArray& utf8) {
    return utf8.leftJustified(FieldLength, ' ');
}

QByteArray NumberedRecord(qsizetype n) {
    const QByteArray r = QByteArray::number(n);
    return Field("a" + r) + Field("c" + r) + Field("d" + r);
}

enum class Noisemaker { None, Retake30ms, RetakeAtOnce, CopyQ, Parcellite, ClickElsewhere };

} // namespace

Q_DECLARE_METATYPE(Noisemaker)

class NoiseE2ETest : public QObject {
    Q_OBJECT

    QTemporaryDir data_;
    QTemporaryDir files_;
    std::unique_ptr<SkrivoProgram> skrivo_;
    std::unique_ptr<Spreadsheet> source_;
    std::unique_ptr<Spreadsheet> target_;
    std::unique_ptr<Spreadsheet> other_;
    Program noise_;
    WindowId main_ = 0;
    QString log_;

    QByteArray Store() const { return ReadAll(skrivo_->StorePath()); }

    // Starts what makes the noise; false when it could not be started.
    bool StartNoise(Noisemaker noise) {
        auto env = QProcessEnvironment::systemEnvironment();
        // The managers keep their settings and history in a home of their own.
        env.insert("HOME", files_.filePath("home"));
        env.insert("XDG_CONFIG_HOME", files_.filePath("home/.config"));
        env.insert("XDG_DATA_HOME", files_.filePath("home/.local/share"));
        env.remove("QT_QPA_PLATFORM");
        switch (noise) {
        case Noisemaker::None:
        case Noisemaker::ClickElsewhere:
            return true;
        case Noisemaker::Retake30ms:
        case Noisemaker::RetakeAtOnce:
            return noise_.Start(CLIP_PEER,
                                {"retake", noise == Noisemaker::Retake30ms ? "30" : "0", Noise},
                                env);
        case Noisemaker::CopyQ:
            if (!noise_.Start("copyq", {}, env)) {
                return false;
            }
            QThread::msleep(static_cast<unsigned long>(std::chrono::milliseconds(ManagerStart).count()));
            return noise_.Running();
        case Noisemaker::Parcellite:
            if (!noise_.Start("parcellite", {"-n"}, env)) {
                return false;
            }
            QThread::msleep(static_cast<unsigned long>(std::chrono::milliseconds(ManagerStart).count()));
            return noise_.Running();
        }
        return false;
    }

    // Waits for the end of a run, whose window is titled `title`: true when the run stopped with a
    // box of ours, which is then closed with Return (the run window goes only once it is closed).
    bool WaitForRunEnd(const QString& title) {
        WindowId box = 0;
        // The box need not have the keyboard: the user's clicks may have gone elsewhere. (Skrivo's
        // hidden clipboard window has that title too, but it is never shown.)
        const auto boxShown = [&box] {
            box = Observer().FindWindow(BoxTitle);
            return box != 0 && Observer().IsShown(box);
        };
        // The run window is gone for good only when it stays gone: a window the window manager is
        // taking on again can be missing from the tree for a moment.
        bool stopped = false;
        const auto deadline = std::chrono::steady_clock::now() + RunLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            Observer().WaitUntil(
                [&] {
                    stopped = boxShown();
                    return stopped || Observer().FindWindow(title) == 0;
                },
                RunLimit);
            const bool back = !stopped && Observer().WaitUntil(
                                              [&] {
                                                  stopped = boxShown();
                                                  return stopped ||
                                                         Observer().FindWindow(title) != 0;
                                              },
                                              GoneSettle);
            if (!back || stopped) {
                break;
            }
        }
        // Return closes the box once it has the keyboard; the window manager may hand it over late.
        for (int attempt = 0; stopped && attempt < 3 && Observer().Exists(box); ++attempt) {
            Observer().Activate(box, FocusLimit);
            PressKeys({"Return"});
            Observer().WaitUntil([box] { return !Observer().Exists(box); }, BoxLimit);
        }
        return stopped;
    }

    QString Diagnostics() const {
        return "Skrivo's log:\n" + QString::fromUtf8(ReadAll(log_).right(6000)) +
               "\nthe noise's output:\n" + noise_.Output();
    }

private slots:
    void initTestCase() {
        QVERIFY(Observer().Connected());
        QVERIFY(data_.isValid() && files_.isValid());
    }

    void cleanup() {
        if (QTest::currentTestFailed()) {
            qInfo().noquote() << Diagnostics();
        }
        skrivo_.reset();
        noise_.Stop();
        source_.reset();
        target_.reset();
        other_.reset();
    }

    void noiseNeverReachesTheRecords_data() {
        QTest::addColumn<Noisemaker>("noise");
        QTest::addColumn<int>("rows");
        // Whether the runs must come through whole: a program that takes every copy at once can
        // only be told apart, not got round.
        QTest::addColumn<bool>("whole");
        QTest::newRow("quiet desktop") << Noisemaker::None << 20 << true;
        QTest::newRow("a program takes the clipboard 30 ms after each change")
            << Noisemaker::Retake30ms << 20 << false;
        QTest::newRow("a program takes the clipboard at once") << Noisemaker::RetakeAtOnce << 20
                                                               << false;
        QTest::newRow("CopyQ") << Noisemaker::CopyQ << 20 << true;
        QTest::newRow("parcellite") << Noisemaker::Parcellite << 20 << true;
        QTest::newRow("clicks into another window") << Noisemaker::ClickElsewhere << 150 << false;
    }

    void noiseNeverReachesTheRecords() {
        QFETCH(Noisemaker, noise);
        QFETCH(int, rows);
        QFETCH(bool, whole);
        QString error;
        source_ = Spreadsheet::Start(SheetKind::Sheet,
                                     WriteCsvFixture(files_, "source.csv", NumberedRows(rows)),
                                     &error);
        QVERIFY2(source_, qPrintable(error));
        QVERIFY(MoveWindow(source_->Window(), SheetLeft, SourceTop));
        target_ = Spreadsheet::Start(SheetKind::Sheet,
                                     WriteCsvFixture(files_, "target.csv", {{"keep"}}), &error);
        QVERIFY2(target_, qPrintable(error));
        QVERIFY(MoveWindow(target_->Window(), SheetLeft, TargetTop));
        if (noise == Noisemaker::ClickElsewhere) {
            other_ = Spreadsheet::Start(SheetKind::Sheet,
                                        WriteCsvFixture(files_, "other.csv", {{"other"}}), &error);
            QVERIFY2(other_, qPrintable(error));
            QVERIFY(MoveWindow(other_->Window(), 0, TargetTop));
        }
        QVERIFY2(StartNoise(noise), qPrintable(noise_.Error() + noise_.Output()));

        skrivo_ = std::make_unique<SkrivoProgram>(
            data_.filePath(QString::number(static_cast<int>(noise))));
        QVERIFY(skrivo_->WriteTask(TaskText));
        log_ = files_.filePath(QString("skrivo%1.log").arg(static_cast<int>(noise)));
        QVERIFY2(skrivo_->Start({"--log", log_}), qPrintable(skrivo_->Error()));
        main_ = skrivo_->WaitForWindow();
        QVERIFY(main_ != 0);
        QVERIFY(Observer().WaitForFocus(main_, FocusLimit));

        // Capture every row.
        QVERIFY(PointAt(*source_, 0, 0));
        const WindowId capture = OpenRunWindow(main_, MainButton::AddNewRecords);
        QVERIFY(capture != 0);
        QVERIFY(TypeText(QString::number(rows)));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(ClickAt(capture, CaptureStart.x(), CaptureStart.y()));
        if (noise == Noisemaker::ClickElsewhere) {
            QThread::msleep(300);
            for (int click = 0; click < Clicks; ++click) {
                ClickAt(other_->Window(), 40, 60 + 10 * click);
                QThread::msleep(ClickGapMs);
            }
        }
        const bool captureStopped = WaitForRunEnd(CaptureTitle);
        const qint64 captureMs = clock.elapsed();
        QVERIFY2(Observer().WaitForWindowGone(CaptureTitle, FocusLimit), qPrintable(Diagnostics()));

        // Every record stored is its own row, whole; a stop keeps the rows before it (and a fresh
        // store's blank record, when it stopped in the first row).
        const qsizetype recordLength = 3 * FieldLength;
        QByteArray store = Store();
        QCOMPARE(store.size() % recordLength, 0);
        if (captureStopped && store == QByteArray(recordLength, ' ')) {
            store.clear();
        }
        const qsizetype kept = store.size() / recordLength;
        for (qsizetype record = 0; record < kept; ++record) {
            QCOMPARE(store.mid(record * recordLength, recordLength), NumberedRecord(record + 1));
        }
        QVERIFY(!store.contains(Noise.toUtf8()));
        if (whole) {
            QVERIFY2(!captureStopped && kept == rows, qPrintable(Diagnostics()));
        } else {
            QVERIFY2(captureStopped || kept == rows, qPrintable(Diagnostics()));
        }
        qInfo("%s: %lld of %d rows captured in %lld ms%s", QTest::currentDataTag(),
              static_cast<long long>(kept), rows, captureMs, captureStopped ? ", then stopped" : "");
        if (noise == Noisemaker::ClickElsewhere || kept == 0) {
            return;
        }

        // Paste them all below the target's first cell.
        QVERIFY(Observer().WaitForFocus(main_, FocusLimit));
        QVERIFY(PointAt(*target_, 1, 0));
        const WindowId paste = OpenRunWindow(main_, MainButton::Paste);
        QVERIFY(paste != 0);
        clock.restart();
        QVERIFY(ClickAt(paste, PasteAll.x(), PasteAll.y()));
        const bool pasteStopped = WaitForRunEnd(PasteTitle);
        const qint64 pasteMs = clock.elapsed();
        QVERIFY2(Observer().WaitForWindowGone(PasteTitle, FocusLimit), qPrintable(Diagnostics()));
        QVERIFY(target_->Sync());
        const auto pasted = target_->ReadRange(1, 0, static_cast<int>(kept), 3, &error);
        QVERIFY2(pasted, qPrintable(error));
        // A cell holds its field or nothing; the one a stop names may hold the other program's
        // text, and the stop's box says so.
        int right = 0;
        int noisy = 0;
        for (qsizetype record = 0; record < kept; ++record) {
            const QString r = QString::number(record + 1);
            const QStringList fields{"a" + r, "c" + r, "d" + r};
            for (int field = 0; field < 3; ++field) {
                const QString cell = (*pasted)[record][field];
                if (cell == fields[field]) {
                    ++right;
                } else if (cell == Noise) {
                    ++noisy;
                } else {
                    QVERIFY2(cell.isEmpty(), qPrintable(QString("record %1, field %2: %3")
                                                            .arg(record + 1)
                                                            .arg(field + 1)
                                                            .arg(cell)));
                }
            }
        }
        QVERIFY2(noisy <= (pasteStopped ? 1 : 0), qPrintable(Diagnostics()));
        if (whole) {
            QVERIFY2(!pasteStopped && right == 3 * kept, qPrintable(Diagnostics()));
        }
        qInfo("%s: %d of %lld cells pasted in %lld ms (%.1f cells/s)%s", QTest::currentDataTag(),
              right, static_cast<long long>(3 * kept), pasteMs,
              pasteMs > 0 ? 1000.0 * right / static_cast<double>(pasteMs) : 0.0,
              pasteStopped ? ", then stopped" : "");
        QVERIFY(skrivo_->Running());
    }
};

QTEST_GUILESS_MAIN(NoiseE2ETest)
#include "NoiseE2ETest.moc"
