// The field editor, opened by a click on a cell of the main window.

#include "ui/FieldEditor.h"

#include "MainWindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

using namespace skrivo;
using namespace skrivo::testing;

namespace {

// Clicks `cell` and runs `whileOpen` on the editor it opens; the editor, if any, is closed
// afterwards in case `whileOpen` left it open. Returns whether an editor opened.
bool ClickCell(MainWindowFixture& f, int cell, const std::function<void(FieldEditor&)>& whileOpen) {
    bool opened = false;
    QTimer::singleShot(0, [&] {
        auto* editor = qobject_cast<FieldEditor*>(QApplication::activeModalWidget());
        if (!editor) {
            return;
        }
        opened = true;
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        whileOpen(*editor);
        if (editor->isVisible()) {
            editor->reject();
        }
    });
    QTest::mouseClick(f.Cell(cell), Qt::LeftButton);
    QCoreApplication::processEvents();
    return opened;
}

std::string Field(const MainWindowFixture& f, int record, int field) {
    const std::size_t at = static_cast<std::size_t>(record * f.task.RecordLength) +
                           static_cast<std::size_t>(field * f.task.FieldLength);
    return f.StoreBytes().substr(at, static_cast<std::size_t>(f.task.FieldLength));
}

std::string Padded(const std::string& text) {
    return text + std::string(20 - text.size(), ' ');
}

} // namespace

class FieldEditorTest : public QObject {
    Q_OBJECT

private slots:
    void editsFieldOnSecondPage();
    void closing_data();
    void closing();
    void sendsDownOnEachFocus();
    void cellWithoutFieldOpensNothing();
};

void FieldEditorTest::editsFieldOnSecondPage() {
    MainWindowFixture f;
    f.Start(100, 3);
    f.store.WriteField(1, 91, "line one\r\nline two");
    f.store.SetCurrentRecord(1);
    QTest::mouseClick(f.Control("FForwardBtn"), Qt::LeftButton);
    MainWindowFixture::Hover(f.Cell(3));
    QVERIFY(!f.Control<QLabel>("ViewLabel")->text().isEmpty());

    const bool opened = ClickCell(f, 3, [&](FieldEditor& editor) {
        // Record 2 of the store, field 92 of the record: the numbers the user sees.
        QCOMPARE(editor.windowTitle(), QStringLiteral(" Nuvik Edit - Record 2, Field 92"));
        QCOMPARE(editor.Field(), 91);
        QCOMPARE(editor.pos(), f.edit->pos());
        // The click emptied the panel before the editor came up.
        QVERIFY(f.Control<QLabel>("ViewLabel")->text().isEmpty());
        QVERIFY(f.Control<QLabel>("HelpLabel")->text().isEmpty());
        auto* text1 = editor.findChild<QPlainTextEdit*>("Text1");
        QCOMPARE(text1->toPlainText(), QStringLiteral("line one\nline two"));
        text1->setPlainText(QStringLiteral("first\nsecond"));
        QTest::mouseClick(editor.findChild<QPushButton*>("SaveBtn"), Qt::LeftButton);
        QVERIFY(!editor.isVisible());
    });
    QVERIFY(opened);
    QCOMPARE(Field(f, 1, 91), Padded("first\r\nsecond"));
    QCOMPARE(MainWindowFixture::Shade(f.Cell(3)), LightGreen);
    QCOMPARE(Field(f, 1, 3), Padded(""));
    QCOMPARE(Field(f, 0, 91), Padded(""));

    // The next move over the cell re-reads the store and shows the saved text.
    MainWindowFixture::Hover(f.Cell(3), QPoint(8, 8));
    QCOMPARE(f.Control<QLabel>("ViewLabel")->text(), QStringLiteral("first\nsecond"));
}

