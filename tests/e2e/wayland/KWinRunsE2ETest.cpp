// The program's own capture and paste runs over the Wayland backend under a headless KWin (keys
// through fake input, windows through Plasma window management), against Gnumeric as a native
// Wayland program: the same round trip as under sway, byte for byte.

#include "WaylandRuns.h"

using namespace waylandruns;

class KWinRunsE2ETest : public QObject, private RunsFixture {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        std::string error;
        QVERIFY2(Open(error), error.c_str());
        QVERIFY(desktop_->capabilities.keepAbove);
    }

    void roundTripGnumeric() { RoundTrip(SheetKind::Gnumeric); }
};

QTEST_GUILESS_MAIN(KWinRunsE2ETest)
#include "KWinRunsE2ETest.moc"
