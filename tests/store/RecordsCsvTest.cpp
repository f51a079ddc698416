// The store's records as CSV and back: the exported text, the round trip byte for byte, the
// checks that refuse a file before anything is written, and how the import replaces the store
// (the old records kept, nothing half written on any failure).

#include "store/RecordsCsv.h"

#include "FullDisk.h"
#include "store/DataFile.h"
#include "store/KeptStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

using namespace skrivo;

Q_DECLARE_METATYPE(std::vector<skrivo::CsvRow>)
Q_DECLARE_METATYPE(skrivo::DataFileError::Kind)

namespace {

std::string ReadBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return "<missing>";
    }
    return file.readAll().toStdString();
}

void WriteBytes(const QString& path, const std::string& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

const std::string Task = "the task's bytes";

} // namespace

class RecordsCsvTest : public QObject {
    Q_OBJECT

    std::optional<QTemporaryDir> dir_;
    RecordStore store_;

    QString StoreFile() const { return QString::fromStdString(store_.Path()); }

    // A store of `records` in the shape of `fieldLength` and the longest record.
    void MakeStore(std::int32_t fieldLength, const std::vector<CsvRow>& records) {
        std::size_t fields = 1;
        for (const CsvRow& record : records) {
            fields = std::max(fields, record.size());
        }
        store_.SetShape(fieldLength, static_cast<std::int32_t>(fields));
        store_.Reset({});
        for (std::size_t r = 0; r < records.size(); ++r) {
            if (r > 0) {
                store_.AppendBlankRecord();
            }
            store_.WriteFields(static_cast<std::int32_t>(r), 0, records[r]);
        }
    }

    // The files in the store's folder other than the store and the kept files.
    QStringList StrayFiles() const {
        QStringList names = QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll("Main.Dat");
        names.removeAll("Previous.Dat");
        names.removeAll("Previous.tsk");
        return names;
    }

private slots:
    void init() {
        dir_.emplace();
        store_ = RecordStore(dir_->filePath("Main.Dat").toStdString());
    }
    void cleanup() { testing::RestoreWrites(); }

    void exportedText() {
        MakeStore(12, {{"plain", "a,b", "say \"hi\""}, {"  lead", "", "two\r\nlines"}, {}});
        const auto text = RecordsToCsv(store_, {"Field 1", "", "Field 7"});
        QVERIFY(std::holds_alternative<std::string>(text));
        QCOMPARE(std::get<std::string>(text), std::string("Field 1,Field 2,Field 7\r\n"
                                                          "plain,\"a,b\",\"say \"\"hi\"\"\"\r\n"
                                                          "  lead,,\"two\r\nlines\"\r\n"
                                                          ",,\r\n"));
    }

    void headerFallsBackToFieldNumbers() {
        QCOMPARE(CsvHeader({"Field 4", "", "caf\xe9", " Field 2"}, 5),
                 (CsvRow{"Field 4", "Field 2", "Field 3", " Field 2", "Field 5"}));
    }

    void exportRefusesBytesThatAreNotUtf8() {
        MakeStore(10, {{"ok", "ok"}, {"ok", "caf\xe9"}});
        const auto text = RecordsToCsv(store_, {});
        QVERIFY(std::holds_alternative<FieldNotUtf8>(text));
        QCOMPARE(std::get<FieldNotUtf8>(text).record, 2);
        QCOMPARE(std::get<FieldNotUtf8>(text).field, 2);
    }

    void roundTripIsByteForByte_data() {
        QTest::addColumn<int>("fieldLength");
        QTest::addColumn<std::vector<CsvRow>>("records");
        QTest::newRow("quotes, commas, breaks, non-ASCII")
            << 12
            << std::vector<CsvRow>{{"say \"hi\"", "a,b", "two\r\nlines"},
                                   {"lf\nonly", "Я и 漢字", "\""},
                                   {"  leading", "", "tab\there"},
                                   {"€€€€", "exactly 12 b", ",\r\n,"}};
        QTest::newRow("blank records, one field")
            << 10 << std::vector<CsvRow>{{""}, {"x"}, {""}, {""}};
        QTest::newRow("one blank record") << 10 << std::vector<CsvRow>{{"", ""}};
        std::vector<CsvRow> many;
        for (int r = 0; r < 5000; ++r) {
            many.push_back({"record " + std::to_string(r), r % 7 == 0 ? "" : "ä,\"ö\"", "z"});
        }
        QTest::newRow("more records than one read takes") << 12 << many;
    }
    void roundTripIsByteForByte() {
        QFETCH(int, fieldLength);
        QFETCH(std::vector<CsvRow>, records);
        MakeStore(fieldLength, records);
        const std::string before = ReadBytes(StoreFile());
        const std::vector<std::string> captions{"Field 1", "Field 3"};

        const auto text = RecordsToCsv(store_, captions);
        QVERIFY(std::holds_alternative<std::string>(text));
        const auto rows = ReadCsvRows(std::get<std::string>(text));
        QVERIFY(std::holds_alternative<std::vector<CsvRow>>(rows));
        const auto& read = std::get<std::vector<CsvRow>>(rows);
        QCOMPARE(read.front(), CsvHeader(captions, store_.FieldCount()));
        QVERIFY(!CheckRecordRows(read, 1, store_.FieldLength(), store_.FieldCount()));

        ReplaceRecords(store_, read, 1, Task);
        QCOMPARE(ReadBytes(StoreFile()), before);
        QCOMPARE(store_.RecordCount(), static_cast<std::int32_t>(records.size()));
        QCOMPARE(store_.CurrentRecord(), 0);
        QVERIFY(store_.Filled());
    }

