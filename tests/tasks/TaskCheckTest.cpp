#include "tasks/TaskCheck.h"

#include <QTest>
#include <string>

using namespace skrivo;

Q_DECLARE_METATYPE(std::string)

class TaskCheckTest : public QObject {
    Q_OBJECT

private slots:
    // Task lines joined with CR LF, as the editor's multi-line box holds them.
    void taskLines_data() {
        QTest::addColumn<std::string>("taskLinesText");
        QTest::addColumn<std::string>("message");

        const std::string valid;
        QTest::newRow("reversed example") << std::string("1:4\r\n2:3\r\n3:2\r\n4:1") << valid;
        QTest::newRow("copy gaps") << std::string("1:1\r\n4:4\r\n8:8") << valid;
        QTest::newRow("trailing empty lines") << std::string("1:1\r\n2:2\r\n\r\n\r\n") << valid;
        QTest::newRow("LF alone is no break")
            << std::string("1:1\n2:2") << std::string(" Too many colons in line 1 ");
        QTest::newRow("blanks around numbers") << std::string(" 1 : 2 \r\n3:1") << valid;
        QTest::newRow("numbers beyond 16 bits") << std::string("40000:70000\r\n40001:1") << valid;
        QTest::newRow("fraction then next whole")
            << std::string("1.5:1\r\n2:2") << valid; // 1.5 + 1 rounds to 2 (half to even)

        QTest::newRow("empty task") << std::string() << std::string(" No colon in line 1 ");
        QTest::newRow("empty middle line")
            << std::string("1:1\r\n\r\n3:3") << std::string(" No colon in line 2 ");
        QTest::newRow("blank line is not empty")
            << std::string("1:1\r\n  ") << std::string(" No colon in line 2 ");
        QTest::newRow("two colons")
            << std::string("1:1\r\n2:2:2") << std::string(" Too many colons in line 2 ");
        QTest::newRow("colons checked before copy order")
            << std::string("2:1\r\n1:2\r\n3::3") << std::string(" Too many colons in line 3 ");
        QTest::newRow("copy order")
            << std::string("1:1\r\n8:8\r\n4:4")
            << std::string(" Wrong copy order or duplicate copy field in line 3 ");
        QTest::newRow("repeated copy number")
            << std::string("1:1\r\n2:2\r\n2:3")
            << std::string(" Wrong copy order or duplicate copy field in line 3 ");
        QTest::newRow("empty copy part")
            << std::string(":1")
            << std::string(" Wrong copy order or duplicate copy field in line 1 ");
        QTest::newRow("copy zero")
            << std::string("0:1")
            << std::string(" Wrong copy order or duplicate copy field in line 1 ");
        QTest::newRow("copy fraction below next")
            << std::string("2:1\r\n2.9:2")
            << std::string(" Wrong copy order or duplicate copy field in line 2 ");
        QTest::newRow("empty paste part")
            << std::string("1:1\r\n2:")
            << std::string(" zero not allowed as field number in line 2 ");
        QTest::newRow("paste zero")
            << std::string("1:0") << std::string(" zero not allowed as field number in line 1 ");
        QTest::newRow("paste negative")
            << std::string("1:-3") << std::string(" zero not allowed as field number in line 1 ");
        QTest::newRow("paste below one")
            << std::string("1:0.9") << std::string(" zero not allowed as field number in line 1 ");
        QTest::newRow("duplicate paste")
            << std::string("1:2\r\n2:5\r\n3:1\r\n4:3\r\n5:5")
            << std::string(" Duplicate paste fields in lines 2 and 5 ");
        QTest::newRow("three alike name the first two")
            << std::string("1:1\r\n2:4\r\n3:4\r\n4:4")
            << std::string(" Duplicate paste fields in lines 2 and 3 ");
        QTest::newRow("duplicate before later zero")
            << std::string("1:4\r\n2:4\r\n3:0")
            << std::string(" Duplicate paste fields in lines 1 and 2 ");
        QTest::newRow("zero before later duplicate")
            << std::string("1:0\r\n2:4\r\n3:4")
            << std::string(" zero not allowed as field number in line 1 ");
        // Same target column written differently: the paste run would overwrite one field with
        // the other, so these count as duplicates too.
        QTest::newRow("7 and 07") << std::string("1:7\r\n2:07")
                                  << std::string(" Duplicate paste fields in lines 1 and 2 ");
        QTest::newRow("7 and 7.4") << std::string("1:7.4\r\n2:7")
                                   << std::string(" Duplicate paste fields in lines 1 and 2 ");
        QTest::newRow("trailing blank in paste part")
            << std::string("1:3 \r\n2:3")
            << std::string(" Duplicate paste fields in lines 1 and 2 ");
        QTest::newRow("beyond 32 bits are one column")
            << std::string("1:1e20\r\n2:3e20")
            << std::string(" Duplicate paste fields in lines 1 and 2 ");
    }
    void taskLines() {
        QFETCH(std::string, taskLinesText);
        QFETCH(std::string, message);
        const TaskCheckResult result = CheckTaskText("500", taskLinesText);
        QCOMPARE(result.Valid, message.empty());
        QCOMPARE(result.Message, message);
        QVERIFY(!result.RaisedFieldLength.has_value());
    }

