// The harness against the three programs it drives: started on a CSV, found by title, read
// back, stopped without a trace; and the test table program's own keys and clipboard.

#include "Input.h"
#include "Spreadsheet.h"

#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>

using namespace skrivo::e2e;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(skrivo::e2e::SheetKind)

namespace {

const QString LargeCell = QString(4 << 20, u'x') + QStringLiteral("é");

} // namespace

class HarnessSmokeTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Spreadsheet> sheet_;

private slots:
    void cleanup() {
        if (sheet_ && QTest::currentTestFailed())
            qInfo().noquote() << "keys sheet handled:\n" + sheet_->KeyLog();
        sheet_.reset();
    }

    void StartsFindsReadsAndStops_data() {
        QTest::addColumn<SheetKind>("kind");
        QTest::newRow("sheet") << SheetKind::Sheet;
        QTest::newRow("Gnumeric") << SheetKind::Gnumeric;
        QTest::newRow("LibreOffice Calc") << SheetKind::Calc;
    }
    void StartsFindsReadsAndStops() {
        QFETCH(SheetKind, kind);
        QTemporaryDir dir;
        const CsvTable cells{{"a", "b"}, {"c", "Zoë"}};
        const QString csv = WriteCsvFixture(dir, "smoke.csv", cells);
        QString error;
        auto sheet = Spreadsheet::Start(kind, csv, &error);
        QVERIFY2(sheet, qPrintable(error));
        QCOMPARE(sheet->Title(), "smoke.csv - " + KindName(kind));
        QCOMPARE(Observer().FindWindow(sheet->Title()), sheet->Window());
        QCOMPARE(Observer().ActiveWindow(), sheet->Window());
        QVERIFY(Observer().HasProtocol(sheet->Window(), "_NET_WM_PING"));
        const auto read = sheet->ReadRange(0, 0, 2, 2, &error);
        QVERIFY2(read, qPrintable(error));
        QCOMPARE(*read, cells);

        const auto group = static_cast<pid_t>(sheet->Process().Pid());
        sheet->Stop();
        QCOMPARE(Observer().FindWindow(sheet->Title()), WindowId(0));
        QVERIFY(::kill(-group, 0) != 0 && errno == ESRCH);
    }

    // The test table program: where the cursor goes, what Ctrl+C puts on the clipboard (exactly)
    // and that Ctrl+V brings it back into another cell.
    void SheetMovesCopiesAndPastes_data() {
        QTest::addColumn<QStringList>("moves");
        QTest::addColumn<QString>("text");
        QTest::newRow("starts on the first cell") << QStringList() << "r0c0";
        QTest::newRow("Tab") << QStringList{"Tab", "Tab"} << "r0c2";
        QTest::newRow("Tab, Shift+Tab") << QStringList{"Tab", "shift+Tab"} << "r0c0";
        QTest::newRow("Down") << QStringList{"Down", "Tab"} << "r1c1";
        QTest::newRow("Shift+Tab stops at the edge") << QStringList{"shift+Tab"} << "r0c0";
        QTest::newRow("line break") << QStringList{"Down", "Down"} << "l1\nl2";
        QTest::newRow("empty cell") << QStringList{"Down", "Down", "Tab"} << "";
        QTest::newRow("several MiB") << QStringList{"Tab", "Tab", "Tab"} << LargeCell;
    }
    void SheetMovesCopiesAndPastes() {
        QFETCH(QStringList, moves);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString csv = WriteCsvFixture(
            dir, "moves.csv",
            {{"r0c0", "r0c1", "r0c2", LargeCell}, {"r1c0", "r1c1"}, {"l1\nl2", ""}});
        QString error;
        sheet_ = Spreadsheet::Start(SheetKind::Sheet, csv, &error);
        QVERIFY2(sheet_, qPrintable(error));
        auto& sheet = sheet_;

        const int seen = Observer().ClipboardChanges();
        QVERIFY(PressKeys(moves + QStringList{"ctrl+c"}));
        QVERIFY(Observer().WaitForClipboardChange(seen, 10s));
        const auto copied = ReadClipboard();
        QVERIFY(copied);
        QCOMPARE(QString::fromUtf8(*copied), text);

        QVERIFY(sheet->GoToCell(4, 1));
        QVERIFY(PressKeys({"ctrl+v"}));
        const auto pasted = sheet->ReadRange(4, 1, 1, 1, &error);
        QVERIFY2(pasted, qPrintable(error));
        QCOMPARE(*pasted, CsvTable{{text}});
    }
};

QTEST_GUILESS_MAIN(HarnessSmokeTest)
#include "HarnessSmokeTest.moc"
