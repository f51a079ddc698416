#include "store/RecordStore.h"

#include "store/DataFile.h"

#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace skrivo;

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(skrivo::DataFileError::Kind)

namespace {

std::string Blanks(std::int64_t count) {
    return std::string(static_cast<std::size_t>(count), ' ');
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace

class RecordStoreTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        dir_.emplace();
        store_ = RecordStore(dir_->filePath("Main.Dat").toStdString());
        store_.SetShape(10, 3);
    }

    void workedExample() {
        store_.Reset("");
        store_.AppendBlankRecord();
        store_.AppendBlankRecord();

        QCOMPARE(store_.FieldPosition(2, 1), std::int64_t{71});
        store_.WriteField(2, 1, "abc");
        QCOMPARE(Stored(), Blanks(70) + "abc" + Blanks(7) + Blanks(10));
        QCOMPARE(store_.ReadField(2, 1), std::string("abc"));
    }

    // Each value goes into field 1 of record 0; the fields beside it must stay blank.
    void storedValue_data() {
        QTest::addColumn<std::string>("value");
        QTest::addColumn<std::string>("stored");
        QTest::addColumn<std::string>("readBack");

        QTest::newRow("short") << std::string("abc") << std::string("abc       ")
                               << std::string("abc");
        QTest::newRow("longer is cut") << std::string("abcdefghijKLM") << std::string("abcdefghij")
                                       << std::string("abcdefghij");
        QTest::newRow("exact length")
            << std::string("0123456789") << std::string("0123456789") << std::string("0123456789");
        QTest::newRow("empty") << std::string() << Blanks(10) << std::string();
        QTest::newRow("blanks only") << std::string("   ") << Blanks(10) << std::string();
        QTest::newRow("leading blanks kept")
            << std::string("  ab") << std::string("  ab      ") << std::string("  ab");
        QTest::newRow("trailing blanks lost")
            << std::string("ab   ") << std::string("ab        ") << std::string("ab");
        QTest::newRow("other white space kept")
            << std::string("ab\t") << std::string("ab\t       ") << std::string("ab\t");
        QTest::newRow("cut would split e acute")
            << std::string("abcdefghi\u00e9") << std::string("abcdefghi ")
            << std::string("abcdefghi");
        QTest::newRow("cut would split a CJK character")
            << std::string("abcdefgh\u6f22") << std::string("abcdefgh  ")
            << std::string("abcdefgh");
        QTest::newRow("cut inside the last of several")
            << std::string("\u6f22\u6f22\u6f22\u6f22") << std::string("\u6f22\u6f22\u6f22 ")
            << std::string("\u6f22\u6f22\u6f22");
        QTest::newRow("multi-byte at exact length")
            << std::string("abcdefgh\u00e9") << std::string("abcdefgh\u00e9")
            << std::string("abcdefgh\u00e9");
        QTest::newRow("bytes that are not UTF-8 cut where they stand")
            << std::string("abcdefghi\xA9\xA9") << std::string("abcdefghi\xA9")
            << std::string("abcdefghi\xA9");
    }

    void storedValue() {
        QFETCH(std::string, value);
        QFETCH(std::string, stored);
        QFETCH(std::string, readBack);

        QCOMPARE(FitToFieldLength(value, store_.FieldLength()), stored);
        store_.Reset("");
        store_.WriteField(0, 1, value);
        QCOMPARE(Stored(), Blanks(10) + stored + Blanks(10));
        QCOMPARE(store_.ReadField(0, 1), readBack);
    }

    void resetStore_data() {
        QTest::addColumn<int>("fieldLength");
        QTest::addColumn<int>("fieldCount");
        QTest::addColumn<bool>("oldStore");

        QTest::newRow("no store yet") << 10 << 3 << false;
        QTest::newRow("longer read-only store") << 10 << 3 << true;
        QTest::newRow("record longer than one write") << 1000 << 88 << true;
    }

