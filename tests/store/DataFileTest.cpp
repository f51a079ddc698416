#include "store/DataFile.h"

#include "store/DataFileTesting.h"

#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace skrivo;

Q_DECLARE_METATYPE(std::string)

namespace {

struct ShownWarning {
    std::string title;
    std::string text;
};

} // namespace

class DataFileTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        shown_.clear();
        SetAccessErrorHandler(
            [this](const std::string& title, const std::string& text) {
                shown_.push_back({title, text});
            },
            "NuvikLauncher");
    }

    void cleanup() {
        testing::SetOpenFunctionForTesting({});
        SetAccessErrorHandler({}, "Skrivo");
    }

    void createsMissingFileAndAddressesBytes() {
        const std::string path = Path("new.dat");
        DataFile file = OpenDataFile(path);
        QCOMPARE(file.Length(), std::int64_t{0});

        file.Write(5, "abc");
        QCOMPARE(file.Length(), std::int64_t{8});
        QCOMPARE(file.Read(5, 10), std::string("abc")); // fewer bytes at the end
        QCOMPARE(file.Read(100, 4), std::string());
        QCOMPARE(file.ReadAll(), std::string("\0\0\0\0\0abc", 8));
        file.Close();
        QVERIFY(shown_.empty());
    }

    void readOnlyFileMadeWritableWithoutWarning() {
        const std::string path = Path("Main.Dat");
        OpenDataFile(path).Write(0, "abc");
        QCOMPARE(::chmod(path.c_str(), 0444), 0);

        DataFile file = OpenDataFile(path);
        file.Write(3, "d");
        QCOMPARE(file.ReadAll(), std::string("abcd"));

        struct stat info {};
        QCOMPARE(::stat(path.c_str(), &info), 0);
        QVERIFY(info.st_mode & S_IWUSR);
        QVERIFY(shown_.empty());
    }

    void missingFolderGoesToCaller() {
        const std::string path = Path("missing/Main.Dat");
        try {
            OpenDataFile(path);
            QFAIL("opened a file in a missing folder");
        } catch (const DataFileError& error) {
            QCOMPARE(error.ErrorNumber(), ENOENT);
            QVERIFY(!error.AccessRefused());
            QCOMPARE(error.Path(), path);
            QVERIFY(std::string(error.what()).find(path) != std::string::npos);
        }
        QVERIFY(shown_.empty());
    }

    // The test machine runs as root, where permissions refuse nothing; the open call is replaced.
    void accessRefusedShowsWarning_data() {
        QTest::addColumn<int>("errorNumber");
        QTest::addColumn<bool>("fileExists");
        // The uid the file is given; -1 leaves it ours.
        QTest::addColumn<int>("owner");
        // The reason the warning gives; empty when the failure goes to the caller instead.
        QTest::addColumn<std::string>("reason");

        QTest::newRow("permission denied")
            << EACCES << true << -1 << std::string("Permission denied");
        QTest::newRow("operation not permitted")
            << EPERM << true << -1 << std::string("Operation not permitted");
        QTest::newRow("read-only file system")
            << EROFS << true << -1 << std::string("Read-only file system");
        // A store left by another user: only that user can make it writable.
        QTest::newRow("another user's read-only store")
            << EACCES << true << 54321
            << std::string("Permission denied: the file belongs to user 54321, and Skrivo may "
                           "not make it writable");
        // Without the file, EACCES is a folder that may not be written: the caller's failure.
        QTest::newRow("cannot create") << EACCES << false << -1 << std::string();
        QTest::newRow("other failure") << EIO << true << -1 << std::string();
    }

    void accessRefusedShowsWarning() {
        QFETCH(int, errorNumber);
        QFETCH(bool, fileExists);
        QFETCH(int, owner);
        QFETCH(std::string, reason);
        const bool refused = !reason.empty();

        const std::string path = Path(QTest::currentDataTag());
        if (fileExists) {
            OpenDataFile(path).Write(0, "keep");
        }
        if (owner >= 0) {
            if (::chown(path.c_str(), static_cast<uid_t>(owner), static_cast<gid_t>(-1)) != 0) {
                QSKIP("only the administrator can give a file to another user");
            }
        }
        testing::SetOpenFunctionForTesting([errorNumber](const char*, int, unsigned) {
            errno = errorNumber;
            return -1;
        });

        try {
            OpenDataFile(path);
            QFAIL("the refused open succeeded");
        } catch (const DataFileError& error) {
            QCOMPARE(error.ErrorNumber(), errorNumber);
            QCOMPARE(error.AccessRefused(), refused);
        }

        if (refused) {
            QCOMPARE(shown_.size(), std::size_t{1});
            QCOMPARE(shown_[0].title, std::string("NuvikLauncher"));
            QCOMPARE(shown_[0].text,
                     std::string("Error - One of the program's data files cannot be opened !   "
                                 "\r\n\r\n"
                                 "Either another application has opened it or there is a fault "
                                 "in the Windows file locking system.    "
                                 "\r\n\r\n"
                                 "Please restart your computer.    "
                                 "\r\n\r\n"
                                 "File: ") +
                         path + "\r\nReason: " + reason);
        } else {
            QVERIFY(shown_.empty());
        }
        testing::SetOpenFunctionForTesting({});
        if (fileExists) {
            QCOMPARE(OpenDataFile(path).ReadAll(), std::string("keep"));
        }
    }

    // A link in the data folder is never followed: the file it points to, in another folder,
    // keeps its mode and content, and a link to nowhere creates nothing.
    void symbolicLinkIsRefused_data() {
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("to a read-only file elsewhere") << true;
        QTest::newRow("to nowhere") << false;
    }

    void symbolicLinkIsRefused() {
        QFETCH(bool, targetExists);
        QTemporaryDir elsewhere;
        const std::string target = elsewhere.filePath("theirs.txt").toStdString();
        if (targetExists) {
            OpenDataFile(target).Write(0, "theirs");
            QCOMPARE(::chmod(target.c_str(), 0444), 0);
        }
        const std::string link = Path(QTest::currentDataTag());
        QCOMPARE(::symlink(target.c_str(), link.c_str()), 0);

        try {
            OpenDataFile(link);
            QFAIL("a symbolic link was opened");
        } catch (const DataFileError& error) {
            QCOMPARE(error.Path(), link);
            QCOMPARE(error.ErrorKind(), DataFileError::Kind::SymbolicLink);
            QVERIFY(error.Reason().find("symbolic link") != std::string::npos);
        }
        QVERIFY(shown_.empty());
        struct stat info {};
        if (targetExists) {
            QCOMPARE(::stat(target.c_str(), &info), 0);
            QCOMPARE(info.st_mode & 07777, mode_t{0444});
            QCOMPARE(OpenDataFile(target).ReadAll(), std::string("theirs"));
        } else {
            QCOMPARE(::lstat(target.c_str(), &info), -1);
        }
        QCOMPARE(::lstat(link.c_str(), &info), 0);
        QVERIFY(S_ISLNK(info.st_mode));
    }

    void accessRefusedForReal() {
        if (::geteuid() == 0) {
            QSKIP("root is never refused access");
        }
        // Owned by root and not writable for others; already has its owner's write bit, so
        // nothing tries to change it.
        const std::string path = "/etc/passwd";
        QVERIFY_THROWS_EXCEPTION(DataFileError, OpenDataFile(path));
        QCOMPARE(shown_.size(), std::size_t{1});
    }

    void failedWriteIsReported() {
        DataFile file = OpenDataFile("/dev/full");
        try {
            file.Write(0, "abc");
            QFAIL("a write to a full device passed as done");
        } catch (const DataFileError& error) {
            QVERIFY(error.DiskFull());
        }
    }

private:
    std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }

    QTemporaryDir dir_;
    std::vector<ShownWarning> shown_;
};

QTEST_APPLESS_MAIN(DataFileTest)
#include "DataFileTest.moc"
