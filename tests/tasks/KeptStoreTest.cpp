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
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>

using namespace skrivo;

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(skrivo::DataFileError::Kind)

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

    // Every case starts with a kept pair; only a store holding data is kept, and never in place
    // of records still kept.
    void resetAndDeleteKeepOnlyData_data() {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<std::string>("stored"); // Missing: no store
        QTest::addColumn<bool>("taskLoaded");
        QTest::addColumn<std::string>("keptBefore");
        QTest::addColumn<bool>("kept");

        QTest::newRow("reset, blank records") << true << Blanks(90) << true << OldRecords << false;
        QTest::newRow("reset, no store")
            << true << std::string(Missing) << true << OldRecords << false;
        QTest::newRow("reset, one letter past the first 64 KiB")
            << true << Blanks(70'000) + "x" + Blanks(29) << true << OldRecords << true;
        QTest::newRow("reset, records with a partial one after them")
            << true << "abc" + Blanks(87) + Blanks(12) << true << OldRecords << true;
        QTest::newRow("delete, blank records")
            << false << Blanks(30) << true << OldRecords << false;
        QTest::newRow("delete, records")
            << false << "r1" + Blanks(58) << true << OldRecords << true;
        QTest::newRow("delete, records while no task was loaded")
            << false << "r1" + Blanks(58) << false << OldRecords << true;
        QTest::newRow("reset, records, blanks kept before")
            << true << "r1" + Blanks(58) << true << Blanks(30) << true;
    }

    void resetAndDeleteKeepOnlyData() {
        QFETCH(bool, reset);
        QFETCH(std::string, stored);
        QFETCH(bool, taskLoaded);
        QFETCH(std::string, keptBefore);
        QFETCH(bool, kept);
        Write(KeptStorePath(store_.Path()), keptBefore);
        Write(KeptTaskPath(store_.Path()), OldTask);
        if (stored != Missing) {
            Write(store_.Path(), stored);
        }
        if (!taskLoaded) {
            task_.clear();
        }

        QCOMPARE(reset ? store_.Reset(task_) : store_.Delete(task_), kept);
        QCOMPARE(Read(store_.Path()), reset ? Blanks(30) : std::string(Missing));
        // Blanks kept before hold nothing to lose; records kept before stay where they are.
        const bool replaced = keptBefore != OldRecords;
        const KeptGeneration next = KeptGenerationAt(store_.Path(), replaced ? 1 : 2);
        QCOMPARE(Read(KeptStorePath(store_.Path())), kept && replaced ? stored : keptBefore);
        QCOMPARE(Read(KeptTaskPath(store_.Path())),
                 kept && replaced ? (taskLoaded ? task_ : std::string(Missing)) : OldTask);
        if (!replaced) {
            QCOMPARE(Read(next.StorePath), kept ? stored : std::string(Missing));
            QCOMPARE(Read(next.TaskPath), kept && taskLoaded ? task_ : std::string(Missing));
        }
        // The new store's own task is the one given; a deleted store leaves none.
        QCOMPARE(Read(StoreTaskPath(store_.Path())),
                 reset && taskLoaded ? task_ : std::string(Missing));
        QCOMPARE(TemporaryFiles(), QStringList());
    }

    // The store is kept with the task it was made with, not with the one active when it goes:
    // records are never labelled with a task of another shape. Each keep finds a free pair.
    void keepsLabelRecordsWithTheirOwnTask() {
        const std::string captured = TaskBytes(10, 3);
        store_.Reset(captured);
        store_.WriteField(0, 0, "one");
        const std::string later = TaskBytes(15, 2);
        QVERIFY(store_.Reset(later));
        QCOMPARE(Read(KeptTaskPath(store_.Path())), captured);
        QCOMPARE(Read(StoreTaskPath(store_.Path())), later);

        store_.SetShape(15, 2);
        store_.WriteField(0, 0, "two");
        QVERIFY(store_.Delete(TaskBytes(20, 5)));
        const KeptGeneration second = KeptGenerationAt(store_.Path(), 2);
        QCOMPARE(Read(second.TaskPath), later);
        QCOMPARE(Read(second.StorePath).substr(0, 3), std::string("two"));
        QCOMPARE(Read(KeptStorePath(store_.Path())).substr(0, 3), std::string("one"));
        QCOMPARE(Read(StoreTaskPath(store_.Path())), std::string(Missing));
        // A third keep skips a pair whose records file is not Skrivo's to replace.
        QVERIFY(QFile::link(dir_->filePath("elsewhere"), dir_->filePath("Previous.3.Dat")));
        QCOMPARE(NextKeptGeneration(store_.Path()), KeptGenerationAt(store_.Path(), 4));
    }

    // A keep that cannot write the task moves nothing: the records stay in the store, and what
    // was kept before stays too.
    void failedKeepLeavesEverything() {
        Write(KeptStorePath(store_.Path()), OldRecords);
        Write(KeptTaskPath(store_.Path()), OldTask);
        const std::string stored = "r1" + Blanks(58);
        Write(store_.Path(), stored);
        testing::FailWritesEndingIn("Previous.2.tsk");

        try {
            store_.Reset(task_);
            QFAIL("the reset went ahead without keeping the records");
        } catch (const DataFileError& error) {
            QVERIFY(error.DiskFull());
            QCOMPARE(error.Path(), KeptGenerationAt(store_.Path(), 2).TaskPath);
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
        // What a kill leaves while a capture waits for the next row's first copy.
        QTest::newRow("the blank record added for the next row") << records + Blanks(30);
        QTest::newRow("two blank records and part of one") << records + Blanks(67);
    }

    void restorePutsWholeRecordsBack() {
        QFETCH(std::string, kept);
        store_.Reset(task_);
        Write(KeptStorePath(store_.Path()), kept);
        Write(KeptTaskPath(store_.Path()), task_);
        store_.AppendBlankRecord();

        QCOMPARE(KeptRecordCount(KeptGenerationAt(store_.Path(), 1), 30), 3);
        RestoreKeptStore(store_, KeptGenerationAt(store_.Path(), 1));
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
        QTest::addColumn<DataFileError::Kind>("kind");
        QTest::newRow("the store holds data")
            << "new" + Blanks(27) << Blanks(60) << DataFileError::Kind::StoreHoldsData;
        QTest::newRow("less than a record kept")
            << Blanks(30) << "r1" + Blanks(8) << DataFileError::Kind::NothingKept;
        QTest::newRow("nothing kept")
            << Blanks(30) << std::string(Missing) << DataFileError::Kind::NothingKept;
        QTest::newRow("only blank records kept")
            << Blanks(30) << Blanks(60) << DataFileError::Kind::NothingKept;
        QTest::newRow("kept records are a link")
            << Blanks(30) << std::string("->") << DataFileError::Kind::SymbolicLink;
        QTest::newRow("kept records are a folder")
            << Blanks(30) << std::string("/") << DataFileError::Kind::NotOrdinaryFile;
    }

    void restoreRefusedChangesNothing() {
        QFETCH(std::string, store);
        QFETCH(std::string, kept);
        QFETCH(DataFileError::Kind, kind);
        Write(store_.Path(), store);
        const QString keptPath = QString::fromStdString(KeptStorePath(store_.Path()));
        const QString elsewhere = dir_->filePath("elsewhere.Dat");
        if (kept == "->") {
            // Records that look whole: only the link stands in the way.
            Write(elsewhere.toStdString(), "r1" + Blanks(29));
            QVERIFY(QFile::link(elsewhere, keptPath));
        } else if (kept == "/") {
            QVERIFY(QDir().mkdir(keptPath));
        } else if (kept != Missing) {
            Write(keptPath.toStdString(), kept);
        }
        store_.TakeOverRecords(1);

        try {
            RestoreKeptStore(store_, KeptGenerationAt(store_.Path(), 1));
            QFAIL("restored");
        } catch (const DataFileError& error) {
            QCOMPARE(error.ErrorKind(), kind);
        }
        QCOMPARE(Read(store_.Path()), store);
        if (kept == "->") {
            QVERIFY(QFileInfo(keptPath).isSymLink());
            QCOMPARE(Read(elsewhere.toStdString()), "r1" + Blanks(29));
            return;
        }
        if (kept == "/") {
            QVERIFY(QFileInfo(keptPath).isDir());
            return;
        }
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

    // Counted in records of the kept task, whatever the active task is; records that cannot be
    // restored are named, never passed over.
    void offer_data() {
        QTest::addColumn<std::string>("keptTask"); // Missing: none; "->": a link to a good one
        QTest::addColumn<std::string>("keptRecords");
        QTest::addColumn<std::string>("question");
        QTest::addColumn<std::string>("notice"); // how it starts
        const std::string fourFields = TaskBytes(50, 4);
        const std::string record = "x" + Blanks(199);
        auto records = [&](int count) {
            std::string bytes;
            for (int r = 0; r < count; ++r) {
                bytes += record;
            }
            return bytes;
        };
        QTest::newRow("many") << fourFields << records(278) + Blanks(17)
                              << std::string("The last 278 records were kept. Restore them?")
                              << std::string();
        QTest::newRow("one") << fourFields << records(1)
                             << std::string("The last record was kept. Restore it?")
                             << std::string();
        QTest::newRow("the blank record of an interrupted capture")
            << fourFields << records(143) + Blanks(200)
            << std::string("The last 143 records were kept. Restore them?") << std::string();
        QTest::newRow("less than one record")
            << fourFields << records(1).substr(0, 199) << std::string() << std::string(Missing);
        QTest::newRow("only blanks")
            << fourFields << Blanks(400) << std::string() << std::string(Missing);
        QTest::newRow("no task kept")
            << std::string(Missing) << records(3) << std::string()
            << std::string("The kept records cannot be restored: the task they were captured "
                           "with was not kept with them.");
        QTest::newRow("kept task damaged")
            << ScrambleText("Untitled\r\n500\r\n") << records(3) << std::string()
            << std::string("The kept records cannot be restored: the task they were captured "
                           "with,\n%t\nis damaged.");
        QTest::newRow("kept task a link")
            << std::string("->") << records(3) << std::string()
            << std::string("The kept records could not be restored.\n\nFile: %t\nError: it is "
                           "a symbolic link");
    }

    void offer() {
        QFETCH(std::string, keptTask);
        QFETCH(std::string, keptRecords);
        QFETCH(std::string, question);
        QFETCH(std::string, notice);
        const QString taskPath = QString::fromStdString(KeptTaskPath(store_.Path()));
        if (const std::size_t at = notice.find("%t"); at != std::string::npos) {
            notice.replace(at, 2, taskPath.toStdString());
        }
        if (keptTask == "->") {
            Write(dir_->filePath("good.tsk").toStdString(), TaskBytes(50, 4));
            QVERIFY(QFile::link(dir_->filePath("good.tsk"), taskPath));
        } else if (keptTask != Missing) {
            Write(taskPath.toStdString(), keptTask);
        }
        Write(KeptStorePath(store_.Path()), keptRecords);

        const std::optional<KeptRecordsOffer> offer = CheckKeptRecords(store_);
        if (notice == Missing) {
            QVERIFY(!offer);
            return;
        }
        QVERIFY(offer);
        QCOMPARE(offer->Question, question);
        QVERIFY2(offer->Notice.starts_with(notice), offer->Notice.c_str());
        if (!notice.empty()) {
            // Where the records stay, so that nothing is hidden.
            QVERIFY(offer->Notice.ends_with("They stay kept in\n" + KeptStorePath(store_.Path()) +
                                            "\nuntil they are restored."));
        }
    }

    // Kept records whose file is a link are named; nothing is moved or followed.
    void linkedKeptRecordsAreNamed() {
        Write(KeptTaskPath(store_.Path()), task_);
        Write(dir_->filePath("elsewhere").toStdString(), "r1" + Blanks(29));
        QVERIFY(QFile::link(dir_->filePath("elsewhere"),
                            QString::fromStdString(KeptStorePath(store_.Path()))));
        store_.Reset(task_);

        const std::optional<KeptRecordsOffer> offer = CheckKeptRecords(store_);
        QVERIFY(offer);
        QCOMPARE(offer->Question, std::string());
        QCOMPARE(offer->Notice, "The kept records could not be restored.\n\nFile: " +
                                    KeptStorePath(store_.Path()) +
                                    "\nError: " + SymbolicLinkReason() + "\n\nThey stay kept in\n" +
                                    KeptStorePath(store_.Path()) + "\nuntil they are restored.");
        QVERIFY(RestoreKeptRecords(store_, KeptGenerationAt(store_.Path(), 1)));
        QVERIFY(QFileInfo(QString::fromStdString(KeptStorePath(store_.Path()))).isSymLink());
        QCOMPARE(Read(store_.Path()), Blanks(30));
    }

    // With several pairs kept, the most recent records of the active task's shape are offered;
    // when none has it, the most recent of all, whose refusal says how to get them.
    void offerChoosesAmongKeptPairs_data() {
        QTest::addColumn<int>("fieldCount"); // of the active task
        QTest::addColumn<bool>("newestDamaged");
        QTest::addColumn<int>("offered"); // pair number
        QTest::addColumn<int>("count");
        QTest::newRow("older pair has the active shape") << 3 << false << 1 << 2;
        QTest::newRow("newest pair has the active shape") << 2 << false << 3 << 4;
        QTest::newRow("none has it: the newest") << 5 << false << 3 << 4;
        QTest::newRow("newest damaged, an older one fits") << 3 << true << 1 << 2;
    }

    void offerChoosesAmongKeptPairs() {
        QFETCH(int, fieldCount);
        QFETCH(bool, newestDamaged);
        QFETCH(int, offered);
        QFETCH(int, count);
        // Pair 1: 2 records of 3 fields, the oldest; pair 3: 4 records of 2 fields, the newest;
        // pair 2: blanks only.
        auto place = [&](int number, const std::string& task, const std::string& records, int age) {
            const KeptGeneration kept = KeptGenerationAt(store_.Path(), number);
            Write(kept.TaskPath, task);
            Write(kept.StorePath, records);
            std::filesystem::last_write_time(kept.StorePath,
                                             std::filesystem::file_time_type::clock::now() -
                                                 std::chrono::hours(age));
        };
        place(1, task_, ("a" + Blanks(29)) + ("b" + Blanks(29)), 3);
        place(2, task_, Blanks(90), 2);
        place(3, newestDamaged ? ScrambleText("x") : TaskBytes(10, 2),
              "c" + Blanks(19) + "d" + Blanks(19) + "e" + Blanks(19) + "f" + Blanks(19), 1);
        store_.SetShape(10, fieldCount);
        store_.Reset(TaskBytes(10, fieldCount));

        const std::optional<KeptRecordsOffer> offer = CheckKeptRecords(store_);
        QVERIFY(offer);
        QCOMPARE(offer->Kept, KeptGenerationAt(store_.Path(), offered));
        QCOMPARE(offer->Question,
                 "The last " + std::to_string(count) + " records were kept. Restore them?");
        QCOMPARE(offer->Notice.empty(), !newestDamaged);
        const std::optional<std::string> refused = RestoreKeptRecords(store_, offer->Kept);
        if (fieldCount == 5) {
            QVERIFY(refused);
            QVERIFY(refused->find(KeptGenerationAt(store_.Path(), 3).TaskPath) !=
                    std::string::npos);
            return;
        }
        QCOMPARE(refused, std::optional<std::string>());
        QCOMPARE(store_.RecordCount(), count);
        QCOMPARE(Read(KeptGenerationAt(store_.Path(), offered).StorePath), std::string(Missing));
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
        const std::string kept = "r1" + Blanks(58) + "r3" + Blanks(28);
        Write(KeptStorePath(store_.Path()), kept);
        if (keptTask != Missing) {
            Write(KeptTaskPath(store_.Path()), keptTask);
        }

        const std::optional<std::string> refused =
            RestoreKeptRecords(store_, KeptGenerationAt(store_.Path(), 1));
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
            return name == "Main.Dat" || name.startsWith("Previous.") || name.endsWith(".tsk");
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
