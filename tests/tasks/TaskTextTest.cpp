#include "tasks/TaskText.h"

#include "tasks/NumberText.h"

#include <QTest>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace skrivo;

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {
constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
} // namespace

class TaskTextTest : public QObject {
    Q_OBJECT

private slots:
    void readNumber_data() {
        QTest::addColumn<std::string>("text");
        QTest::addColumn<double>("value");

        QTest::newRow("digits") << std::string("500") << 500.0;
        QTest::newRow("plus sign") << std::string("+7") << 7.0;
        QTest::newRow("minus sign") << std::string("-7") << -7.0;
        QTest::newRow("decimal") << std::string("1.25") << 1.25;
        QTest::newRow("leading point") << std::string(".5") << 0.5;
        QTest::newRow("trailing point") << std::string("5.") << 5.0;
        QTest::newRow("exponent") << std::string("1.5e3") << 1500.0;
        QTest::newRow("upper exponent, sign") << std::string("25E-2") << 0.25;
        QTest::newRow("exponent without digits") << std::string("4e") << 4.0;
        QTest::newRow("hex") << std::string("&H1f") << 31.0;
        QTest::newRow("hex lower prefix") << std::string("&hFF") << 255.0;
        QTest::newRow("octal") << std::string("&O17") << 15.0;
        QTest::newRow("octal stops at 8") << std::string("&O78") << 7.0;
        QTest::newRow("hex without digits") << std::string("&H") << 0.0;
        QTest::newRow("ampersand alone") << std::string("&12") << 0.0;
        QTest::newRow("blanks, tabs, LF skipped") << std::string(" \t1 2\n3 ") << 123.0;
        QTest::newRow("blank after sign") << std::string("- 5") << -5.0;
        QTest::newRow("blanks in exponent") << std::string("1 e 2") << 100.0;
        QTest::newRow("stops at letter") << std::string("12abc3") << 12.0;
        QTest::newRow("stops at CR") << std::string("4\r5") << 4.0;
        QTest::newRow("stops at second point") << std::string("1.2.3") << 1.2;
        QTest::newRow("stops at colon") << std::string("3:4") << 3.0;
        QTest::newRow("empty") << std::string() << 0.0;
        QTest::newRow("letters") << std::string("abc") << 0.0;
        QTest::newRow("sign only") << std::string("-") << 0.0;
        QTest::newRow("point only") << std::string(".") << 0.0;
        QTest::newRow("two signs") << std::string("+-3") << 0.0;
        QTest::newRow("comma is no point") << std::string("1,5") << 1.0;
        QTest::newRow("underflow") << std::string("1e-99999999999") << 0.0;
        QTest::newRow("tiny fraction") << std::string("0.000001e-400") << 0.0;
    }
    void readNumber() {
        QFETCH(std::string, text);
        QFETCH(double, value);
        QCOMPARE(ReadNumber(text), value);
    }

    void readNumberOverflows() {
        const double huge = ReadNumber("1e400");
        QVERIFY(std::isinf(huge) && huge > 0);
        const double hugeNegative = ReadNumber("-99999999999e99999999999");
        QVERIFY(std::isinf(hugeNegative) && hugeNegative < 0);
        QCOMPARE(ReadNumber("0.0001e310"), 1e306);
        // A long mantissa against a huge negative exponent still underflows.
        QCOMPARE(ReadNumber("1" + std::string(200000, '0') + "e-99999999999"), 0.0);
    }

    void wholeNumber_data() {
        QTest::addColumn<std::string>("text");
        QTest::addColumn<int>("value");

        QTest::newRow("2.5 to even") << std::string("2.5") << 2;
        QTest::newRow("3.5 to even") << std::string("3.5") << 4;
        QTest::newRow("-2.5 to even") << std::string("-2.5") << -2;
        QTest::newRow("0.5 to even") << std::string("0.5") << 0;
        QTest::newRow("2.51 up") << std::string("2.51") << 3;
        QTest::newRow("2.49 down") << std::string("2.49") << 2;
        QTest::newRow("above 16 bits") << std::string("40000") << 40000;
        QTest::newRow("largest") << std::string("2147483647") << kMax;
        QTest::newRow("saturates high") << std::string("2147483648") << kMax;
        QTest::newRow("saturates huge") << std::string("1e400") << kMax;
        QTest::newRow("saturates low") << std::string("-3e12") << kMin;
        QTest::newRow("hex above 32 bits") << std::string("&HFFFFFFFFFF") << kMax;
        QTest::newRow("no number") << std::string("x") << 0;
    }
    void wholeNumber() {
        QFETCH(std::string, text);
        QFETCH(int, value);
        QCOMPARE(ReadWholeNumber(text), value);
    }

