#include "tasks/ActiveTask.h"

#include "TaskFileFixture.h"
#include "tasks/TaskText.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace skrivo;

using Texts = std::vector<std::string>;
using Numbers = std::vector<std::int32_t>;

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(Texts)
Q_DECLARE_METATYPE(Numbers)
Q_DECLARE_METATYPE(TaskLoad)
Q_DECLARE_METATYPE(TaskLines::Status)

namespace {

constexpr auto kMax = std::numeric_limits<std::int32_t>::max();

// A working folder holding Current.tsk with the given plain text, stored scrambled.
struct WorkingFolder {
    QTemporaryDir dir;
    DataFolders folders = testing::WorkingIn(dir);
    ActiveTask task;

    void WriteTask(const std::string& plain) { testing::WriteActiveTask(folders, plain); }

    // What a task loaded earlier left: two fields of 30 from "old.tsk".
    void SetOldTask() {
        task.FieldLength = 30;
        task.FieldCount = 2;
        task.RecordLength = 60;
        task.FieldCaptions = {"Field 1", "Field 2"};
        task.PasteRank = {1, 0};
        task.Title = "old.tsk";
        task.FileBytes = "old task";
    }
};

// The ranking exactly as first described: repeated selection of the smallest paste number above
// the last one chosen, with a ceiling that no number in these tests reaches.
Numbers RankBySelection(const Numbers& paste) {
    Numbers rank(paste.size(), 0);
    std::int64_t last = -1;
    std::size_t chosen = 0;
    for (std::size_t k = 0; k < paste.size(); ++k) {
        std::int64_t best = 1000000;
        for (std::size_t l = 0; l < paste.size(); ++l) {
            if (paste[l] < best && paste[l] > last) {
                best = paste[l];
                chosen = l;
            }
        }
        rank[chosen] = static_cast<std::int32_t>(k);
        last = paste[chosen];
    }
    return rank;
}

} // namespace

class ActiveTaskTest : public QObject {
    Q_OBJECT

private slots:
    void load_data() {
        QTest::addColumn<std::string>("plain");
        QTest::addColumn<int>("fieldLength");
        QTest::addColumn<Texts>("captions");
        QTest::addColumn<Numbers>("rank");
        QTest::addColumn<std::string>("title");

        const std::string reversed = "Untitled\r\n500\r\n1:4\r\n2:3\r\n3:2\r\n4:1";
        const Texts fourCaptions{"Field 1", "Field 2", "Field 3", "Field 4"};
        QTest::newRow("reversed") << reversed << 500 << fourCaptions << Numbers{3, 2, 1, 0}
                                  << std::string("Untitled");
        QTest::newRow("trailing CR LF pairs")
            << reversed + "\r\n\r\n\r\n"
            << 500 << fourCaptions << Numbers{3, 2, 1, 0} << std::string("Untitled");
        QTest::newRow("full path, bare name")
            << std::string("/home/ann/Tasks/orders.tsk\r\n20\r\n1:1") << 20 << Texts{"Field 1"}
            << Numbers{0} << std::string("orders.tsk");
        QTest::newRow("sample name") << std::string("demo1.tsk\r\n20\r\n1:1") << 20
                                     << Texts{"Field 1"} << Numbers{0} << std::string("demo1.tsk");
        QTest::newRow("empty middle lines are fields")
            << std::string("t\r\n20\r\n1:2\r\n\r\n3:1\r\n") << 20 << Texts{"Field 1", "", "Field 3"}
            << Numbers{2, 0, 1} << std::string("t");
        QTest::newRow("blanks in captions")
            << std::string("t\r\n20\r\n 1:2   \r\n2 :1 ") << 20 << Texts{"Field  1", "Field 2 "}
            << Numbers{1, 0} << std::string("t");
        QTest::newRow("line without colon")
            << std::string("t\r\n20\r\n1:1\r\nabc") << 20 << Texts{"Field 1", ""} << Numbers{1, 0}
            << std::string("t");
        QTest::newRow("lone CR separates") << std::string("t\r20\r1:1") << 20 << Texts{"Field 1"}
                                           << Numbers{0} << std::string("t");
        QTest::newRow("field length half to even")
            << std::string("t\r\n10.5\r\n1:1") << 10 << Texts{"Field 1"} << Numbers{0}
            << std::string("t");
        QTest::newRow("paste numbers from a million up")
            << std::string("t\r\n20\r\n1:2000000\r\n2:1000000\r\n3:5") << 20
            << Texts{"Field 1", "Field 2", "Field 3"} << Numbers{2, 1, 0} << std::string("t");
        QTest::newRow("largest record") << std::string("t\r\n1048576\r\n1:1") << 1048576
                                        << Texts{"Field 1"} << Numbers{0} << std::string("t");
        QTest::newRow("UTF-8 title") << std::string("/home/ann/Bücher.tsk\r\n20\r\n1:1") << 20
                                     << Texts{"Field 1"} << Numbers{0} << std::string("Bücher.tsk");
    }
    void load() {
        QFETCH(std::string, plain);
        QFETCH(int, fieldLength);
        QFETCH(Texts, captions);
        QFETCH(Numbers, rank);
        QFETCH(std::string, title);

        WorkingFolder folder;
        folder.WriteTask(plain);
        QCOMPARE(LoadActiveTask(folder.folders, folder.task), TaskLoad::Loaded);
        const ActiveTask& s = folder.task;
        QCOMPARE(s.FieldLength, fieldLength);
        QCOMPARE(s.FieldCount, static_cast<std::int32_t>(captions.size()));
        QCOMPARE(s.RecordLength, std::int64_t{fieldLength} * s.FieldCount);
        QCOMPARE(s.FieldCaptions, captions);
        QCOMPARE(s.PasteRank, rank);
        QCOMPARE(s.Title, title);
        QCOMPARE(s.FileBytes, ScrambleText(plain));
    }

