// Which window the runs type into, as the foreground changes.

#include "runs/RunTarget.h"

#include <QTest>
#include <vector>

using namespace skrivo;

Q_DECLARE_METATYPE(std::vector<skrivo::WindowId>)

class RunTargetTest : public QObject {
    Q_OBJECT

private slots:
    void observe_data();
    void observe();
    void carriesOnFromAnEarlierTarget();
};

void RunTargetTest::observe_data() {
    // The foreground windows seen one after the other, and the target after the last.
    QTest::addColumn<std::vector<WindowId>>("seen");
    QTest::addColumn<WindowId>("target");
    QTest::newRow("nothing seen yet") << std::vector<WindowId>{} << WindowId{0};
    QTest::newRow("no foreground window") << std::vector<WindowId>{0} << WindowId{0};
    QTest::newRow("only the program's own") << std::vector<WindowId>{500, 600} << WindowId{0};
    QTest::newRow("a foreign window") << std::vector<WindowId>{77} << WindowId{77};
    QTest::newRow("the last foreign one counts") << std::vector<WindowId>{77, 88} << WindowId{88};
    QTest::newRow("kept through the program's own and none")
        << std::vector<WindowId>{77, 500, 0, 600} << WindowId{77};
}

void RunTargetTest::observe() {
    QFETCH(std::vector<WindowId>, seen);
    QFETCH(WindowId, target);
    const std::vector<WindowId> own{500, 600};
    RunTarget runTarget;
    for (const WindowId foreground : seen) {
        runTarget.Observe(foreground, own);
    }
    QCOMPARE(runTarget.Window(), target);
}

void RunTargetTest::carriesOnFromAnEarlierTarget() {
    RunTarget runTarget;
    runTarget.Set(77);
    runTarget.Observe(500, std::vector<WindowId>{500});
    QCOMPARE(runTarget.Window(), WindowId{77});
    runTarget.Observe(88, {});
    QCOMPARE(runTarget.Window(), WindowId{88});
}

QTEST_APPLESS_MAIN(RunTargetTest)
#include "RunTargetTest.moc"
