// "Export records…" and "Import records…" from the main window of the running program: the file
// written, the round trip through it, the questions asked, and the files refused with the store
// left as it was.

#include "WindowTestFixture.h"
#include "app/Program.h"
#include "store/RecordStore.h"
#include "ui/MainWindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <sys/stat.h>

using namespace skrivo;
using namespace skrivo::testing;

namespace {

constexpr QMessageBox::StandardButton Yes = QMessageBox::Yes;
constexpr QMessageBox::StandardButton No = QMessageBox::No;
constexpr QMessageBox::StandardButton Cancel = QMessageBox::Cancel;

// Three fields of 12 bytes; the second task line has no colon, so no caption.
constexpr int FieldLength = 12;
const std::string TaskText = "Untitled\r\n12\r\n1:3\r\n2\r\n4:1";
const std::string Header = "Field 1,Field 2,Field 4\r\n";

std::string Field(const std::string& value) {
    return value + std::string(FieldLength - value.size(), ' ');
}

// The most memory this process has held at once (VmHWM).
qint64 PeakMemoryBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').front().toLongLong() * 1024;
        }
    }
    return 0;
}

} // namespace

class RecordsTransferTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramFixture> f_;
    std::unique_ptr<QTemporaryDir> files_;

    QString Store() const { return f_->Working() + "Main.Dat"; }
    QString Csv(const char* name = "records.csv") const { return files_->filePath(name); }
    MainWindow* Main() const { return f_->program->GetMainWindow(); }
    RecordStore& TheStore() const { return f_->program->Store(); }

    void Start() {
        QDir().mkpath(f_->Working());
        WriteTask(f_->Working() + "Current.tsk", TaskText);
        QVERIFY(f_->MakeProgram().Main());
        QVERIFY(Main() && Main()->isVisible());
    }

    // Records as a capture leaves them.
    void Capture(const std::vector<std::vector<std::string>>& records) {
        for (std::size_t r = 0; r < records.size(); ++r) {
            if (r > 0) {
                TheStore().AppendBlankRecord();
            }
            TheStore().WriteFields(static_cast<std::int32_t>(r), 0, records[r]);
        }
        TheStore().MarkFilled();
    }

    void Click(const char* name) {
        QPushButton* button = Main()->findChild<QPushButton*>(name);
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    }

    void Export(const QString& path) {
        f_->dialogs.files.push_back(path);
        Click("ExportBtn");
    }
    void Import(const QString& path) {
        f_->dialogs.files.push_back(path);
        Click("ImportBtn");
    }

    QString LastMessage() const {
        return f_->dialogs.messages.empty() ? QString() : f_->dialogs.messages.back().text;
    }

