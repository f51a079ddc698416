// --help and --version are found wherever they stand, but never in the file name --log takes.

#include "app/InfoOptions.h"

#include <QTest>
#include <vector>

using namespace skrivo;

Q_DECLARE_METATYPE(skrivo::InfoOption)

class InfoOptionsTest : public QObject {
    Q_OBJECT

private slots:
    void found_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<InfoOption>("option");
        QTest::newRow("none") << QStringList{} << InfoOption::None;
        QTest::newRow("--help") << QStringList{"--help"} << InfoOption::Help;
        QTest::newRow("-h") << QStringList{"-h"} << InfoOption::Help;
        QTest::newRow("--version") << QStringList{"--version"} << InfoOption::Version;
        QTest::newRow("after --log and its file")
            << QStringList{"--log", "a.log", "--version"} << InfoOption::Version;
        QTest::newRow("the first one counts")
            << QStringList{"--version", "--help"} << InfoOption::Version;
        QTest::newRow("--log's file named --help")
            << QStringList{"--log", "--help"} << InfoOption::None;
        QTest::newRow("other arguments")
            << QStringList{"--helpme", "-version", "help"} << InfoOption::None;
    }
    void found() {
        QFETCH(QStringList, arguments);
        QFETCH(InfoOption, option);
        std::vector<QByteArray> bytes{"skrivo"};
        for (const QString& argument : arguments) {
            bytes.push_back(argument.toUtf8());
        }
        std::vector<const char*> argv;
        for (const QByteArray& argument : bytes) {
            argv.push_back(argument.constData());
        }
        QCOMPARE(FindInfoOption(static_cast<int>(argv.size()), argv.data()), option);
    }
};

QTEST_APPLESS_MAIN(InfoOptionsTest)
#include "InfoOptionsTest.moc"
