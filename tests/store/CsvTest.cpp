// Records as CSV: what is written reads back the same, with quotes, commas, line breaks and
// non-ASCII text in fields; the reader refuses malformed text and says on which line, in which
// row and in which field.

#include "store/Csv.h"

#include <QTest>
#include <tuple>

using namespace skrivo;

Q_DECLARE_METATYPE(std::vector<skrivo::CsvRow>)

class CsvTest : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data() {
        QTest::addColumn<std::vector<CsvRow>>("rows");
        QTest::newRow("none") << std::vector<CsvRow>{};
        QTest::newRow("plain") << std::vector<CsvRow>{{"a", "b"}, {"c", "d"}};
        QTest::newRow("empty fields") << std::vector<CsvRow>{{"", ""}, {"", "x"}, {""}};
        QTest::newRow("quotes, commas, breaks")
            << std::vector<CsvRow>{{"say \"hi\"", "a,b", "two\r\nlines", "lf\nonly", "\""}};
        QTest::newRow("non-ASCII and blanks")
            << std::vector<CsvRow>{{"  leading", "Я", "漢字", "é ł", "trailing  "}};
    }
    void roundTrip() {
        QFETCH(std::vector<CsvRow>, rows);
        const auto read = ParseCsv(FormatCsv(rows));
        QVERIFY(std::holds_alternative<std::vector<CsvRow>>(read));
        QCOMPARE(std::get<std::vector<CsvRow>>(read), rows);
    }

    void readsWhatOthersWrite_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<std::vector<CsvRow>>("rows");
        QTest::newRow("LF ends") << QByteArray("a,b\nc,d\n")
                                 << std::vector<CsvRow>{{"a", "b"}, {"c", "d"}};
        QTest::newRow("no final end")
            << QByteArray("a,b\r\nc,d") << std::vector<CsvRow>{{"a", "b"}, {"c", "d"}};
        QTest::newRow("trailing comma") << QByteArray("a,\n") << std::vector<CsvRow>{{"a", ""}};
        QTest::newRow("empty quoted last")
            << QByteArray("a,\"\"") << std::vector<CsvRow>{{"a", ""}};
        QTest::newRow("empty line")
            << QByteArray("a\n\nb\n") << std::vector<CsvRow>{{"a"}, {""}, {"b"}};
        // Classic Mac OS and some exporters end rows with CR alone.
        QTest::newRow("CR ends") << QByteArray("a,b\rc,d\r")
                                 << std::vector<CsvRow>{{"a", "b"}, {"c", "d"}};
        QTest::newRow("CR, LF and CR LF mixed")
            << QByteArray("a\rb\nc\r\n\rd")
            << std::vector<CsvRow>{{"a"}, {"b"}, {"c"}, {""}, {"d"}};
        QTest::newRow("CR in quotes is text")
            << QByteArray("\"a\rb\"\r\"c\r\nd\"") << std::vector<CsvRow>{{"a\rb"}, {"c\r\nd"}};
        QTest::newRow("byte order mark is text here") << QByteArray("\xEF\xBB\xBF"
                                                                    "a")
                                                      << std::vector<CsvRow>{{"\xEF\xBB\xBF"
                                                                              "a"}};
    }
    void readsWhatOthersWrite() {
        QFETCH(QByteArray, text);
        QFETCH(std::vector<CsvRow>, rows);
        const auto read = ParseCsv(text.toStdString());
        QVERIFY(std::holds_alternative<std::vector<CsvRow>>(read));
        QCOMPARE(std::get<std::vector<CsvRow>>(read), rows);
    }

    // A file is read in pieces; wherever a piece ends (inside a character, between CR and LF,
    // inside the byte order mark) the rows and the faults are those of the whole text.
    void piecesReadAsTheWhole_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<bool>("fault");
        QTest::newRow("rows") << QByteArray(
                                     "\xEF\xBB\xBF\xD0\xAF,\"q\"\"\r\n\",\xE6\xBC\xA2\r\nx\ry\n")
                              << 3 << false;
        QTest::newRow("cut character") << QByteArray("a,\xE6\xBC\xA2\r\nb\xE6\xBC,c") << 1 << true;
        QTest::newRow("open quote") << QByteArray("a\r\n\"b\rc") << 1 << true;
    }
    void piecesReadAsTheWhole() {
        QFETCH(QByteArray, text);
        QFETCH(int, rowCount);
        QFETCH(bool, fault);
        auto readIn = [&](std::size_t pieceSize) {
            std::vector<CsvRow> rows;
            CsvReader reader(
                [&rows](const CsvRow& row) {
                    rows.push_back(row);
                    return true;
                },
                true);
            const std::string_view all(text.constData(), static_cast<std::size_t>(text.size()));
            for (std::size_t at = 0; at < all.size(); at += pieceSize) {
                if (!reader.Feed(all.substr(at, pieceSize))) {
                    break;
                }
            }
            (void)reader.Finish();
            const CsvError error = reader.Error().value_or(CsvError{});
            return std::make_tuple(rows, error.line, error.row, error.column, error.reason);
        };
        const auto whole = readIn(static_cast<std::size_t>(text.size()));
        for (std::size_t size = 1; size < static_cast<std::size_t>(text.size()); ++size) {
            QVERIFY2(readIn(size) == whole, qPrintable(QString("pieces of %1").arg(size)));
        }
        QCOMPARE(std::get<0>(whole).size(), static_cast<std::size_t>(rowCount));
        QCOMPARE(!std::get<4>(whole).empty(), fault);
        QCOMPARE(std::get<0>(whole).front().front(), std::string(fault ? "a" : "\xD0\xAF"));
    }

    void refusesMalformedText_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("reason");
        QTest::newRow("open quote") << QByteArray("a\n\"b,c\nd") << 2 << 2 << 1 << "never closed";
        QTest::newRow("quote inside") << QByteArray("a\nx,b\"c\n") << 2 << 2 << 2 << "not quoted";
        QTest::newRow("after closing quote") << QByteArray("\"a\"b\n") << 1 << 1 << 1 << "follows";
        QTest::newRow("Latin-1 byte")
            << QByteArray("ok\nok\nx,caf\xe9\n") << 3 << 3 << 2 << "not UTF-8";
        QTest::newRow("Latin-1 in quotes")
            << QByteArray("a,\"b\r\nc\",\"caf\xe9\"\n") << 2 << 1 << 3 << "not UTF-8";
        QTest::newRow("overlong") << QByteArray("\xc0\xaf") << 1 << 1 << 1 << "not UTF-8";
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << 1 << 1 << 1 << "not UTF-8";
        QTest::newRow("cut character") << QByteArray("a\n\xe6\xbc") << 2 << 2 << 1 << "not UTF-8";
        QTest::newRow("zero byte") << QByteArray("a\rb,c\0d", 8) << 2 << 2 << 2 << "zero byte";
        QTest::newRow("zero byte in quotes")
            << QByteArray("\"a\r\n\0\"", 7) << 2 << 1 << 1 << "zero byte";
    }
    void refusesMalformedText() {
        QFETCH(QByteArray, text);
        QFETCH(int, line);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, reason);
        const auto read = ParseCsv(text.toStdString());
        QVERIFY(std::holds_alternative<CsvError>(read));
        const CsvError& error = std::get<CsvError>(read);
        QCOMPARE(error.line, static_cast<std::size_t>(line));
        QCOMPARE(error.row, static_cast<std::size_t>(row));
        QCOMPARE(error.column, static_cast<std::size_t>(column));
        QVERIFY2(QString::fromStdString(error.reason).contains(reason), error.reason.c_str());
    }
};

QTEST_APPLESS_MAIN(CsvTest)
#include "CsvTest.moc"
