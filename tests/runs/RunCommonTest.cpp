#include "runs/RunCommon.h"

#include "runs/KeyString.h"

#include <QTest>

using skrivo::BuildCursorMoves;
using skrivo::ColumnsWithinReach;
using skrivo::ParseKeyString;
using skrivo::ReadRunKeys;

class RunCommonTest : public QObject {
    Q_OBJECT

private slots:
    void Moves_data();
    void Moves();
    void RefusedColumns_data();
    void RefusedColumns();
    void Reach_data();
    void Reach();
};

Q_DECLARE_METATYPE(std::vector<std::int32_t>)

void RunCommonTest::Moves_data() {
    QTest::addColumn<std::vector<std::int32_t>>("columns");
    QTest::addColumn<QStringList>("fieldMoves");
    QTest::addColumn<QString>("rowMove");
    QTest::newRow("1,4,8") << std::vector<std::int32_t>{1, 4, 8}
                           << QStringList{"{TAB 3}", "{TAB 4}"} << "{DOWN}+{TAB 7}";
    QTest::newRow("1,2,3,4") << std::vector<std::int32_t>{1, 2, 3, 4}
                             << QStringList{"{TAB 1}", "{TAB 1}", "{TAB 1}"} << "{DOWN}+{TAB 3}";
    QTest::newRow("one column") << std::vector<std::int32_t>{5} << QStringList{} << "{DOWN}";
    QTest::newRow("beyond 16 bits") << std::vector<std::int32_t>{1, 40000}
                                    << QStringList{"{TAB 39999}"} << "{DOWN}+{TAB 39999}";
}

void RunCommonTest::Moves() {
    QFETCH(std::vector<std::int32_t>, columns);
    QFETCH(QStringList, fieldMoves);
    QFETCH(QString, rowMove);
    auto moves = BuildCursorMoves(columns);
    QVERIFY(moves);
    QStringList got;
    for (const std::string& move : moves->FieldMoves) {
        got << QString::fromStdString(move);
    }
    QCOMPARE(got, fieldMoves);
    QCOMPARE(QString::fromStdString(moves->NextRowMove), rowMove);
}

void RunCommonTest::RefusedColumns_data() {
    QTest::addColumn<std::vector<std::int32_t>>("columns");
    QTest::newRow("none") << std::vector<std::int32_t>{};
    QTest::newRow("zero") << std::vector<std::int32_t>{0, 1};
    QTest::newRow("repeated") << std::vector<std::int32_t>{1, 1};
    QTest::newRow("falling") << std::vector<std::int32_t>{1, 8, 4};
}

void RunCommonTest::RefusedColumns() {
    QFETCH(std::vector<std::int32_t>, columns);
    QVERIFY(!BuildCursorMoves(columns));
}

// The check before a run must agree with the key reader on every move of the plan.
void RunCommonTest::Reach_data() {
    QTest::addColumn<std::vector<std::int32_t>>("columns");
    QTest::addColumn<bool>("within");
    QTest::newRow("span of 100000") << std::vector<std::int32_t>{1, 100001} << true;
    QTest::newRow("one column beyond") << std::vector<std::int32_t>{1, 100002} << false;
    QTest::newRow("gaps within, span within")
        << std::vector<std::int32_t>{1, 50001, 100001} << true;
    QTest::newRow("gaps within, row move beyond")
        << std::vector<std::int32_t>{1, 60000, 120000} << false;
    QTest::newRow("far from column 1, close together")
        << std::vector<std::int32_t>{2000000000, 2000000005} << true;
}

void RunCommonTest::Reach() {
    QFETCH(std::vector<std::int32_t>, columns);
    QFETCH(bool, within);
    QCOMPARE(ColumnsWithinReach(columns), within);
    auto moves = BuildCursorMoves(columns);
    QVERIFY(moves);
    bool allParse = ParseKeyString(moves->NextRowMove).has_value();
    for (const std::string& move : moves->FieldMoves) {
        allParse = allParse && ParseKeyString(move).has_value();
    }
    QCOMPARE(allParse, within);
    QCOMPARE(ReadRunKeys("^{c}", *moves).has_value(), within);
}

QTEST_APPLESS_MAIN(RunCommonTest)
#include "RunCommonTest.moc"