    void fieldLength_data() {
        QTest::addColumn<std::string>("fieldLengthText");
        QTest::addColumn<bool>("raised");

        QTest::newRow("empty") << std::string() << true;
        QTest::newRow("0") << std::string("0") << true;
        QTest::newRow("9") << std::string("9") << true;
        QTest::newRow("9.4") << std::string("9.4") << true;
        QTest::newRow("9.5 rounds to 10") << std::string("9.5") << false;
        QTest::newRow("10") << std::string("10") << false;
        QTest::newRow("letters") << std::string("abc") << true;
        QTest::newRow("negative") << std::string("-500") << true;
        QTest::newRow("blanks around") << std::string(" 12 ") << false;
        QTest::newRow("huge") << std::string("1e30") << false;
    }
    // The raised value comes on every attempt, with a valid task and with one that fails.
    void fieldLength() {
        QFETCH(std::string, fieldLengthText);
        QFETCH(bool, raised);
        const std::optional<std::string> expected =
            raised ? std::optional<std::string>("100") : std::nullopt;

        const TaskCheckResult valid = CheckTaskText(fieldLengthText, "1:1");
        QVERIFY(valid.Valid);
        QCOMPARE(valid.RaisedFieldLength, expected);

        const TaskCheckResult invalid = CheckTaskText(fieldLengthText, "1:1\r\n2");
        QVERIFY(!invalid.Valid);
        QCOMPARE(invalid.Message, std::string(" No colon in line 2 "));
        QCOMPARE(invalid.RaisedFieldLength, expected);
    }

    void recordLength_data() {
        QTest::addColumn<std::string>("fieldLengthText");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("fits");

        QTest::newRow("new task") << std::string("500") << 4 << true;
        QTest::newRow("one field of six digits") << std::string("999999") << 1 << true;
        QTest::newRow("exactly 1 MiB") << std::string("1048576") << 1 << true;
        QTest::newRow("widest sheet at 64") << std::string("64") << 16384 << true;
        QTest::newRow("one byte over") << std::string("1048577") << 1 << false;
        QTest::newRow("six digits twice") << std::string("999999") << 2 << false;
        QTest::newRow("1e9 pasted") << std::string("1e9") << 2 << false;
        QTest::newRow("saturated") << std::string("1e300") << 1 << false;
        QTest::newRow("many lines") << std::string("10") << 104858 << false;
    }
    void recordLength() {
        QFETCH(std::string, fieldLengthText);
        QFETCH(int, lines);
        QFETCH(bool, fits);
        std::string taskLinesText;
        for (int line = 1; line <= lines; ++line) {
            taskLinesText += std::to_string(line) + ":" + std::to_string(line) + "\r\n";
        }
        const std::optional<std::string> refused =
            CheckRecordLength(fieldLengthText, taskLinesText);
        QCOMPARE(!refused.has_value(), fits);
        if (refused) {
            QVERIFY(refused->find(" times " + std::to_string(lines) + " task line") !=
                    std::string::npos);
            QVERIFY(refused->find("more than 1048576 characters") != std::string::npos);
        }
    }
};

QTEST_APPLESS_MAIN(TaskCheckTest)
#include "TaskCheckTest.moc"
