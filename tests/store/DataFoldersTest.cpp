#include "store/DataFolders.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <string>

using namespace skrivo;

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::optional<std::string>)

class DataFoldersTest : public QObject {
    Q_OBJECT

private slots:
    void init() { dir_.emplace(); }

    void specialFolderPath_data() {
        QTest::addColumn<std::string>("answer");
        QTest::addColumn<std::string>("folder");

        QTest::newRow("folder") << std::string("/data/user1") << std::string("/data/user1");
        QTest::newRow("trailing slash dropped")
            << std::string("/data/user1/") << std::string("/data/user1");
        QTest::newRow("no folder") << std::string("<bad>") << std::string("<bad>");
        QTest::newRow("empty") << std::string() << std::string("<bad>");
        QTest::newRow("relative") << std::string("data") << std::string("<bad>");
    }

    void specialFolderPath() {
        QFETCH(std::string, answer);
        QFETCH(std::string, folder);
        QCOMPARE(SpecialFolderPath(answer), folder);
    }

    void makeFolder_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("afterwards");

        QTest::newRow("one level") << "new/" << QStringList{"new"};
        QTest::newRow("missing parent") << "a/b/" << QStringList{};
        QTest::newRow("existing") << "./" << QStringList{};
    }

    void makeFolder() {
        QFETCH(QString, folder);
        QFETCH(QStringList, afterwards);
        MakeFolder(Root() + folder.toStdString());
        QCOMPARE(Folders(), afterwards);
    }

    // The platform's folder exists; only the two program levels are made below it, and the
    // launcher does not ask for the user name.
    void appDataFolderGiven_data() {
        QTest::addColumn<bool>("launcher");
        QTest::newRow("main program") << false;
        QTest::newRow("launcher") << true;
    }

    void appDataFolderGiven() {
        QFETCH(bool, launcher);
        QVERIFY(QDir(dir_->path()).mkpath("AppData/user1"));
        const std::string answer = Root() + "AppData/user1";

        int queries = 0;
        const std::string dataDir = launcher ? ResolveLauncherDataDir(
                                                   answer,
                                                   [&queries] {
                                                       ++queries;
                                                       return std::optional<std::string>("user1");
                                                   },
                                                   Root() + "home/")
                                             : ResolveDataDir(answer, "user1", Root() + "home/");

        QCOMPARE(dataDir, answer + "/Nuvik Software/Skrivo_Data/");
        QCOMPARE(queries, 0);
        QCOMPARE(Folders(), (QStringList{"AppData", "AppData/user1", "AppData/user1/Nuvik Software",
                                         "AppData/user1/Nuvik Software/Skrivo_Data"}));
    }

    // Without the platform's folder every level of the fallback is made, from the root down.
    // `userName` is what the main program read; `queried` what the launcher's query gives.
    void fallback_data() {
        QTest::addColumn<bool>("launcher");
        QTest::addColumn<std::string>("userName");
        QTest::addColumn<std::optional<std::string>>("queried");
        QTest::addColumn<QString>("userLevel");

        const std::optional<std::string> failed;
        QTest::newRow("main, user1") << false << std::string("user1") << failed << "user1/";
        QTest::newRow("main, no name") << false << std::string() << failed << "All Users/";
        QTest::newRow("main, name that is a path")
            << false << std::string("../etc") << failed << "All Users/";
        QTest::newRow("launcher, user1")
            << true << std::string() << std::optional<std::string>("user1") << "user1/";
        QTest::newRow("launcher, query failed") << true << std::string() << failed << "All Users/";
        QTest::newRow("launcher, empty name as read")
            << true << std::string() << std::optional<std::string>("") << "All Users/";
    }

    void fallback() {
        QFETCH(bool, launcher);
        QFETCH(std::string, userName);
        QFETCH(std::optional<std::string>, queried);
        QFETCH(QString, userLevel);

        const std::string fallbackRoot = Root() + "home/";
        const auto resolve = [&] {
            return launcher ? ResolveLauncherDataDir(
                                  "<bad>", [&queried] { return queried; }, fallbackRoot)
                            : ResolveDataDir("<bad>", userName, fallbackRoot);
        };

        const std::string dataDir = resolve();
        const std::string userFolder = fallbackRoot + userLevel.toStdString();
        QCOMPARE(dataDir, userFolder + ".local/share/Nuvik Software/Skrivo_Data/");
        QVERIFY(QDir(QString::fromStdString(dataDir)).exists());

        // A second run finds everything in place and makes nothing new.
        const QStringList made = Folders();
        QCOMPARE(resolve(), dataDir);
        QCOMPARE(Folders(), made);
    }

    // The main program's folders: the program folder ends in "/" however the platform gave it,
    // and only DataDir's levels are made; the folders in it are named for the caller to make.
    void mainProgramFolders_data() {
        QTest::addColumn<std::string>("programFolder");
        QTest::newRow("without a trailing slash") << std::string("/opt/skrivo");
        QTest::newRow("with one") << std::string("/opt/skrivo/");
    }

    void mainProgramFolders() {
        QFETCH(std::string, programFolder);
        const DataFolders folders =
            ResolveDataFolders(programFolder, "user1", "<bad>", Root() + "home/");

        const std::string dataDir = Root() + "home/user1/.local/share/Nuvik Software/Skrivo_Data/";
        QCOMPARE(folders.AppDir, std::string("/opt/skrivo/"));
        QCOMPARE(folders.UserName, std::string("user1"));
        QCOMPARE(folders.DataDir, dataDir);
        QCOMPARE(folders.TasksDir, dataDir + "Tasks/");
        QCOMPARE(folders.WorkingDir, dataDir + "Working/");
        QCOMPARE(folders.StorePath, dataDir + "Working/Main.Dat");
        QVERIFY(Folders().contains("home/user1/.local/share/Nuvik Software/Skrivo_Data"));
        QVERIFY(!Folders().contains("home/user1/.local/share/Nuvik Software/Skrivo_Data/Working"));
    }

private:
    std::string Root() const { return dir_->path().toStdString() + "/"; }

    // Every folder under the temporary root, relative and sorted.
    QStringList Folders() const {
        QStringList folders;
        QDirIterator it(dir_->path(), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            folders << QDir(dir_->path()).relativeFilePath(it.next());
        }
        folders.sort();
        return folders;
    }

    std::optional<QTemporaryDir> dir_;
};

QTEST_APPLESS_MAIN(DataFoldersTest)
#include "DataFoldersTest.moc"