    void recordLength() {
        WorkingFolder folder;
        folder.WriteTask("Untitled\r\n500\r\n1:3\r\n2:2\r\n3:1\r\n");
        QCOMPARE(LoadActiveTask(folder.folders, folder.task), TaskLoad::Loaded);
        QCOMPARE(folder.task.RecordLength, std::int64_t{1500});
    }

    void unusable_data() {
        QTest::addColumn<std::string>("plain");

        QTest::newRow("LF only reads as one line") << std::string("t\n500\n1:1\n");
        QTest::newRow("no task line") << std::string("t\r\n500\r\n\r\n\r\n");
        QTest::newRow("name only") << std::string("t");
        QTest::newRow("empty file") << std::string();
        QTest::newRow("field length 0") << std::string("t\r\n0\r\n1:1");
        QTest::newRow("field length not a number") << std::string("t\r\nabc\r\n1:1");
        QTest::newRow("field length negative") << std::string("t\r\n-20\r\n1:1");
        QTest::newRow("record beyond 32 bits") << std::string("t\r\n1073741824\r\n1:1\r\n2:2");
        QTest::newRow("record beyond 1 MiB") << std::string("t\r\n524289\r\n1:1\r\n2:2");
        QTest::newRow("field length 1e9") << std::string("t\r\n1e9\r\n1:1\r\n2:2");
        QTest::newRow("field length saturated") << std::string("t\r\n1e300\r\n1:1\r\n2:2");
        QTest::newRow("byte 0") << std::string("t\r\n20\r\n1:1\0", 11);
        // A task in all else, yet longer than any task file is read.
        QTest::newRow("longer than a task file") << "t\r\n20\r\n1:1" + std::string(2 << 20, ' ');
    }
    void unusable() {
        QFETCH(std::string, plain);
        WorkingFolder folder;
        folder.WriteTask(plain);
        ActiveTask& s = folder.task;
        folder.SetOldTask();

        QCOMPARE(LoadActiveTask(folder.folders, s), TaskLoad::Unusable);
        QCOMPARE(s.FieldLength, 0);
        QCOMPARE(s.FieldCount, 0);
        QCOMPARE(s.RecordLength, std::int64_t{0});
        QVERIFY(s.FieldCaptions.empty());
        QVERIFY(s.PasteRank.empty());
        QVERIFY(s.Title.empty());
        // Bytes of an older task must never pass for the task of the records kept next.
        QVERIFY(s.FileBytes.empty());
    }

    void missing() {
        WorkingFolder folder;
        ActiveTask& s = folder.task;
        folder.SetOldTask();

        QCOMPARE(LoadActiveTask(folder.folders, s), TaskLoad::Missing);
        QCOMPARE(s.FieldLength, 30);
        QCOMPARE(s.FieldCount, 2);
        QCOMPARE(s.RecordLength, std::int64_t{60});
        QCOMPARE(s.FieldCaptions, (Texts{"Field 1", "Field 2"}));
        QCOMPARE(s.PasteRank, (Numbers{1, 0}));
        QCOMPARE(s.Title, std::string("old.tsk"));
        QCOMPARE(s.FileBytes, std::string("old task"));
        // Looking must not create the file.
        QVERIFY(!QFile::exists(QString::fromStdString(ActiveTaskPath(folder.folders))));
    }

