// The shipped sample tasks: what they hold, and when they are placed in the tasks folder.

#include "launcher/SampleTasks.h"

#include "tasks/TaskCheck.h"
#include "tasks/TaskText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <string>

using namespace skrivo;

namespace {

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class SampleTasksTest : public QObject {
    Q_OBJECT

private:
    std::optional<QTemporaryDir> dir_;

    QString Tasks() const { return dir_->filePath("Tasks/"); }

private slots:
    void init() {
        dir_.emplace();
        QVERIFY(QDir(dir_->path()).mkpath("Tasks"));
    }

    // Each sample is a scrambled task file whose line 1 is its bare name, and a task the editor
    // accepts as it stands.
    void shippedSamples_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("demo1") << "demo1.tsk"
                               << QByteArray("demo1.tsk\r\n100\r\n1:1\r\n2:2\r\n3:3");
        QTest::newRow("demo2") << "demo2.tsk"
                               << QByteArray("demo2.tsk\r\n100\r\n1:4\r\n2:3\r\n3:2\r\n4:1");
    }

    void shippedSamples() {
        QFETCH(QString, name);
        QFETCH(QByteArray, text);
        const std::string stored = ReadFile(SAMPLE_FOLDER + name).toStdString();
        QCOMPARE(QByteArray::fromStdString(ScrambleText(stored)), text);

        // Line 2 is the maximum field length, the task lines follow.
        const qsizetype first = text.indexOf("\r\n");
        const qsizetype second = text.indexOf("\r\n", first + 2);
        const TaskCheckResult check =
            CheckTaskText(text.mid(first + 2, second - first - 2).toStdString(),
                          text.mid(second + 2).toStdString());
        QVERIFY2(check.Valid, check.Message.c_str());
        QVERIFY(!check.RaisedFieldLength);
    }

    // Samples go in only while the folder holds no task file; files of other kinds do not count.
    void placeSamples_data() {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<bool>("placed");
        QTest::newRow("empty folder") << QStringList{} << true;
        QTest::newRow("other files only") << QStringList{"notes.txt", "tsk", "old.tsk.bak"} << true;
        QTest::newRow("a task of the user's") << QStringList{"mine.tsk"} << false;
        QTest::newRow("a task named in capitals") << QStringList{"MINE.TSK"} << false;
    }

    void placeSamples() {
        QFETCH(QStringList, present);
        QFETCH(bool, placed);
        for (const QString& name : present) {
            QFile file(Tasks() + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("mine");
        }

        PlaceSampleTasks(SAMPLE_FOLDER, Tasks().toStdString());

        for (const char* sample : SampleTaskNames) {
            const QString copy = Tasks() + sample;
            QCOMPARE(QFile::exists(copy), placed);
            if (placed) {
                QCOMPARE(ReadFile(copy), ReadFile(SAMPLE_FOLDER + QString(sample)));
                QVERIFY(QFile::permissions(copy) & QFile::WriteOwner);
            }
        }
        for (const QString& name : present) {
            QCOMPARE(ReadFile(Tasks() + name), QByteArray("mine"));
        }
    }

    // Neither missing samples nor a missing tasks folder stop a start.
    void nothingToPlace_data() {
        QTest::addColumn<QString>("samples");
        QTest::addColumn<QString>("tasks");
        QTest::newRow("no samples") << "nowhere/"
                                    << "Tasks/";
        QTest::newRow("no tasks folder") << SAMPLE_FOLDER << "missing/";
    }

    void nothingToPlace() {
        QFETCH(QString, samples);
        QFETCH(QString, tasks);
        const QString sampleFolder = samples.startsWith('/') ? samples : dir_->filePath(samples);
        PlaceSampleTasks(sampleFolder.toStdString(), dir_->filePath(tasks).toStdString());
        QCOMPARE(QDir(Tasks()).entryList(QDir::Files), QStringList());
        QVERIFY(!QFile::exists(dir_->filePath("missing")));
    }
};

QTEST_APPLESS_MAIN(SampleTasksTest)
#include "SampleTasksTest.moc"
