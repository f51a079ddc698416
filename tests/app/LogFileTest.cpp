// The --log option: taken out of the arguments Qt sees, and every skrivo.* message written to the
// file with its category, while the categories stay off without it.

#include "app/LogFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>
#include <vector>

// Declared as every category of the program is: debug lines off unless switched on.
Q_LOGGING_CATEGORY(testRuns, "skrivo.runs", QtInfoMsg)

class LogFileTest : public QObject {
    Q_OBJECT

private slots:
    void takeLogOption_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("absent") << QStringList{"Skrivo", "-style", "x"} << QString("<none>")
                                << QStringList{"Skrivo", "-style", "x"};
        QTest::newRow("alone") << QStringList{"Skrivo", "--log", "/tmp/a b.log"}
                               << QString("/tmp/a b.log") << QStringList{"Skrivo"};
        QTest::newRow("among others")
            << QStringList{"Skrivo", "-style", "x", "--log", "s.log", "-q"} << QString("s.log")
            << QStringList{"Skrivo", "-style", "x", "-q"};
        QTest::newRow("no file") << QStringList{"Skrivo", "--log"} << QString()
                                 << QStringList{"Skrivo"};
    }
    void takeLogOption() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, path);
        QFETCH(QStringList, left);
        std::vector<QByteArray> bytes;
        for (const QString& argument : arguments) {
            bytes.push_back(argument.toLocal8Bit());
        }
        std::vector<char*> argv;
        for (QByteArray& b : bytes) {
            argv.push_back(b.data());
        }
        argv.push_back(nullptr);
        int argc = static_cast<int>(arguments.size());

        const std::optional<QString> taken = skrivo::TakeLogOption(argc, argv.data());
        QCOMPARE(taken.value_or("<none>"), path);
        QStringList rest;
        for (int i = 0; i < argc; ++i) {
            rest << QString::fromLocal8Bit(argv[i]);
        }
        QCOMPARE(rest, left);
    }

    void fileGetsTheCategoriesThatWereOff() {
        QVERIFY(!testRuns().isDebugEnabled());
        QTemporaryDir dir;
        QString error;
        QVERIFY(!skrivo::StartLogFile(dir.filePath("missing/folder.log"), error));
        QVERIFY(error.contains("folder.log"));

        const QString path = dir.filePath("skrivo.log");
        QVERIFY2(skrivo::StartLogFile(path, error), qPrintable(error));
        qCDebug(testRuns) << "record" << 3 << "field" << 2;
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        QVERIFY2(written.contains("skrivo.runs debug: record 3 field 2"), written.constData());
    }

    // The log in the data folder: what the program says at info level and above, never the
    // debug lines; past its bound it moves aside once, so at most twice the bound stays.
    void keptLogIsBoundedAndLeavesOutDebugLines() {
        QTemporaryDir dir;
        const QString folder = dir.path() + "/";
        constexpr qint64 Limit = 4096;
        QVERIFY(skrivo::StartKeptLog(folder, Limit));
        qCInfo(testRuns) << "capture run started";
        qCDebug(testRuns) << "a key was pressed";
        QFile kept(folder + skrivo::KeptLogName);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        const QByteArray first = kept.readAll();
        kept.close();
        QVERIFY2(first.contains("skrivo.runs info: capture run started"), first.constData());
        QVERIFY(!first.contains("a key was pressed"));

        for (int line = 0; line < 400; ++line) {
            qCInfo(testRuns) << "line" << line;
        }
        skrivo::StopKeptLog();
        const QFileInfo current(folder + skrivo::KeptLogName);
        const QFileInfo older(folder + skrivo::KeptLogName + ".1");
        QVERIFY(older.exists());
        QVERIFY(current.size() < Limit);
        QVERIFY(older.size() < Limit + 200);
        QFile last(current.filePath());
        QVERIFY(last.open(QIODevice::ReadOnly));
        QVERIFY(last.readAll().contains("line 399"));
    }
};

QTEST_GUILESS_MAIN(LogFileTest)
#include "LogFileTest.moc"