private slots:
    void init() {
        f_ = std::make_unique<ProgramFixture>();
        files_ = std::make_unique<QTemporaryDir>();
        Start();
    }
    void cleanup() {
        f_.reset();
        FlushDeletes();
    }

    void exportWritesTheRecords() {
        Capture({{"say \"hi\"", "a,b", "two\r\nlines"}, {"Я и 漢字", "", "  lead"}});
        Export(Csv());
        QCOMPARE(f_->dialogs.fileDialogs.size(), std::size_t{1});
        const FileDialogSettings& asked = f_->dialogs.fileDialogs.front();
        QCOMPARE(asked.Title, QStringLiteral("Export records"));
        QVERIFY(asked.Folder.endsWith("/Untitled.csv"));
        QCOMPARE(asked.DefaultSuffix, QStringLiteral("csv"));
        QVERIFY(!asked.Open);
        QCOMPARE(ReadBytes(Csv()), Header + "\"say \"\"hi\"\"\",\"a,b\",\"two\r\nlines\"\r\n"
                                            "Я и 漢字,,  lead\r\n");
        QCOMPARE(LastMessage(), "2 records were exported to\n" + Csv());
    }

    void roundTripThroughAFile() {
        Capture({{"say \"hi\"", "a,b", "two\r\nlines"},
                 {"lf\nonly", "Я и 漢字", "\""},
                 {"", "", ""},
                 {"€€€€", "exactly 12 b", ",\r\n,"}});
        const std::string before = ReadBytes(Store());
        Export(Csv());
        Main()->ShowRunSummary("4 records captured");

        f_->dialogs.answers.push_back(Yes); // replace the records in the store
        Import(Csv());
        // The last run's result went with the records it spoke of.
        QCOMPARE(Main()->findChild<QLabel*>("RunSummary")->text(), QString());
        QCOMPARE(f_->dialogs.messages.size(), std::size_t{3});
        QVERIFY(f_->dialogs.messages[1].text.startsWith(
            "Importing replaces the 4 records in Skrivo by the 4 records of\n" + Csv()));
        QCOMPARE(LastMessage(), "4 records were imported from\n" + Csv());
        QCOMPARE(ReadBytes(Store()), before);
        QCOMPARE(ReadBytes(f_->Working() + "Previous.Dat"), before);
        QCOMPARE(TheStore().RecordCount(), 4);
        QCOMPARE(Main()->findChild<QLabel*>("ShowNumber")->text(), QStringLiteral(" 1"));
    }

    void importIntoAnEmptyStoreAsksNothing() {
        WriteBytes(Csv(), Header + "a,b,c\nd\n");
        Import(Csv());
        QCOMPARE(f_->dialogs.messages.size(), std::size_t{1});
        QCOMPARE(f_->dialogs.fileDialogs.front().Title, QStringLiteral("Import records"));
        QVERIFY(f_->dialogs.fileDialogs.front().Open);
        QCOMPARE(ReadBytes(Store()),
                 Field("a") + Field("b") + Field("c") + Field("d") + Field("") + Field(""));
        QCOMPARE(TheStore().RecordCount(), 2);
        // Add New Records goes on after the imported records.
        QVERIFY(TheStore().Filled());
        QVERIFY(!QFile::exists(f_->Working() + "Previous.Dat"));
    }

    void declinedReplaceChangesNothing() {
        Capture({{"kept", "", ""}});
        const std::string before = ReadBytes(Store());
        WriteBytes(Csv(), Header + "new,,\n");
        f_->dialogs.answers.push_back(No);
        Import(Csv());
        QCOMPARE(ReadBytes(Store()), before);
        QCOMPARE(f_->dialogs.messages.size(), std::size_t{1});
    }

    void firstRowQuestion_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("records");
        QTest::newRow("names: left out") << int(Yes) << 1;
        QTest::newRow("a record") << int(No) << 2;
        QTest::newRow("cancelled") << int(Cancel) << 0;
    }
    void firstRowQuestion() {
        QFETCH(int, answer);
        QFETCH(int, records);
        WriteBytes(Csv(), "Name,Price\r\npen,2\r\n");
        f_->dialogs.answers.push_back(static_cast<QMessageBox::StandardButton>(answer));
        Import(Csv());
        QVERIFY(f_->dialogs.messages.front().text.contains("\nName, Price\n"));
        if (records == 0) {
            QCOMPARE(ReadBytes(Store()), Field("") + Field("") + Field(""));
            QCOMPARE(f_->dialogs.messages.size(), std::size_t{1});
            return;
        }
        QCOMPARE(TheStore().RecordCount(), records);
        QCOMPARE(TheStore().ReadField(records - 1, 0), std::string("pen"));
    }

    void refusedFilesChangeNothing_data() {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("why");
        const QByteArray header = QByteArray::fromStdString(Header);
        QTest::newRow("too many fields") << header + "a,b,c\r\n\"x\r\ny\",b,c,d\r\n"
                                         << "Row 3, column 4: the row has 4 fields";
        QTest::newRow("too long") << header + "a,123456789012345\r\n"
                                  << "Row 2, column 2: the value is 15 bytes long";
        QTest::newRow("not UTF-8") << header + "a,b\r\nc,caf\xe9\r\n"
                                   << "Row 3, column 2: the text is not UTF-8.";
        QTest::newRow("open quote") << header + "a,\"b\r\n"
                                    << "Row 2, column 2: a quoted";
        QTest::newRow("quote after a quoted line break")
            << header + "\"x\r\ny\"z\r\n"
            << "Row 2, column 1 (line 3 of the file): text follows";
        QTest::newRow("zero byte") << header + QByteArray("a,b\r\nc,\"d\0\"\r\n", 13)
                                   << "Row 3, column 2: the value holds a zero byte";
        QTest::newRow("empty") << QByteArray() << "The file holds no rows.";
        QTest::newRow("names only") << header << "no rows after its column names";
    }
    void refusedFilesChangeNothing() {
        QFETCH(QByteArray, csv);
        QFETCH(QString, why);
        Capture({{"kept", "", ""}});
        const std::string before = ReadBytes(Store());
        WriteBytes(Csv(), csv.toStdString());
        Import(Csv());
        QCOMPARE(f_->dialogs.messages.size(), std::size_t{1});
        const ScriptedDialogs::Shown& shown = f_->dialogs.messages.front();
        QCOMPARE(shown.icon, QMessageBox::Warning);
        QVERIFY2(shown.text.startsWith(Csv() + "\ncannot be imported.\n\n"),
                 qPrintable(shown.text));
        QVERIFY2(shown.text.contains(why), qPrintable(shown.text));
        QVERIFY(shown.text.endsWith("Nothing was imported; the records in Skrivo are as they "
                                    "were."));
        QCOMPARE(ReadBytes(Store()), before);
        QVERIFY(!QFile::exists(f_->Working() + "Previous.Dat"));
    }

    // Only an ordinary file is read: a FIFO would block the window for ever, a link to /dev/zero
    // would read until the memory runs out. Each is refused at once, saying what it is.
    void onlyOrdinaryFilesAreRead_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::newRow("FIFO") << "fifo"
                              << "it is a named pipe (FIFO), not an ordinary file";
        QTest::newRow("link to /dev/zero") << "zero"
                                           << "it is a device, not an ordinary file";
        QTest::newRow("folder") << "folder"
                                << "it is a folder, not an ordinary file";
    }
    void onlyOrdinaryFilesAreRead() {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        Capture({{"kept", "", ""}});
        const std::string before = ReadBytes(Store());
        const QString path = Csv("special.csv");
        if (kind == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == "zero") {
            QVERIFY(QFile::link("/dev/zero", path));
        } else {
            QVERIFY(QDir().mkpath(path));
        }
        QElapsedTimer timer;
        timer.start();
        Import(path);
        QVERIFY(timer.elapsed() < 5000);
        QCOMPARE(f_->dialogs.messages.size(), std::size_t{1});
        QVERIFY2(f_->dialogs.messages.front().text.contains(why),
                 qPrintable(f_->dialogs.messages.front().text));
        QCOMPARE(ReadBytes(Store()), before);
    }

    // CR alone ends a row, as LF and CR LF do.
    void importReadsEveryKindOfRowEnd() {
        WriteBytes(Csv(), Header + "a,b,c\rd\ne\r\n");
        Import(Csv());
        QCOMPARE(TheStore().RecordCount(), 3);
        QCOMPARE(ReadBytes(Store()), Field("a") + Field("b") + Field("c") + Field("d") + Field("") +
                                         Field("") + Field("e") + Field("") + Field(""));
    }

    // A large file is read a piece at a time: the import holds neither the file nor its rows,
    // takes seconds, not minutes, and the program's events go on meanwhile.
    void largeImportIsQuickAndSmall() {
        const int rows = 600000;
        {
            QFile file(Csv());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray::fromStdString(Header));
            const QByteArray row("abcdefghij,abcdefghij,abcdefghij\r\n");
            QByteArray block;
            for (int r = 0; r < 1000; ++r) {
                block += row;
            }
            for (int r = 0; r < rows / 1000; ++r) {
                file.write(block);
            }
        }
        const qint64 fileBytes = QFileInfo(Csv()).size();
        const qint64 peakBefore = PeakMemoryBytes();
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(20);
        QElapsedTimer timer;
        timer.start();
        Import(Csv());
        ticker.stop();
        const qint64 took = timer.elapsed();
        const qint64 grew = PeakMemoryBytes() - peakBefore;
        qInfo("%lld bytes imported in %lld ms; peak memory grew by %lld bytes", fileBytes, took,
              grew);
        QCOMPARE(TheStore().RecordCount(), rows);
        QCOMPARE(TheStore().ReadField(rows - 1, 2), std::string("abcdefghij"));
        QVERIFY(grew < fileBytes);
        // Generous: a shared machine running a sanitised build; minutes would mean a fault.
        QVERIFY(took < 60000);
        QVERIFY(ticks > 0);
    }

    void exportAsksBeforeReplacingAFile() {
        Capture({{"new", "", ""}});
        WriteBytes(Csv(), "old");
        f_->dialogs.answers.push_back(No);
        Export(Csv());
        QCOMPARE(ReadBytes(Csv()), std::string("old"));
        QCOMPARE(f_->dialogs.messages.front().text, Csv() + "\nalready exists. Do you want to "
                                                            "replace it?");
        f_->dialogs.answers.push_back(Yes);
        Export(Csv());
        QCOMPARE(ReadBytes(Csv()), Header + "new,,\r\n");
        // Cancelled at the file dialog: nothing asked, nothing written.
        const std::size_t asked = f_->dialogs.messages.size();
        Click("ExportBtn");
        QCOMPARE(f_->dialogs.messages.size(), asked);
    }

    void exportRefusesTextThatIsNotUtf8() {
        Capture({{"ok", "caf\xe9", ""}});
        Export(Csv());
        QVERIFY(LastMessage().startsWith("The records cannot be exported: field 2 of record 1 "
                                         "holds text that is not UTF-8"));
        QVERIFY(!QFile::exists(Csv()));
    }

    // Neither by its name nor through a link elsewhere that names a file of the data folder.
    void exportNeverWritesBesideTheStore_data() {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("the store itself") << false;
        QTest::newRow("a link to the store") << true;
    }

    void exportNeverWritesBesideTheStore() {
        QFETCH(bool, throughLink);
        Capture({{"new", "", ""}});
        const std::string before = ReadBytes(Store());
        QString chosen = Store();
        if (throughLink) {
            chosen = files_->filePath("records.csv");
            QVERIFY(QFile::link(Store(), chosen));
        }
        f_->dialogs.answers.push_back(Yes);
        Export(chosen);
        QVERIFY2(LastMessage().contains("does not export into that folder"),
                 qPrintable(LastMessage()));
        QCOMPARE(ReadBytes(Store()), before);
        QCOMPARE(QFileInfo(chosen).isSymLink(), throughLink);
    }

    void exportIntoAFolderThatTakesNoFiles() {
        Export(files_->filePath("missing/records.csv"));
        QVERIFY2(LastMessage().startsWith("The records could not be exported to\n"),
                 qPrintable(LastMessage()));
        QVERIFY(LastMessage().contains("No such file or directory"));
    }
};

QTEST_MAIN(RecordsTransferTest)
#include "RecordsTransferTest.moc"
