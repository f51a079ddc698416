// The text conversions both backends share: line ends, and Latin-1 both ways.

#include "platform/ClipboardText.h"

#include <QTest>

using namespace skrivo::platform;

class ClipboardTextTest : public QObject {
    Q_OBJECT
private slots:
    void LineEnds_data() {
        QTest::addColumn<QByteArray>("selection");
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<QByteArray>("back");
        QTest::newRow("empty") << QByteArray("") << QByteArray("") << QByteArray("");
        QTest::newRow("no line end") << QByteArray("abc") << QByteArray("abc") << QByteArray("abc");
        QTest::newRow("LF between")
            << QByteArray("a\nb") << QByteArray("a\r\nb") << QByteArray("a\nb");
        QTest::newRow("LF first and last")
            << QByteArray("\na\n") << QByteArray("\r\na\r\n") << QByteArray("\na\n");
        QTest::newRow("LF twice") << QByteArray("a\n\nb") << QByteArray("a\r\n\r\nb")
                                  << QByteArray("a\n\nb");
        QTest::newRow("CR LF kept as it is")
            << QByteArray("a\r\nb") << QByteArray("a\r\nb") << QByteArray("a\nb");
        QTest::newRow("lone CR stays")
            << QByteArray("a\rb\r") << QByteArray("a\rb\r") << QByteArray("a\rb\r");
        QTest::newRow("CR CR LF loses one CR")
            << QByteArray("a\r\r\nb") << QByteArray("a\r\r\nb") << QByteArray("a\r\nb");
        QTest::newRow("NUL kept") << QByteArray("a\0\nb", 4) << QByteArray("a\0\r\nb", 5)
                                  << QByteArray("a\0\nb", 4);
    }
    void LineEnds() {
        QFETCH(QByteArray, selection);
        QFETCH(QByteArray, program);
        QFETCH(QByteArray, back);
        const std::string read = LfToCrLf(std::string_view(selection.data(), selection.size()));
        QCOMPARE(QByteArray::fromStdString(read), program);
        QCOMPARE(QByteArray::fromStdString(CrLfToLf(read)), back);
    }

    void Latin1_data() {
        QTest::addColumn<QByteArray>("latin1");
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("ASCII as it is") << QByteArray("Sheet 1") << QByteArray("Sheet 1");
        QTest::newRow("e acute") << QByteArray("caf\xe9") << QByteArray("caf\xc3\xa9");
        QTest::newRow("first above ASCII") << QByteArray("\x80") << QByteArray("\xc2\x80");
        QTest::newRow("last") << QByteArray("\xff") << QByteArray("\xc3\xbf");
    }
    void Latin1() {
        QFETCH(QByteArray, latin1);
        QFETCH(QByteArray, utf8);
        QCOMPARE(
            QByteArray::fromStdString(Latin1ToUtf8(std::string_view(latin1.data(), latin1.size()))),
            utf8);
        const auto back = Utf8ToLatin1(std::string_view(utf8.data(), utf8.size()));
        QVERIFY(back);
        QCOMPARE(QByteArray::fromStdString(*back), latin1);
    }

    // Text that STRING cannot carry is not offered as STRING at all.
    void NotLatin1_data() {
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("beyond Latin-1") << QByteArray("5 \xe2\x82\xac");
        QTest::newRow("cut-off character") << QByteArray("caf\xc3");
        QTest::newRow("overlong form") << QByteArray("\xc1\x81");
        QTest::newRow("lone continuation byte") << QByteArray("\xa9");
    }
    void NotLatin1() {
        QFETCH(QByteArray, utf8);
        QVERIFY(!Utf8ToLatin1(std::string_view(utf8.data(), utf8.size())));
    }
};

QTEST_GUILESS_MAIN(ClipboardTextTest)
#include "ClipboardTextTest.moc"