void FieldEditorTest::closing_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("green");

    QTest::newRow("save text") << "save"
                               << "abc"
                               << "abc" << true;
    QTest::newRow("save blanks only") << "save"
                                      << "   "
                                      << "" << false;
    QTest::newRow("save nothing") << "save"
                                  << ""
                                  << "" << false;
    QTest::newRow("save too long") << "save"
                                   << "abcdefghijklmnopqrstuvwxyz0123"
                                   << "abcdefghijklmnopqrst" << true;
    QTest::newRow("save cut to blanks") << "save" << QString(20, ' ') + "x"
                                        << "" << false;
    QTest::newRow("save keeps other text")
        << "save" << QString::fromUtf8("Grüße\t ") << QString::fromUtf8("Grüße\t") << true;
    QTest::newRow("cancel") << "cancel"
                            << "abc"
                            << "old" << true;
    QTest::newRow("esc") << "esc"
                         << "abc"
                         << "old" << true;
    QTest::newRow("close box") << "close"
                               << "abc"
                               << "old" << true;
}

void FieldEditorTest::closing() {
    QFETCH(QString, how);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(bool, green);

    MainWindowFixture f;
    f.Start(3);
    f.store.WriteField(0, 1, "old");
    f.edit->ShowRecord(0);

    const bool opened = ClickCell(f, 1, [&](FieldEditor& editor) {
        QCOMPARE(editor.findChild<QPlainTextEdit*>("Text1")->toPlainText(), QStringLiteral("old"));
        auto* text1 = editor.findChild<QPlainTextEdit*>("Text1");
        text1->setPlainText(typed);
        if (how == "save") {
            QTest::mouseClick(editor.findChild<QPushButton*>("SaveBtn"), Qt::LeftButton);
        } else if (how == "cancel") {
            QTest::mouseClick(editor.findChild<QPushButton*>("CancelBtn"), Qt::LeftButton);
        } else if (how == "esc") {
            QTest::keyClick(text1, Qt::Key_Escape);
        } else {
            editor.close();
        }
        QVERIFY(!editor.isVisible());
    });
    QVERIFY(opened);
    QCOMPARE(Field(f, 0, 1), FitToFieldLength(stored.toStdString(), 20));
    QCOMPARE(f.StoreBytes().size(), std::size_t{60});
    QCOMPARE(MainWindowFixture::Shade(f.Cell(1)), green ? LightGreen : White);
}

void FieldEditorTest::sendsDownOnEachFocus() {
    MainWindowFixture f;
    f.Start(3);
    const bool opened = ClickCell(f, 0, [&](FieldEditor& editor) {
        auto* text1 = editor.findChild<QPlainTextEdit*>("Text1");
        QTRY_COMPARE(QApplication::focusWidget(), text1);
        QCOMPARE(f.SentKeys(), std::vector<std::string>{"{DOWN}"});
        QCOMPARE(f.SentWithWait(), std::vector<bool>{false});
        // Away to a button and back: one more.
        editor.findChild<QPushButton*>("CancelBtn")->setFocus(Qt::TabFocusReason);
        text1->setFocus(Qt::TabFocusReason);
        QCOMPARE(f.SentKeys().size(), std::size_t{2});
    });
    QVERIFY(opened);
}

void FieldEditorTest::cellWithoutFieldOpensNothing() {
    MainWindowFixture f;
    f.Start(3);
    f.store.WriteField(0, 0, "abc");
    MainWindowFixture::Hover(f.Cell(0));
    QVERIFY(!f.Control<QLabel>("ViewLabel")->text().isEmpty());

    QVERIFY(!ClickCell(f, 10, [](FieldEditor&) {}));
    QVERIFY(f.Control<QLabel>("ViewLabel")->text().isEmpty());
    QVERIFY(f.Control<QLabel>("HelpLabel")->text().isEmpty());
    QVERIFY(f.SentKeys().empty());
    // The click forgot the cell hovered last: entering it again shows its field.
    MainWindowFixture::Hover(f.Cell(0));
    QCOMPARE(f.Control<QLabel>("ViewLabel")->text(), QStringLiteral("abc"));
}

QTEST_MAIN(FieldEditorTest)
#include "FieldEditorTest.moc"
