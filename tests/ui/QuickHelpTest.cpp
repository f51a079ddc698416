// The panel's texts: quick help per key and the data viewer's condensing of long fields.

#include "ui/QuickHelp.h"

#include <QtTest>
#include <string>

using namespace skrivo;

Q_DECLARE_METATYPE(std::string)

namespace {

std::string Repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

} // namespace

class QuickHelpTest : public QObject {
    Q_OBJECT

private slots:
    void helpTexts_data();
    void helpTexts();
    void viewerText_data();
    void viewerText();
    void labelLines();
};

void QuickHelpTest::helpTexts_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    const QString br = QStringLiteral("\r\n");
    const auto entry = [&](const char* title, const char* body) {
        return QString::fromLatin1(title) + br + br + QString::fromLatin1(body) + br + br;
    };

    QTest::newRow("pst") << "pst"
                         << entry("Paste Button",
                                  "Activates the paste window to paste captured data into table.");
    QTest::newRow("fb") << "fb"
                        << entry("Field Display Controls",
                                 "Use to select captured records either to check contents or to "
                                 "re-start capture, overwriting from and including the displayed "
                                 "record.");
    QTest::newRow("st") << "st"
                        << entry("Start Button",
                                 "Activate the copy window ready to start data capture adding "
                                 "captured records to any which have already been captured.");
    QTest::newRow("st2") << "st2"
                         << entry("Overwrite Button",
                                  "Activate the copy window ready to start data capture "
                                  "overwriting previously captured records starting from the one "
                                  "currently displayed.");
    QTest::newRow("cl") << "cl" << entry("Clear Button", "Deletes all captured records.");
    QTest::newRow("fl") << "fl"
                        << entry("File Name",
                                 "Displays the name of the curently loaded task file.");
    QTest::newRow("n") << "n"
                       << entry("Fields", "After capture, you can check the data by moving the "
                                          "mouse over these. The data for each field is shown in "
                                          "the viewer below.");
    QTest::newRow("ts") << "ts"
                        << entry("Setup Button", "Activates the task editor from which you can "
                                                 "create, save and load tasks.");
    QTest::newRow("v") << "v"
                       << "Data Viewer" + br + br +
                              "Shows the data in the field the mouse is over" + br + br +
                              "If the data length is greater than 300 characters, the first and "
                              "last 150 characters are shown.";
    QTest::newRow("h") << "h"
                       << "Quick Help" + br + br + "Shows help for the item the mouse is over.";
    QTest::newRow("ff has none") << "ff" << QString();
    QTest::newRow("empty has none") << "" << QString();
    QTest::newRow("unknown") << "x" << QString();
}

void QuickHelpTest::helpTexts() {
    QFETCH(QString, key);
    QFETCH(QString, text);
    const std::optional<std::string> found = QuickHelpText(key.toStdString());
    QCOMPARE(found.has_value(), !text.isNull());
    if (found) {
        QCOMPARE(QString::fromStdString(*found), text);
    }
}

void QuickHelpTest::viewerText_data() {
    QTest::addColumn<std::string>("stored");
    QTest::addColumn<std::string>("shown");

    const std::string a150(150, 'a');
    const std::string z150(150, 'z');
    const std::string x300(300, 'x');
    QTest::newRow("short") << std::string("abc") << std::string("abc");
    QTest::newRow("empty") << std::string() << std::string("Empty");
    QTest::newRow("300 kept whole") << x300 << x300;
    QTest::newRow("300 with line breaks kept whole") << std::string(298, 'x') + "\r\n"
                                                     << std::string(298, 'x') + "\r\n";
    QTest::newRow("301") << a150 + "m" + z150 << a150 + "..\r\r" + z150;
    {
        // CR LF at positions 10 and 11 of 400: the CR becomes a blank, the LF goes, and the break
        // lands on the last two of the four full stops.
        std::string text(400, 'b');
        text[9] = '\r';
        text[10] = '\n';
        std::string head = text.substr(0, 150);
        head[9] = ' ';
        head.erase(10, 1);
        QTest::newRow("400 with CR LF early") << text << head + "..\r\r" + std::string(150, 'b');
    }
    {
        // Two LFs in a row: the second moves into the first's place and is passed over, so it
        // stays; only the first counts.
        std::string text = std::string(20, 'c') + "\n\n" + std::string(378, 'd');
        std::string head = std::string(20, 'c') + "\n" + std::string(128, 'd');
        QTest::newRow("LF pair early") << text << head + "..\r\r" + std::string(150, 'd');
    }
    {
        // A CR in the kept tail becomes a blank; the break stays on the middle full stops.
        std::string text = std::string(300, 'e') + "\r" + std::string(99, 'f');
        std::string tail = std::string(50, 'e') + " " + std::string(99, 'f');
        QTest::newRow("CR late") << text << std::string(150, 'e') + "..\r\r" + tail;
    }
    {
        // An LF at position 150 is removed but not counted, so the break takes the last full stop
        // and the first kept character of the tail.
        std::string text = std::string(149, 'g') + "\n" + std::string(250, 'h');
        QTest::newRow("LF at 150")
            << text << std::string(149, 'g') + "...\r\r" + std::string(149, 'h');
    }
    // Characters, not bytes: 300 two-byte letters are shown whole, 301 are condensed.
    QTest::newRow("300 UTF-8 letters whole") << Repeat("é", 300) << Repeat("é", 300);
    QTest::newRow("301 UTF-8 letters") << Repeat("é", 150) + "€" + Repeat("ü", 150)
                                       << Repeat("é", 150) + "..\r\r" + Repeat("ü", 150);
}

void QuickHelpTest::viewerText() {
    QFETCH(std::string, stored);
    QFETCH(std::string, shown);
    QCOMPARE(ViewerText(stored), shown);
}

void QuickHelpTest::labelLines() {
    QCOMPARE(LabelLines("a\r\nb\rc\nd\r\r"), std::string("a\nb\nc\nd\n\n"));
}

QTEST_APPLESS_MAIN(QuickHelpTest)
#include "QuickHelpTest.moc"
