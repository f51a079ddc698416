#include "tasks/EditorTask.h"

#include "store/DataFile.h"
#include "tasks/TaskText.h"

#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <string>
#include <vector>

using namespace skrivo;

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

class EditorTaskTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(dir_.isValid()); }

    void splits_data() {
        QTest::addColumn<std::string>("text");
        QTest::addColumn<std::string>("name");
        QTest::addColumn<std::string>("fieldLength");
        QTest::addColumn<std::vector<std::string>>("lines");

        using Lines = std::vector<std::string>;
        QTest::newRow("a task") << std::string("/t/a.tsk\r\n20\r\n1:1\r\n2:3")
                                << std::string("/t/a.tsk") << std::string("20")
                                << Lines{"1:1", "2:3"};
        // A line break pasted into a box is CR LF in the file, one new line in the box.
        QTest::newRow("lone CR and stray LF")
            << std::string("n\r\n5\r\n1:1\r2:\n2") << std::string("n") << std::string("5")
            << Lines{"1:1", "2:2"};
        QTest::newRow("no task lines")
            << std::string("n\r\n5") << std::string("n") << std::string("5") << Lines{""};
        QTest::newRow("empty file") << std::string() << std::string() << std::string() << Lines{""};
    }
    void splits() {
        QFETCH(std::string, text);
        QFETCH(std::string, name);
        QFETCH(std::string, fieldLength);
        QFETCH(std::vector<std::string>, lines);

        const EditorTask task = SplitEditorTask(text);
        QCOMPARE(task.Name, name);
        QCOMPARE(task.FieldLength, fieldLength);
        QCOMPARE(task.Lines, lines);
        QVERIFY(!task.TooManyLines());
    }

    // Too many lines are counted but not split; trailing empty lines alone never make too many.
    void lineCountBound() {
        const auto lineBreaks = [](std::int64_t count) {
            std::string text;
            for (std::int64_t i = 0; i < count; ++i) {
                text += "\r\n";
            }
            return text;
        };
        const EditorTask trailing =
            SplitEditorTask("n\r\n5\r\n1:1" + lineBreaks(LargestEditorTaskLineCount + 5));
        QCOMPARE(trailing.Lines, std::vector<std::string>{"1:1"});

        std::string many = "n\r\n5\r\n";
        for (std::int64_t i = 0; i <= LargestEditorTaskLineCount; ++i) {
            many += "1:1\r\n";
        }
        many += "1:1";
        const EditorTask tooMany = SplitEditorTask(many);
        QVERIFY(tooMany.TooManyLines());
        QCOMPARE(tooMany.LineCount, LargestEditorTaskLineCount + 2);
        QVERIFY(tooMany.Lines.empty());
    }

    // Current.tsk is stored scrambled; a sample task's bare name becomes its place in TasksDir,
    // whatever its case.
    void readsActiveTask_data() {
        QTest::addColumn<std::string>("name");
        QTest::addColumn<std::string>("shown");
        QTest::newRow("a named task")
            << std::string("/home/u/a.tsk") << std::string("/home/u/a.tsk");
        QTest::newRow("a sample") << std::string("Demo1.tsk") << std::string("/tasks/Demo1.tsk");
        QTest::newRow("another name") << std::string("demo3.tsk") << std::string("demo3.tsk");
    }
    void readsActiveTask() {
        QFETCH(std::string, name);
        QFETCH(std::string, shown);
        const std::string path = Path("Current.tsk");
        WriteBytes(path, ScrambleText(name + "\r\n30\r\n1:1\r\n2:2"));

        const EditorTask task = ReadActiveTaskForEditor(path, "/tasks/");
        QCOMPARE(task.Name, shown);
        QCOMPARE(task.FieldLength, std::string("30"));
        QCOMPARE(task.Lines, (std::vector<std::string>{"1:1", "2:2"}));
    }

    void activeTaskReadWithinItsBound() {
        const std::string path = Path("Current.tsk");
        WriteBytes(path, std::string(static_cast<std::size_t>(LargestTaskFileBytes) + 1, 'x'));
        try {
            ReadActiveTaskForEditor(path, "/tasks/");
            QFAIL("a task file beyond the bound was read");
        } catch (const DataFileError& error) {
            QCOMPARE(error.ErrorKind(), DataFileError::Kind::TooLarge);
        }
    }

private:
    std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }

    QTemporaryDir dir_;
};

QTEST_APPLESS_MAIN(EditorTaskTest)
#include "EditorTaskTest.moc"
