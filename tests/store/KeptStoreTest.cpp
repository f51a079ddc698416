// The kept store: what a reset or a delete of the store puts aside, how a failed keep leaves the
// store, putting the records back, cutting a store to whole records, and the offer's texts.

#include "store/KeptStore.h"

#include "FullDisk.h"
#include "store/DataFile.h"
#include "store/RecordStore.h"
#include "tasks/KeptRecords.h"
#include "tasks/TaskText.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <optional>
#include <string>
#include <sys/stat.h>

using namespace skrivo;

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::optional<std::string>)

namespace {

constexpr const char* Missing = "<missing>";
const std::string OldRecords = "old records";
const std::string OldTask = "old task";

std::string Blanks(std::int64_t count) {
    return std::string(static_cast<std::size_t>(count), ' ');
}

// A task file's bytes: `fieldCount` task lines and a maximum field length of `fieldLength`.
std::string TaskBytes(int fieldLength, int fieldCount) {
    std::string text = "Untitled\r\n" + std::to_string(fieldLength);
    for (int k = 1; k <= fieldCount; ++k) {
        text += "\r\n" + std::to_string(k) + ":" + std::to_string(k);
    }
    return ScrambleText(text);
}

} // namespace

class KeptStoreTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        dir_.emplace();
        store_ = RecordStore(dir_->filePath("Main.Dat").toStdString());
        store_.SetShape(10, 3);
        task_ = TaskBytes(10, 3);
    }

    void cleanup() { testing::RestoreWrites(); }

    void keptPathsLieBesideTheStore() {
        QCOMPARE(KeptStorePath(store_.Path()), dir_->filePath("Previous.Dat").toStdString());
        QCOMPARE(KeptTaskPath(store_.Path()), dir_->filePath("Previous.tsk").toStdString());
    }

    // Every case starts with records kept earlier; only a store holding data takes their place.
    void resetAndDeleteKeepOnlyData_data() {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<std::string>("stored"); // Missing: no store
        QTest::addColumn<bool>("taskLoaded");
        QTest::addColumn<bool>("kept");

        QTest::newRow("reset, blank records") << true << Blanks(90) << true << false;
        QTest::newRow("reset, no store") << true << std::string(Missing) << true << false;
        QTest::newRow("reset, one letter past the first 64 KiB")
            << true << Blanks(70'000) + "x" + Blanks(29) << true << true;
        QTest::newRow("reset, records with a partial one after them")
            << true << "abc" + Blanks(87) + Blanks(12) << true << true;
        QTest::newRow("delete, blank records") << false << Blanks(30) << true << false;
        QTest::newRow("delete, records") << false << "r1" + Blanks(58) << true << true;
        QTest::newRow("delete, records while no task was loaded")
            << false << "r1" + Blanks(58) << false << true;
    }

    void resetAndDeleteKeepOnlyData() {
        QFETCH(bool, reset);
        QFETCH(std::string, stored);
        QFETCH(bool, taskLoaded);
        QFETCH(bool, kept);
        Write(KeptStorePath(store_.Path()), OldRecords);
        Write(KeptTaskPath(store_.Path()), OldTask);
        if (stored != Missing) {
            Write(store_.Path(), stored);
        }
        if (!taskLoaded) {
            task_.clear();
        }

        QCOMPARE(reset ? store_.Reset(task_) : store_.Delete(task_), kept);
        QCOMPARE(Read(store_.Path()), reset ? Blanks(30) : std::string(Missing));
        QCOMPARE(Read(KeptStorePath(store_.Path())), kept ? stored : OldRecords);
        QCOMPARE(Read(KeptTaskPath(store_.Path())),
                 kept ? (taskLoaded ? task_ : std::string(Missing)) : OldTask);
        QCOMPARE(TemporaryFiles(), QStringList());
    }

    // A keep that cannot write the task moves nothing: the records stay in the store, and what
    // was kept before stays too.
    void failedKeepLeavesEverything() {
        Write(KeptStorePath(store_.Path()), OldRecords);
        Write(KeptTaskPath(store_.Path()), OldTask);
        const std::string stored = "r1" + Blanks(58);
        Write(store_.Path(), stored);
        testing::FailWritesEndingIn("Previous.tsk");

        try {
            store_.Reset(task_);
            QFAIL("the reset went ahead without keeping the records");
        } catch (const DataFileError& error) {
            QCOMPARE(error.ErrorNumber(), ENOSPC);
            QCOMPARE(error.Path(), KeptTaskPath(store_.Path()));
        }
        QCOMPARE(Read(store_.Path()), stored);
        QCOMPARE(Read(KeptStorePath(store_.Path())), OldRecords);
        QCOMPARE(Read(KeptTaskPath(store_.Path())), OldTask);
        QCOMPARE(TemporaryFiles(), QStringList());
    }

    void restorePutsWholeRecordsBack_data() {
        QTest::addColumn<std::string>("kept");
        const std::string records = "r1" + Blanks(28) + Blanks(30) + "r3" + Blanks(28);
        QTest::newRow("whole records") << records;
        QTest::newRow("a blank record cut short after them") << records + Blanks(13);
    }

    void restorePutsWholeRecordsBack() {
        QFETCH(std::string, kept);
        store_.Reset(task_);
        Write(KeptStorePath(store_.Path()), kept);
        Write(KeptTaskPath(store_.Path()), task_);
        store_.AppendBlankRecord();

        RestoreKeptStore(store_);
        QCOMPARE(Read(store_.Path()), kept.substr(0, 90));
        QCOMPARE(store_.RecordCount(), 3);
        QCOMPARE(store_.CurrentRecord(), 0);
        QVERIFY(store_.Filled());
        QCOMPARE(Read(KeptStorePath(store_.Path())), std::string(Missing));
        QCOMPARE(Read(KeptTaskPath(store_.Path())), std::string(Missing));
        QCOMPARE(store_.ReadField(2, 0), std::string("r3"));
    }

    void restoreRefusedChangesNothing_data() {
        QTest::addColumn<std::string>("store");
        QTest::addColumn<std::string>("kept"); // Missing: none
        QTest::addColumn<int>("errorNumber");
        QTest::newRow("the store holds data") << "new" + Blanks(27) << Blanks(60) << EEXIST;
        QTest::newRow("less than a record kept") << Blanks(30) << "r1" + Blanks(8) << ENODATA;
        QTest::newRow("nothing kept") << Blanks(30) << std::string(Missing) << ENODATA;
    }

    void restoreRefusedChangesNothing() {
        QFETCH(std::string, store);
        QFETCH(std::string, kept);
        QFETCH(int, errorNumber);
        Write(store_.Path(), store);
        if (kept != Missing) {
            Write(KeptStorePath(store_.Path()), kept);
        }
        store_.TakeOverRecords(1);

        try {
            RestoreKeptStore(store_);
            QFAIL("restored");
        } catch (const DataFileError& error) {
            QCOMPARE(error.ErrorNumber(), errorNumber);
        }
        QCOMPARE(Read(store_.Path()), store);
        QCOMPARE(Read(KeptStorePath(store_.Path())), kept);
        QCOMPARE(store_.RecordCount(), 1);
    }

    void trimToWholeRecords_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("whole");
        QTest::addColumn<int>("recordCount");
        QTest::addColumn<int>("currentAfter");
        QTest::newRow("whole records stay") << 90 << 2 << 3 << 3 << 2;
        QTest::newRow("a partial record goes") << 100 << 3 << 3 << 3 << 2;
        QTest::newRow("less than one record") << 25 << 0 << 0 << 1 << 0;
    }

    void trimToWholeRecords() {
        QFETCH(int, length);
        QFETCH(int, current);
        QFETCH(int, whole);
        QFETCH(int, recordCount);
        QFETCH(int, currentAfter);
        Write(store_.Path(), std::string(static_cast<std::size_t>(length), 'd'));
        store_.TakeOverRecords(4);
        store_.SetCurrentRecord(current);

        QCOMPARE(store_.TrimToWholeRecords(), whole);
        QCOMPARE(Read(store_.Path()), std::string(static_cast<std::size_t>(whole) * 30, 'd'));
        QCOMPARE(store_.RecordCount(), recordCount);
        QCOMPARE(store_.CurrentRecord(), currentAfter);
    }

    // Counted in records of the kept task, whatever the active task is.
    void question_data() {
        QTest::addColumn<std::string>("keptTask"); // Missing: none
        QTest::addColumn<int>("keptBytes");
        QTest::addColumn<std::optional<std::string>>("question");
        const std::string fourFields = TaskBytes(50, 4);
        QTest::newRow("many") << fourFields << 278 * 200 + 17
                              << std::optional<std::string>(
                                     "The last 278 records were kept. Restore them?");
        QTest::newRow("one") << fourFields << 200
                             << std::optional<std::string>("The last record was kept. Restore it?");
        QTest::newRow("less than one record") << fourFields << 199 << std::optional<std::string>();
        QTest::newRow("no task kept")
            << std::string(Missing) << 600 << std::optional<std::string>();
        QTest::newRow("kept task unusable")
            << ScrambleText("Untitled\r\n500\r\n") << 600 << std::optional<std::string>();
    }

    void question() {
        QFETCH(std::string, keptTask);
        QFETCH(int, keptBytes);
        QFETCH(std::optional<std::string>, question);
        if (keptTask != Missing) {
            Write(KeptTaskPath(store_.Path()), keptTask);
        }
        Write(KeptStorePath(store_.Path()), "x" + Blanks(keptBytes - 1));

        QCOMPARE(KeptRecordsQuestion(store_), question);
    }

    void restoreRecords_data() {
        QTest::addColumn<std::string>("keptTask"); // Missing: none
        QTest::addColumn<std::string>("refusal");  // empty: restored
        QTest::newRow("same shape") << TaskBytes(10, 3) << std::string();
        QTest::newRow("other field count")
            << TaskBytes(10, 2)
            << std::string("The kept records have 2 fields of 10 characters, but the active task "
                           "has 3 fields of 10 characters, so they cannot be restored into it.");
        QTest::newRow("other field length")
            << TaskBytes(15, 2)
            << std::string("The kept records have 2 fields of 15 characters, but the active");
        QTest::newRow("no task kept")
            << std::string(Missing)
            << std::string("The kept records cannot be restored: the task they were captured "
                           "with was not kept with them.");
    }

    void restoreRecords() {
        QFETCH(std::string, keptTask);
        QFETCH(std::string, refusal);
        store_.Reset(task_);
        const std::string kept = "r1" + Blanks(88);
        Write(KeptStorePath(store_.Path()), kept);
        if (keptTask != Missing) {
            Write(KeptTaskPath(store_.Path()), keptTask);
        }

        const std::optional<std::string> refused = RestoreKeptRecords(store_);
        if (refusal.empty()) {
            QCOMPARE(refused, std::optional<std::string>());
            QCOMPARE(Read(store_.Path()), kept);
            QCOMPARE(store_.RecordCount(), 3);
            return;
        }
        QVERIFY(refused);
        QVERIFY2(refused->starts_with(refusal), refused->c_str());
        // Where they stay, and what to open to get them back when the task is the obstacle.
        QVERIFY(refused->find(KeptStorePath(store_.Path())) != std::string::npos);
        QCOMPARE(refused->find(KeptTaskPath(store_.Path())) != std::string::npos,
                 keptTask != Missing);
        QCOMPARE(Read(store_.Path()), Blanks(30));
        QCOMPARE(Read(KeptStorePath(store_.Path())), kept);
        QCOMPARE(store_.RecordCount(), 1);
    }

private:
    static void Write(const std::string& path, const std::string& bytes) {
        DataFile file = OpenDataFile(path);
        file.Truncate(0);
        file.Write(0, bytes);
        file.Close();
    }

    static std::string Read(const std::string& path) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            return Missing;
        }
        return OpenDataFile(path).ReadAll();
    }

    // Files besides the store's, the kept pair and the task: what a keep left half done.
    QStringList TemporaryFiles() const {
        const QFileInfo store(QString::fromStdString(store_.Path()));
        QStringList names = store.dir().entryList(QDir::Files | QDir::Hidden);
        names.removeIf([](const QString& name) {
            return name == "Main.Dat" || name == "Previous.Dat" || name == "Previous.tsk" ||
                   name.endsWith(".tsk");
        });
        return names;
    }

    std::optional<QTemporaryDir> dir_;
    RecordStore store_;
    // The bytes of the task file the store's records have the shape of.
    std::string task_;
};

QTEST_GUILESS_MAIN(KeptStoreTest)
#include "KeptStoreTest.moc"