    void resetStore() {
        QFETCH(int, fieldLength);
        QFETCH(int, fieldCount);
        QFETCH(bool, oldStore);

        store_.SetShape(fieldLength, fieldCount);
        if (oldStore) {
            OpenDataFile(store_.Path()).Write(0, std::string(500'000, 'x'));
            QCOMPARE(::chmod(store_.Path().c_str(), 0444), 0);
        }
        // Seven records, the sixth shown, filled by a capture.
        store_.TakeOverRecords(7);
        store_.SetCurrentRecord(5);

        store_.Reset("");
        QCOMPARE(Stored(), Blanks(store_.RecordLength()));
        QCOMPARE(store_.RecordCount(), 1);
        QCOMPARE(store_.CurrentRecord(), 0);
        QVERIFY(!store_.Filled());
    }

    void appendBlankRecords() {
        store_.Reset("");
        store_.WriteField(0, 2, "kept");
        store_.AppendBlankRecord();
        store_.AppendBlankRecord();

        QCOMPARE(Stored(), Blanks(20) + "kept      " + Blanks(60));
        QCOMPARE(store_.RecordCount(), 3);
        QCOMPARE(store_.CurrentRecord(), 2);
    }

    // What a capture added and did not fill goes again; the only record of a store never does.
    void removeLastRecord() {
        store_.Reset("");
        store_.WriteField(0, 0, "first");
        store_.AppendBlankRecord();
        store_.RemoveLastRecord();

        QCOMPARE(Stored(), "first     " + Blanks(20));
        QCOMPARE(store_.RecordCount(), 1);
        QCOMPARE(store_.CurrentRecord(), 0);
        QVERIFY_THROWS_EXCEPTION(DataFileError, store_.RemoveLastRecord());
        QCOMPARE(Stored(), "first     " + Blanks(20));
        QCOMPARE(store_.RecordCount(), 1);
    }

    // The count must not wrap: a store already holding the largest count is refused unchanged.
    void appendBeyondLargestRecordCount() {
        const std::int64_t fullLength =
            std::int64_t{std::numeric_limits<std::int32_t>::max()} * store_.RecordLength();
        if (::truncate(StoreAfterOpen().c_str(), fullLength) != 0) {
            QSKIP("the file system cannot hold a sparse file this long");
        }
        store_.TakeOverRecords(std::numeric_limits<std::int32_t>::max());

        try {
            store_.AppendBlankRecord();
            QFAIL("a record beyond the largest count was added");
        } catch (const DataFileError& error) {
            QCOMPARE(error.ErrorKind(), DataFileError::Kind::TooLarge);
        }
        QCOMPARE(store_.RecordCount(), std::numeric_limits<std::int32_t>::max());
        QCOMPARE(OpenDataFile(store_.Path()).Length(), fullLength);
    }

    // Another program changed the store's size (it is shared and unlocked): writing on would put
    // every field out of place, so nothing is written and the failure says why.
    void changedSizeStopsWrites_data() {
        QTest::addColumn<std::string>("change");
        QTest::addColumn<int>("operation");

        enum { Field, Page, NewRecord };
        QTest::newRow("bytes added, a field") << std::string("add") << int{Field};
        QTest::newRow("bytes added, a page") << std::string("add") << int{Page};
        QTest::newRow("bytes added, a new record") << std::string("add") << int{NewRecord};
        QTest::newRow("a record cut off, a field") << std::string("cut") << int{Field};
        QTest::newRow("emptied, a new record") << std::string("empty") << int{NewRecord};
    }

    void changedSizeStopsWrites() {
        QFETCH(std::string, change);
        QFETCH(int, operation);
        store_.Reset("");
        store_.AppendBlankRecord();
        store_.WriteField(1, 0, "mine");
        {
            DataFile file = OpenDataFile(store_.Path());
            if (change == "add") {
                file.Write(file.Length(), "other");
            } else {
                QCOMPARE(::truncate(store_.Path().c_str(), change == "cut" ? 30 : 0), 0);
            }
        }
        const std::string before = Stored();
        const RecordStore was = store_;

        try {
            switch (operation) {
            case 0:
                store_.WriteField(0, 1, "x");
                break;
            case 1:
                store_.WriteFields(0, 0, {"x", "y"});
                break;
            default:
                store_.AppendBlankRecord();
                break;
            }
            QFAIL("a store of another size was written");
        } catch (const DataFileError& error) {
            QCOMPARE(error.Path(), store_.Path());
            QCOMPARE(error.ErrorKind(), DataFileError::Kind::SizeChangedByAnotherProgram);
            QVERIFY2(error.Reason().find("another program changed its size from 60 to " +
                                         std::to_string(before.size()) + " bytes") !=
                         std::string::npos,
                     error.Reason().c_str());
        }
        QCOMPARE(Stored(), before);
        QCOMPARE(store_.RecordCount(), was.RecordCount());
        QCOMPARE(store_.CurrentRecord(), was.CurrentRecord());
    }

    void deleteStore_data() {
        QTest::addColumn<bool>("oldStore");
        QTest::newRow("read-only store") << true;
        QTest::newRow("no store") << false;
    }

    void deleteStore() {
        QFETCH(bool, oldStore);
        if (oldStore) {
            store_.Reset("");
            QCOMPARE(::chmod(store_.Path().c_str(), 0444), 0);
        }
        store_.Delete("");
        QVERIFY(!Exists(store_.Path()));
    }

    void fieldPosition_data() {
        QTest::addColumn<int>("fieldLength");
        QTest::addColumn<int>("fieldCount");
        QTest::addColumn<int>("record");
        QTest::addColumn<int>("field");
        QTest::addColumn<qint64>("position");

        QTest::newRow("first field") << 10 << 3 << 0 << 0 << qint64{1};
        QTest::newRow("worked example") << 10 << 3 << 2 << 1 << qint64{71};
        QTest::newRow("beyond 2^31") << 1000 << 88 << 30'000 << 87 << qint64{2'640'087'001};
        QTest::newRow("largest indexes")
            << std::numeric_limits<int>::max() << 1 << std::numeric_limits<int>::max()
            << std::numeric_limits<int>::max() << qint64{9'223'372'028'264'841'219};
    }

    void fieldPosition() {
        QFETCH(int, fieldLength);
        QFETCH(int, fieldCount);
        QFETCH(int, record);
        QFETCH(int, field);
        QFETCH(qint64, position);

        store_.SetShape(fieldLength, fieldCount);
        QCOMPARE(store_.FieldPosition(record, field), position);
    }

    void fieldPositionRefusesWhatDoesNotFit_data() {
        QTest::addColumn<int>("fieldLength");
        QTest::addColumn<int>("fieldCount");
        QTest::addColumn<int>("record");
        QTest::addColumn<int>("field");
        QTest::addColumn<DataFileError::Kind>("kind");

        // Records of almost 2^62 bytes: the fourth starts beyond 2^63.
        constexpr int Largest = std::numeric_limits<int>::max();
        QTest::newRow("overflow") << Largest << Largest << 3 << 0
                                  << DataFileError::Kind::OutOfRange;
        QTest::newRow("negative record")
            << 10 << 3 << -1 << 0 << DataFileError::Kind::InvalidRequest;
        QTest::newRow("negative field")
            << 10 << 3 << 0 << -1 << DataFileError::Kind::InvalidRequest;
    }

    void fieldPositionRefusesWhatDoesNotFit() {
        QFETCH(int, fieldLength);
        QFETCH(int, fieldCount);
        QFETCH(int, record);
        QFETCH(int, field);
        QFETCH(DataFileError::Kind, kind);

        store_.SetShape(fieldLength, fieldCount);
        try {
            store_.FieldPosition(record, field);
            QFAIL("a position that does not fit was given");
        } catch (const DataFileError& error) {
            QCOMPARE(error.ErrorKind(), kind);
        }
    }

    void fieldBeyondFourGiB() {
        store_.SetShape(10, 100'000);
        const std::int64_t position = store_.FieldPosition(5'000, 2);
        QCOMPARE(position, std::int64_t{5'000'000'021});
        try {
            store_.WriteField(5'000, 2, "far");
        } catch (const DataFileError&) {
            QSKIP("the file system cannot hold a sparse file this long");
        }
        QCOMPARE(OpenDataFile(store_.Path()).Length(), position - 1 + 10);
        QCOMPARE(store_.ReadField(5'000, 2), std::string("far"));
    }

    void pageOfFields() {
        store_.Reset("");
        store_.AppendBlankRecord();
        store_.AppendBlankRecord();
        store_.WriteFields(1, 1, {"  x", "\u6f22\u6f22\u6f22\u6f22"});

        QCOMPARE(store_.ReadFields(1, 0, 3),
                 (std::vector<std::string>{"", "  x", "\u6f22\u6f22\u6f22"}));
        QCOMPARE(Stored(), Blanks(40) + "  x       " + "\u6f22\u6f22\u6f22 " + Blanks(30));
        // Fields past the end of the file read as empty.
        QCOMPARE(store_.ReadFields(2, 2, 3), (std::vector<std::string>{"", "", ""}));
    }

private:
    std::string Stored() const {
        std::ifstream in(store_.Path(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    const std::string& StoreAfterOpen() const {
        OpenDataFile(store_.Path()).Close();
        return store_.Path();
    }

    std::optional<QTemporaryDir> dir_;
    RecordStore store_;
};

QTEST_APPLESS_MAIN(RecordStoreTest)
#include "RecordStoreTest.moc"