    void splitLines_data() {
        QTest::addColumn<std::string>("text");
        QTest::addColumn<std::vector<std::string>>("lines");

        using L = std::vector<std::string>;
        QTest::newRow("empty") << std::string() << L{""};
        QTest::newRow("CR LF") << std::string("a\r\nb") << L{"a", "b"};
        QTest::newRow("lone CR") << std::string("a\rb") << L{"a", "b"};
        QTest::newRow("lone LF") << std::string("a\nb") << L{"ab"};
        QTest::newRow("LF before CR") << std::string("a\n\rb") << L{"a", "b"};
        QTest::newRow("trailing CR LF") << std::string("a\r\n") << L{"a", ""};
        QTest::newRow("empty middle") << std::string("a\r\n\r\nb") << L{"a", "", "b"};
    }
    void splitLines() {
        QFETCH(std::string, text);
        QFETCH(std::vector<std::string>, lines);
        QCOMPARE(SplitLines(text), lines);
    }

    void dropTrailingEmptyLines_data() {
        QTest::addColumn<std::vector<std::string>>("lines");
        QTest::addColumn<std::vector<std::string>>("kept");

        using L = std::vector<std::string>;
        QTest::newRow("none to drop") << L{"a", "b"} << L{"a", "b"};
        QTest::newRow("trailing") << L{"a", "b", "", ""} << L{"a", "b"};
        QTest::newRow("middle stays") << L{"a", "", "b", ""} << L{"a", "", "b"};
        QTest::newRow("first line kept") << L{"", "", ""} << L{""};
        QTest::newRow("blank line is not empty") << L{"a", " "} << L{"a", " "};
    }
    void dropTrailingEmptyLines() {
        QFETCH(std::vector<std::string>, lines);
        QFETCH(std::vector<std::string>, kept);
        DropTrailingEmptyLines(lines);
        QCOMPARE(lines, kept);
    }

    void scrambleText() {
        const std::string plain = "1:4";
        const std::string stored = ScrambleText(plain);
        QCOMPARE(stored, std::string("\xCF\xC6\xCC"));
        QCOMPARE(ScrambleText(stored), plain);
        QCOMPARE(ScrambleText("\r\n/"), std::string("\xF3\xF6\xD1"));

        std::string everyByte;
        for (int b = 1; b < 256; ++b) {
            everyByte += static_cast<char>(b);
        }
        QCOMPARE(ScrambleText(ScrambleText(everyByte)), everyByte);
        // UTF-8 task names go through byte for byte.
        QCOMPARE(ScrambleText(ScrambleText("Bücher")), std::string("Bücher"));
    }

    void fileTitle_data() {
        QTest::addColumn<std::string>("path");
        QTest::addColumn<std::string>("title");

        QTest::newRow("untitled") << std::string("Untitled") << std::string("Untitled");
        QTest::newRow("bare name") << std::string("demo1.tsk") << std::string("demo1.tsk");
        QTest::newRow("full path")
            << std::string("/home/ann/Tasks/orders.tsk") << std::string("orders.tsk");
        QTest::newRow("ends in slash") << std::string("/home/ann/") << std::string();
        QTest::newRow("backslash is a character")
            << std::string("C:\\Tasks\\a.tsk") << std::string("C:\\Tasks\\a.tsk");
        QTest::newRow("empty") << std::string() << std::string();
    }
    void fileTitle() {
        QFETCH(std::string, path);
        QFETCH(std::string, title);
        QCOMPARE(FileTitle(path), title);
    }
};

QTEST_APPLESS_MAIN(TaskTextTest)
#include "TaskTextTest.moc"
