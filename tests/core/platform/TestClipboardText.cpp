// The clipboard's line-end conversion both backends share.

#include "platform/ClipboardText.h"

#include <QTest>

using namespace skrivo::platform;

class TestClipboardText : public QObject {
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
};

QTEST_GUILESS_MAIN(TestClipboardText)
#include "TestClipboardText.moc"
