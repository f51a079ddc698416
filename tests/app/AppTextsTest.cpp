// The start-up and failure messages, byte for byte: they appear only when the data folder, the
// single instance or the program itself fails, which the program tests provoke only in part.

#include "app/AppTexts.h"

#include <QTest>

using namespace skrivo;

class AppTextsTest : public QObject {
    Q_OBJECT

private slots:
    void textsAreAsTheUserKnowsThem_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("data file unusable")
            << texts::DataFileUnusable("F") + texts::WillNowClose()
            << "A data file could not be used.\n\nF\n\nSkrivo will now close.";
        QTest::newRow("unexpected error")
            << texts::UnexpectedError(texts::UnknownFailure) + texts::WillNowClose()
            << "An unexpected error occurred:\nunknown failure\n\nSkrivo will now close.";
        QTest::newRow("other copy did not answer")
            << texts::OtherCopyDidNotAnswer("/w/")
            << "Another copy of Skrivo is using the records in\n/w/\nand did not answer. Only one "
               "copy can use them at a time.";
        QTest::newRow("data folder unusable without home")
            << texts::DataFolderUnusable("/w/", "Read-only file system") + texts::NoHomeFolder()
            << "Skrivo cannot keep its files in the folder\n/w/\n\nError: Read-only file "
               "system\n\nNo home folder was found for this user, so Skrivo tried the folder "
               "above in its place.";
        QTest::newRow("HOME names no folder")
            << texts::DataFolderUnusable("/h", "Not a directory") + texts::HomeNotAFolder()
            << "Skrivo cannot keep its files in the folder\n/h\n\nError: Not a directory\n\nThe "
               "environment variable HOME names this folder as the home folder. Set HOME to the "
               "home folder and start Skrivo again.";
        QTest::newRow("XDG_DATA_HOME cannot be used")
            << texts::DataFolderInstead("/x", "Permission denied", "/h/.local/share/N/S/")
            << "The folder\n/x\nthat the environment variable XDG_DATA_HOME names cannot be "
               "used.\n\nError: Permission denied\n\nSkrivo keeps its files in\n"
               "/h/.local/share/N/S/\ninstead.";
        QTest::newRow("log needs a file name")
            << texts::LogNeedsFileName() << "--log needs a file name";
        QTest::newRow("no display")
            << QString::fromUtf8(texts::NoDisplayLine)
            << "Skrivo needs a desktop session: neither WAYLAND_DISPLAY nor DISPLAY is set.\n";
    }
    void textsAreAsTheUserKnowsThem() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }
};

QTEST_APPLESS_MAIN(AppTextsTest)
#include "AppTextsTest.moc"
