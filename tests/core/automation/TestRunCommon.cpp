#include "automation/RunCommon.h"

#include <QTest>

using skrivo::BuildCursorMoves;

class TestRunCommon : public QObject {
    Q_OBJECT

private slots:
    void Moves_data();
    void Moves();
    void RefusedColumns_data();
    void RefusedColumns();
};

Q_DECLARE_METATYPE(std::vector<std::int32_t>)

void TestRunCommon::Moves_data() {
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

void TestRunCommon::Moves() {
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

void TestRunCommon::RefusedColumns_data() {
    QTest::addColumn<std::vector<std::int32_t>>("columns");
    QTest::newRow("none") << std::vector<std::int32_t>{};
    QTest::newRow("zero") << std::vector<std::int32_t>{0, 1};
    QTest::newRow("repeated") << std::vector<std::int32_t>{1, 1};
    QTest::newRow("falling") << std::vector<std::int32_t>{1, 8, 4};
}

void TestRunCommon::RefusedColumns() {
    QFETCH(std::vector<std::int32_t>, columns);
    QVERIFY(!BuildCursorMoves(columns));
}

QTEST_APPLESS_MAIN(TestRunCommon)
#include "TestRunCommon.moc"
