// A store that fails under the main window or the field editor: the step is refused with a
// warning box, the program goes on, and neither the store nor the window is left half changed.

#include "FullDisk.h"
#include "MainWindowFixture.h"
#include "runs/RunTexts.h"
#include "store/KeptStore.h"
#include "ui/FieldEditor.h"
#include "ui/UserTexts.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace skrivo;
using namespace skrivo::testing;

namespace {

enum class Step { Save, AddNewRecords, Clear, ShowRecord };
enum class Fault { DiskFull, StoreIsFolder };

constexpr int FieldLength = 20;
const QString Typed = QStringLiteral("typed by hand");

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// Where the store was, a folder in its place.
void PutFolderInPlaceOfStore(const MainWindowFixture& f) {
    const QString path = QString::fromStdString(f.store.Path());
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkdir(path));
}

} // namespace

class StoreRefusalTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { RestoreWrites(); }
    void refusedWithABox_data();
    void refusedWithABox();
};

void StoreRefusalTest::refusedWithABox_data() {
    QTest::addColumn<Step>("step");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("reason");
    const QString full = QStringLiteral("No space left on device");
    const QString folder = QStringLiteral("Is a directory");
    QTest::newRow("save, disk full") << Step::Save << Fault::DiskFull << full;
    QTest::newRow("save, store is a folder") << Step::Save << Fault::StoreIsFolder << folder;
    QTest::newRow("add new records, disk full") << Step::AddNewRecords << Fault::DiskFull << full;
    QTest::newRow("add new records, store is a folder")
        << Step::AddNewRecords << Fault::StoreIsFolder << folder;
    QTest::newRow("clear, disk full") << Step::Clear << Fault::DiskFull << full;
    QTest::newRow("clear, store is a folder") << Step::Clear << Fault::StoreIsFolder << folder;
    QTest::newRow("show record, store is a folder")
        << Step::ShowRecord << Fault::StoreIsFolder << folder;
}

void StoreRefusalTest::refusedWithABox() {
    QFETCH(Step, step);
    QFETCH(Fault, fault);
    QFETCH(QString, reason);

    MainWindowFixture f;
    f.Start(2, 2, FieldLength);
    // Records that a half-done step could lose; the last one holds data, so that a clear keeps
    // all of them.
    f.store.WriteField(0, 0, "first");
    f.store.WriteField(1, 1, "last");
    f.store.MarkFilled();
    f.edit->ShowRecord(0);
    const std::string before = f.StoreBytes();
    const std::string path = f.store.Path();
    QSignalSpy captureRequested(f.edit.get(), &MainWindow::CaptureWindowRequested);
    QSignalSpy recordsKept(f.edit.get(), &MainWindow::RecordsKept);

    const auto makeFault = [&] {
        if (fault == Fault::StoreIsFolder) {
            PutFolderInPlaceOfStore(f);
        } else if (step == Step::AddNewRecords) {
            // Room for part of the new record: the blanks are cut short.
            FillDiskAt(path, static_cast<std::int64_t>(before.size()) + 7);
        } else {
            FailWritesEndingIn("Main.Dat");
        }
    };

    QString expected;
    switch (step) {
    case Step::Save: {
        bool stayedOpen = false;
        QTimer::singleShot(0, [&] {
            auto* editor = qobject_cast<FieldEditor*>(QApplication::activeModalWidget());
            QVERIFY(editor);
            auto* text1 = editor->findChild<QPlainTextEdit*>("Text1");
            text1->setPlainText(Typed);
            makeFault();
            QTest::mouseClick(editor->findChild<QPushButton*>("SaveBtn"), Qt::LeftButton);
            // Nothing typed is lost: the editor stays, with the text, for another Save.
            stayedOpen = editor->isVisible() && text1->toPlainText() == Typed;
            editor->reject();
        });
        QTest::mouseClick(f.Cell(0), Qt::LeftButton);
        QVERIFY(stayedOpen);
        QCOMPARE(MainWindowFixture::Shade(f.Cell(0)), LightGreen);
        expected =
            texts::FieldNotSaved(Text(runtexts::StoreNotWritten(path, reason.toStdString())));
        break;
    }
    case Step::AddNewRecords:
        makeFault();
        QTest::mouseClick(f.Control("StartBtn"), Qt::LeftButton);
        // No capture window without the record it would fill.
        QCOMPARE(captureRequested.count(), 0);
        QVERIFY(f.edit->isVisible());
        QVERIFY(!f.edit->RecordAddedForCapture());
        expected =
            texts::NoRecordAdded(Text(runtexts::StoreNotWritten(path, reason.toStdString())));
        if (fault == Fault::DiskFull) {
            expected += QString::fromUtf8(runtexts::FreeDiskSpace);
        }
        break;
    case Step::Clear:
        makeFault();
        QTest::mouseClick(f.Control("ClearBtn"), Qt::LeftButton);
        QCOMPARE(recordsKept.count(), 0);
        // The records put aside before the new store failed are back in its place.
        QVERIFY(!QFile::exists(QString::fromStdString(KeptStorePath(path))));
        expected = texts::RecordsNotCleared(texts::FileError(QString::fromStdString(path), reason));
        break;
    case Step::ShowRecord:
        makeFault();
        QTest::mouseClick(f.Control("ForwardBtn"), Qt::LeftButton);
        QCOMPARE(f.Control<QLabel>("ShowNumber")->text(), texts::RecordNumber(2));
        QCOMPARE(f.Cell(1)->text(), QStringLiteral("Field 2"));
        QCOMPARE(MainWindowFixture::Shade(f.Cell(1)), White);
        expected =
            texts::RecordNotShown(Text(runtexts::FileUnreadable(path, reason.toStdString())));
        break;
    }

    QCOMPARE(f.dialogs.messages.size(), std::size_t{1});
    QCOMPARE(f.dialogs.messages[0].icon, QMessageBox::Warning);
    QCOMPARE(f.dialogs.messages[0].title, texts::ProgramTitle());
    QCOMPARE(f.dialogs.messages[0].text, expected);
    QVERIFY(f.edit->isVisible());
    QCOMPARE(f.store.RecordCount(), 2);
    if (fault == Fault::DiskFull) {
        RestoreWrites();
        QCOMPARE(f.StoreBytes(), before);
        // The store is sound for the next step: a write goes where it belongs.
        f.store.WriteField(1, 0, "after");
        QCOMPARE(f.StoreBytes().substr(2 * FieldLength, 5), std::string("after"));
    }
}

QTEST_MAIN(StoreRefusalTest)
#include "StoreRefusalTest.moc"
