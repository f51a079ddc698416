// --help and --version are found wherever they stand, but never in the file name --log takes;
// --backend's value is taken out of the arguments that Qt sees.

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

    void backendTaken_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("value"); // "-": none
        QTest::addColumn<QStringList>("left");
        QTest::newRow("none") << QStringList{"--log", "a"} << "-" << QStringList{"--log", "a"};
        QTest::newRow("separate") << QStringList{"--backend", "wayland", "x"} << "wayland"
                                  << QStringList{"x"};
        QTest::newRow("joined") << QStringList{"x", "--backend=x11"} << "x11" << QStringList{"x"};
        QTest::newRow("no value") << QStringList{"--backend"} << "" << QStringList{};
    }
    void backendTaken() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, value);
        QFETCH(QStringList, left);
        std::vector<QByteArray> bytes{"skrivo"};
        for (const QString& argument : arguments) {
            bytes.push_back(argument.toUtf8());
        }
        std::vector<char*> argv;
        for (QByteArray& argument : bytes) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        int argc = static_cast<int>(bytes.size());
        const std::optional<std::string> taken = TakeBackendOption(argc, argv.data());
        QCOMPARE(taken ? QString::fromStdString(*taken) : QString("-"), value);
        QStringList rest;
        for (int i = 1; i < argc; ++i) {
            rest << QString::fromUtf8(argv[static_cast<std::size_t>(i)]);
        }
        QCOMPARE(rest, left);
    }
};

QTEST_APPLESS_MAIN(InfoOptionsTest)
#include "InfoOptionsTest.moc"