    void pasteRank_data() {
        QTest::addColumn<Numbers>("paste");
        QTest::addColumn<Numbers>("rank");

        QTest::newRow("reversed") << Numbers{4, 3, 2, 1} << Numbers{3, 2, 1, 0};
        QTest::newRow("2, 7, 1") << Numbers{2, 7, 1} << Numbers{1, 2, 0};
        QTest::newRow("repeat 5, 5, 2") << Numbers{5, 5, 2} << Numbers{2, 0, 0};
        QTest::newRow("all equal") << Numbers{3, 3, 3} << Numbers{2, 0, 0};
        QTest::newRow("repeat below the largest") << Numbers{1, 1, 9} << Numbers{0, 0, 2};
        QTest::newRow("a million and more")
            << Numbers{1000000, 5, kMax, 999999} << Numbers{2, 0, 3, 1};
        QTest::newRow("zero and negative") << Numbers{0, -4, 7} << Numbers{1, 0, 2};
        QTest::newRow("one line") << Numbers{6} << Numbers{0};
        QTest::newRow("none") << Numbers{} << Numbers{};
    }
    void pasteRank() {
        QFETCH(Numbers, paste);
        QFETCH(Numbers, rank);
        QCOMPARE(ComputePasteRank(paste), rank);
    }

    // Below the old ceiling and from 0 up, the ranking matches repeated selection exactly,
    // repeats included.
    void pasteRankMatchesSelection() {
        QRandomGenerator random(20240611);
        for (int round = 0; round < 2000; ++round) {
            Numbers paste(random.bounded(1, 9));
            for (auto& n : paste) {
                n = random.bounded(0, 6);
            }
            QCOMPARE(ComputePasteRank(paste), RankBySelection(paste));
        }
    }

    void readTaskLines_data() {
        QTest::addColumn<std::string>("plain");
        QTest::addColumn<TaskLines::Status>("status");
        QTest::addColumn<Texts>("lines");
        QTest::addColumn<Numbers>("copy");
        QTest::addColumn<Numbers>("paste");

        using S = TaskLines::Status;
        QTest::newRow("reversed, trailing empty lines")
            << std::string("Untitled\r\n500\r\n1:4\r\n2:3\r\n3:2\r\n4:1\r\n\r\n") << S::Read
            << Texts{"1:4", "2:3", "3:2", "4:1"} << Numbers{1, 2, 3, 4} << Numbers{4, 3, 2, 1};
        QTest::newRow("gaps, blanks")
            << std::string("t\r\n20\r\n 1 :1 \r\n4:4\r\n8:8") << S::Read
            << Texts{" 1 :1 ", "4:4", "8:8"} << Numbers{1, 4, 8} << Numbers{1, 4, 8};
        QTest::newRow("beyond 16 bits")
            << std::string("t\r\n20\r\n40000:70000\r\n1e12:2") << S::Read
            << Texts{"40000:70000", "1e12:2"} << Numbers{40000, kMax} << Numbers{70000, 2};
        QTest::newRow("halves to even") << std::string("t\r\n20\r\n2.5:3.5") << S::Read
                                        << Texts{"2.5:3.5"} << Numbers{2} << Numbers{4};
        QTest::newRow("line 2 is not read")
            << std::string("t\r\n\r\n1:1") << S::Read << Texts{"1:1"} << Numbers{1} << Numbers{1};
        QTest::newRow("no task line")
            << std::string("t\r\n500") << S::Unusable << Texts{} << Numbers{} << Numbers{};
        QTest::newRow("only an empty task line")
            << std::string("t\r\n500\r\n\r\n") << S::Unusable << Texts{} << Numbers{} << Numbers{};
        QTest::newRow("line without colon") << std::string("t\r\n500\r\n1:1\r\n\r\n3:3")
                                            << S::Unusable << Texts{} << Numbers{} << Numbers{};
        QTest::newRow("byte 0") << std::string("t\r\n500\r\n1:1\0", 12) << S::Unusable << Texts{}
                                << Numbers{} << Numbers{};
        QTest::newRow("longer than a task file")
            << "t\r\n500\r\n1:1" + std::string(2 << 20, ' ') << S::Unusable << Texts{} << Numbers{}
            << Numbers{};
    }
    void readTaskLines() {
        QFETCH(std::string, plain);
        QFETCH(TaskLines::Status, status);
        QFETCH(Texts, lines);
        QFETCH(Numbers, copy);
        QFETCH(Numbers, paste);

        WorkingFolder folder;
        folder.WriteTask(plain);
        const TaskLines read = ReadTaskLines(ActiveTaskPath(folder.folders));
        QCOMPARE(read.Result, status);
        QCOMPARE(read.Lines, lines);
        QCOMPARE(read.CopyNumbers, copy);
        QCOMPARE(read.PasteNumbers, paste);
    }

    void readTaskLinesMissing() {
        WorkingFolder folder;
        const std::string path = ActiveTaskPath(folder.folders);
        QCOMPARE(ReadTaskLines(path).Result, TaskLines::Status::Missing);
        QVERIFY(!QFile::exists(QString::fromStdString(path)));
    }
};

QTEST_APPLESS_MAIN(ActiveTaskTest)
#include "ActiveTaskTest.moc"