    void byteOrderMarkIsNotText() {
        const auto rows = ReadCsvRows("\xEF\xBB\xBF"
                                      "a,b\r\n");
        QVERIFY(std::holds_alternative<std::vector<CsvRow>>(rows));
        QCOMPARE(std::get<std::vector<CsvRow>>(rows), (std::vector<CsvRow>{{"a", "b"}}));
    }

    void checks_data() {
        QTest::addColumn<std::vector<CsvRow>>("rows");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("reason");
        // Records of 3 fields of 10 bytes; the first row is the header and is not checked.
        const CsvRow wideHeader{"a very long caption", "b", "c", "d"};
        QTest::newRow("fit") << std::vector<CsvRow>{wideHeader, {"0123456789", "", "x"}, {"y"}, {}}
                             << 0 << 0 << QString();
        QTest::newRow("trailing blanks beyond the length are no loss")
            << std::vector<CsvRow>{wideHeader, {"0123456789      ", "x"}} << 0 << 0 << QString();
        QTest::newRow("too many fields")
            << std::vector<CsvRow>{wideHeader, {"a", "b", "c"}, {"a", "b", "c", ""}} << 3 << 4
            << "4 fields, but the records of the active task have 3";
        QTest::newRow("too long") << std::vector<CsvRow>{wideHeader, {"a", "0123456789A"}} << 2 << 2
                                  << "11 bytes long in UTF-8, but the active task's fields hold 10";
        QTest::newRow("bytes, not characters")
            << std::vector<CsvRow>{wideHeader, {"", "", "ääääää"}} << 2 << 3 << "12 bytes";
        QTest::newRow("leading blanks count")
            << std::vector<CsvRow>{wideHeader, {"", "   12345678"}} << 2 << 2 << "11 bytes";
    }
    void checks() {
        QFETCH(std::vector<CsvRow>, rows);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, reason);
        const std::optional<CsvError> error = CheckRecordRows(rows, 1, 10, 3);
        if (reason.isEmpty()) {
            QVERIFY2(!error, error ? error->reason.c_str() : "");
            return;
        }
        QVERIFY(error);
        QCOMPARE(error->row, static_cast<std::size_t>(row));
        QCOMPARE(error->column, static_cast<std::size_t>(column));
        QVERIFY2(QString::fromStdString(error->reason).contains(reason), error->reason.c_str());
    }

    void replacingKeepsTheOldRecordsWithTheirTask() {
        MakeStore(10, {{"old", "one"}, {"old", "two"}});
        const std::string old = ReadBytes(StoreFile());
        QVERIFY(ReplaceRecords(store_, {{"header"}, {"new"}, {"a", "b"}, {}}, 1, Task));
        QCOMPARE(ReadBytes(dir_->filePath("Previous.Dat")), old);
        QCOMPARE(ReadBytes(dir_->filePath("Previous.tsk")), Task);
        // Shorter rows leave their last fields blank.
        QCOMPARE(ReadBytes(StoreFile()), std::string("new                 "
                                                     "a         b         "
                                                     "                    "));
        QCOMPARE(store_.RecordCount(), 3);
        QVERIFY(StrayFiles().isEmpty());
    }

    void aStoreOfBlanksIsNotKept() {
        WriteBytes(dir_->filePath("Previous.Dat"), "kept before");
        MakeStore(10, {{"", ""}});
        QVERIFY(!ReplaceRecords(store_, {{"x", "y"}}, 0, Task));
        QCOMPARE(ReadBytes(dir_->filePath("Previous.Dat")), std::string("kept before"));
        QCOMPARE(ReadBytes(StoreFile()), std::string("x         y         "));
    }

    // Every failure leaves the store, its records and the kept records as they were, and no
    // temporary file behind.
    void failuresChangeNothing_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<DataFileError::Kind>("kind");
        QTest::newRow("no record after the header")
            << "no rows" << DataFileError::Kind::NothingToImport;
        QTest::newRow("disk full while writing") << "disk full" << DataFileError::Kind::SystemError;
        QTest::newRow("store is a symbolic link") << "link" << DataFileError::Kind::SymbolicLink;
    }
    void failuresChangeNothing() {
        QFETCH(QString, failure);
        QFETCH(DataFileError::Kind, kind);
        MakeStore(10, {{"old", "one"}, {"old", "two"}});
        WriteBytes(dir_->filePath("Previous.Dat"), "kept before");
        std::vector<CsvRow> rows{{"header"}};
        for (int r = 0; r < 10000; ++r) {
            rows.push_back({"new", std::to_string(r)});
        }
        if (failure == "no rows") {
            rows.resize(1);
        } else if (failure == "disk full") {
            testing::FillDiskAt(store_.Path(), 100000);
        } else {
            QVERIFY(QFile::rename(StoreFile(), dir_->filePath("elsewhere")));
            QVERIFY(QFile::link(dir_->filePath("elsewhere"), StoreFile()));
        }
        const std::string before = ReadBytes(StoreFile());

        try {
            ReplaceRecords(store_, rows, 1, Task);
            QFAIL("the records were replaced");
        } catch (const DataFileError& thrown) {
            QCOMPARE(thrown.ErrorKind(), kind);
            QCOMPARE(thrown.DiskFull(), failure == "disk full");
        }
        QCOMPARE(ReadBytes(StoreFile()), before);
        QCOMPARE(ReadBytes(dir_->filePath("Previous.Dat")), std::string("kept before"));
        QCOMPARE(store_.RecordCount(), 2);
        QStringList stray = StrayFiles();
        stray.removeAll("elsewhere");
        QCOMPARE(stray, QStringList());
    }

    // The bound holds whatever the size says: /proc gives its files the size 0.
    void importFileIsReadWithinItsBound_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("read");
        QTest::newRow("within") << "@" << 10 << true;
        QTest::newRow("one byte over") << "@" << 9 << false;
        QTest::newRow("size 0, yet longer") << "/proc/self/environ" << 1 << false;
    }
    void importFileIsReadWithinItsBound() {
        QFETCH(QString, path);
        QFETCH(int, limit);
        QFETCH(bool, read);
        if (path == "@") {
            path = dir_->filePath("in.csv");
            WriteBytes(path, "a,b\r\nc,d\r\n");
        }
        const CsvImportFile file(path.toStdString(), limit);
        std::vector<CsvRow> rows;
        try {
            QVERIFY(!file.ReadRows([&rows](const CsvRow& row) {
                rows.push_back(row);
                return true;
            }));
            QVERIFY(read);
            QCOMPARE(rows, (std::vector<CsvRow>{{"a", "b"}, {"c", "d"}}));
        } catch (const DataFileError& error) {
            QVERIFY(!read);
            QCOMPARE(error.ErrorKind(), DataFileError::Kind::TooLarge);
            QCOMPARE(error.Reason(), "it holds more than " + std::to_string(limit) +
                                         " bytes, more than a file to import may hold");
        }
    }

    // The second reading writes the store; a file that no longer holds the rows counted and
    // checked in the first leaves the store as it was.
    void fileChangedBetweenReadingsChangesNothing_data() {
        QTest::addColumn<QByteArray>("now");
        QTest::newRow("a row more") << QByteArray("h\nx,y\nz\nw\n");
        QTest::newRow("a row less") << QByteArray("h\nx,y\n");
        QTest::newRow("a row too wide") << QByteArray("h\nx,y,z\nw\n");
        QTest::newRow("a stray quote") << QByteArray("h\nx,y\"\nw\n");
    }
    void fileChangedBetweenReadingsChangesNothing() {
        QFETCH(QByteArray, now);
        MakeStore(10, {{"old", "one"}});
        const QString path = dir_->filePath("in.csv");
        WriteBytes(path, "h\nx,y\nz\n");
        const CsvImportFile file(path.toStdString());
        WriteBytes(path, now.toStdString());
        const std::string before = ReadBytes(StoreFile());
        try {
            ReplaceRecords(store_, file, 1, 2, Task);
            QFAIL("the records were replaced");
        } catch (const DataFileError& thrown) {
            QCOMPARE(thrown.Reason(), std::string("the file changed while it was imported"));
        }
        QCOMPARE(ReadBytes(StoreFile()), before);
        QCOMPARE(StrayFiles(), QStringList("in.csv"));
    }
};

QTEST_APPLESS_MAIN(RecordsCsvTest)
#include "RecordsCsvTest.moc"
