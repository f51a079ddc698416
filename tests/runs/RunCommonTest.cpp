#include "runs/RunCommon.h"

#include "runs/KeyString.h"

#include <QTest>
#include <chrono>

using skrivo::BuildCursorMoves;
using skrivo::ColumnsWithinReach;
using skrivo::ParseKeyString;
using skrivo::ProgressMeter;
using skrivo::ReadRunKeys;
using skrivo::RunStop;

class RunCommonTest : public QObject {
    Q_OBJECT

private slots:
    void Moves_data();
    void Moves();
    void RefusedColumns_data();
    void RefusedColumns();
    void Reach_data();
    void Reach();
    void Progress_data();
    void Progress();
    void Summary_data();
    void Summary();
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

void RunCommonTest::Progress_data() {
    QTest::addColumn<int>("total");
    // When each record begins, in ms from the start of the run.
    QTest::addColumn<QList<int>>("begins");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("estimated from the second record on, the first left out")
        << 10 << QList<int>{0, 5000, 6000, 7500}
        << QStringList{"Record 1 of 10", "Record 2 of 10", "Record 3 of 10, about 8 s left",
                       "Record 4 of 10, about 9 s left"};
    QTest::newRow("a part of a second counts as one")
        << 3 << QList<int>{0, 10, 60}
        << QStringList{"Record 1 of 3", "Record 2 of 3", "Record 3 of 3, about 1 s left"};
    QTest::newRow("the last record: nothing left after it")
        << 2 << QList<int>{0, 10} << QStringList{"Record 1 of 2", "Record 2 of 2"};
    QTest::newRow("minutes from 100 s on, rounded up")
        << 1000 << QList<int>{0, 100, 199, 1100}
        << QStringList{"Record 1 of 1000", "Record 2 of 1000", "Record 3 of 1000, about 99 s left",
                       "Record 4 of 1000, about 9 min left"};
}

void RunCommonTest::Progress() {
    QFETCH(int, total);
    QFETCH(QList<int>, begins);
    QFETCH(QStringList, texts);
    ProgressMeter meter(total);
    const ProgressMeter::Clock::time_point start{};
    QStringList got;
    for (int done = 0; done < begins.size(); ++done) {
        const auto now = start + std::chrono::milliseconds(begins[done]);
        got << QString::fromStdString(skrivo::ProgressText(meter.Begin(done, now)));
    }
    QCOMPARE(got, texts);
}

void RunCommonTest::Summary_data() {
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("total");
    // Where the run stopped, as "record field reason"; empty when it did not.
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QString>("summary");
    QTest::newRow("all") << 1000 << 1000 << ""
                         << "1000 records captured";
    QTest::newRow("one") << 1 << 1 << ""
                         << "1 record captured";
    QTest::newRow("cancelled") << 3 << 10 << ""
                               << "3 of 10 records captured, then cancelled";
    QTest::newRow("stopped")
        << 998 << 1000 << "998 1 No copy came."
        << "998 records captured, stopped at record 999, field 2: No copy came.";
    QTest::newRow("nothing taken") << 0 << 5 << "0 0 The target took nothing."
                                   << "0 records captured, stopped at record 1, field 1: The "
                                      "target took nothing.";
}

void RunCommonTest::Summary() {
    QFETCH(int, done);
    QFETCH(int, total);
    QFETCH(QString, stop);
    QFETCH(QString, summary);
    std::optional<RunStop> stopped;
    if (!stop.isEmpty()) {
        const QStringList parts = stop.split(' ');
        stopped = RunStop{parts[0].toLongLong(), parts[1].toLongLong(),
                          parts.mid(2).join(' ').toStdString()};
    }
    QCOMPARE(QString::fromStdString(skrivo::RunSummary("captured", done, total, stopped)), summary);
    if (stopped) {
        // The message box begins with the same line and then says what is kept.
        QCOMPARE(QString::fromStdString(skrivo::RunStopText("captured", done, *stopped, "Kept.")),
                 summary + "\n\nKept.");
    }
}

QTEST_APPLESS_MAIN(RunCommonTest)
#include "RunCommonTest.moc"
