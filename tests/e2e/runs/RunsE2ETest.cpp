// The real program driven like a user against a real spreadsheet: a block with a gap between its
// copy columns is captured into the store, then all records are pasted into an empty area of a
// second copy of the spreadsheet, in the task's paste order; under other keyboard layouts too.
// A record is also pasted into forms: a GTK form (zenity) and an HTML form in Chromium.

#include "Input.h"
#include "Program.h"
#include "SkrivoProgram.h"
#include "Spreadsheet.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <unistd.h>

using namespace skrivo::e2e;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(skrivo::e2e::SheetKind)

namespace {

// A run of nine cells; LibreOffice takes about 0.3 s for each paste.
constexpr auto RunLimit = 60s;
// Far more than an answer takes; a clipboard nobody serves keeps xclip waiting for good.
constexpr auto ClipboardAnswerLimit = 2s;
// zenity prints its values and ends as soon as OK is pressed; this bounds one that does not.
constexpr int FormExitLimitMs = 10000;
constexpr int QuitLimitMs = 20000;

constexpr int FieldLength = 16;
// Long enough that Cancel comes while rows are still being copied.
constexpr int CancelRows = 400;
// The source's menu opens after the second copy of the fourth row: the third is never made.
constexpr int EarlyEndRows = 10;
constexpr int CopiesBeforeMenu = 3 * 3 + 2;
// The copy wait (about 10 s) and the run around it.
constexpr auto EarlyEndLimit = 40s;
// A message box closes within a few ms of the key that closes it.
constexpr auto BoxClose = 2s;
// Copy columns 1, 3 and 4 (column 2 is skipped) go to paste columns 3, 1 and 2.
const QByteArray TaskText = "runs.tsk\r\n16\r\n1:3\r\n3:1\r\n4:2\r\n";

// The spreadsheets sit right of the main window (centred, about 430 pixels wide), so that a click
// on it never lands on a spreadsheet; the run windows stay above them wherever they open.
constexpr int SheetLeft = 1100;
constexpr int SourceTop = 0;
constexpr int TargetTop = 500;
// In a Wayland session the window manager (mutter) keeps every window whole on the screen and would
// push a sheet of the usual size over the main window: there the sheets are made this small.
constexpr int ScreenWidth = 1600;
constexpr int SmallSheetHeight = 420;
constexpr auto MoveLimit = 2s;

// The source: a header row and a leading column around the block, which starts at row 1,
// column 1. An empty cell, leading blanks, non-ASCII text, and a value longer than a field.
const CsvTable Source{
    {"id", "first", "gap", "third", "fourth", "after"},
    {"1", "é ł", "gap a", "  leading", "Я", "x"},
    {"2", "漢字漢字漢字", "gap b", "", "plain", "y"},
    {"3", "last", "gap c", "ż", "end", "z"},
};

// A field as stored: blank padded to FieldLength bytes.
QByteArray Field(const QByteArray& utf8) {
    return utf8.leftJustified(FieldLength, ' ');
}

// Records in copy order (columns 1, 3, 4). The long value is cut at a character boundary: five
// three-byte characters and a blank.
const QByteArray ExpectedStore = Field("é ł") + Field("  leading") + Field("Я") +
                                 Field("漢字漢字漢") + Field("") + Field("plain") + Field("last") +
                                 Field("ż") + Field("end");

// A source of `rows` numbered rows: row n holds "an", "cn" and "dn" in the copy columns.
CsvTable NumberedRows(int rows) {
    CsvTable table{Source.front()};
    for (int row = 1; row <= rows; ++row) {
        const QString r = QString::number(row);
        table.append({r, "a" + r, "gap", "c" + r, "d" + r, "x"});
    }
    return table;
}

// Row n of that source as a record in the store.
QByteArray NumberedRecord(qsizetype n) {
    const QByteArray r = QByteArray::number(n);
    return Field("a" + r) + Field("c" + r) + Field("d" + r);
}

const CsvTable TargetStart{{"keep", "these", "cells", "as", "they are"}};

// Forms: one record of four fields, captured from row 1 of a sheet and pasted with "Paste this
// Record" into four entries, in order.
const QByteArray FormTaskText = "form.tsk\r\n16\r\n1:1\r\n2:2\r\n3:3\r\n4:4\r\n";
const CsvTable FormSource{
    {"id", "first", "second", "third", "fourth"},
    {"1", "Grüße", "Привет", "a, b", "漢字"},
};
const QByteArray FormStore = Field("Grüße") + Field("Привет") + Field("a, b") + Field("漢字");
// The values as the forms give them back: zenity joins them with "|" on its output, and the
// HTML form's own script does the same into the page's title.
const QString FormValues = QStringLiteral("Grüße|Привет|a, b|漢字");
const QString ZenityTitle = QStringLiteral("Skrivo GTK form");
const QString PageTitle = QStringLiteral("Skrivo HTML form");
// Chromium shows its first window in about 2 s here; a slower machine gets far more.
constexpr auto BrowserStartLimit = 60s;
// Four inputs; each input event writes all four values into the title.
const char* const FormPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Skrivo HTML form</title></head>
<body><form>
<input id="first" autofocus> <input id="second"> <input id="third"> <input id="fourth">
</form>
<script>
const inputs = [...document.querySelectorAll("input")];
for (const input of inputs) {
    input.addEventListener("input", () => {
        document.title = inputs.map((i) => i.value).join("|");
    });
}
</script></body></html>
)";

// The target after pasting all records at row 2, column 1: fields in paste order (the third
// column, the fourth, the first); the empty field leaves its cell empty and the rest in place.
const CsvTable TargetAfter{
    {"keep", "these", "cells", "as", "they are"},
    {"", "", "", "", ""},
    {"", "  leading", "Я", "é ł", ""},
    {"", "", "plain", "漢字漢字漢", ""},
    {"", "ż", "end", "last", ""},
};

} // namespace

class RunsE2ETest : public QObject {
    Q_OBJECT

    QTemporaryDir data_;
    QString layout_ = QStringLiteral("us");
    std::unique_ptr<SkrivoProgram> skrivo_;
    WindowId main_ = 0;
    std::unique_ptr<Spreadsheet> source_;
    std::unique_ptr<Spreadsheet> target_;

    // Sets the keyboard layout of the display, as a user would; cleanup goes back to "us".
    bool UseLayout(const QString& layout) {
        if (!SetKeyboardLayout(layout)) {
            return false;
        }
        layout_ = layout;
        return true;
    }

    // The sheet right of the main window, its top at `top`.
    static bool PlaceSheet(WindowId sheet, int top) {
        if (!qEnvironmentVariableIsSet("WAYLAND_DISPLAY")) {
            return MoveWindow(sheet, SheetLeft, top);
        }
        const auto landed = [sheet] {
            return Observer().Position(sheet).value_or(QPoint()).x() >= SheetLeft;
        };
        return ResizeWindow(sheet, ScreenWidth - SheetLeft, SmallSheetHeight) &&
               MoveWindow(sheet, SheetLeft, top) && Observer().WaitUntil(landed, MoveLimit);
    }

    // Skrivo on a data folder of its own that holds only the active task; `arguments` go to it.
    void StartSkrivo(const QString& name, const QByteArray& taskText = TaskText,
                     const QStringList& arguments = {}) {
        skrivo_ = std::make_unique<SkrivoProgram>(data_.filePath(name));
        QVERIFY(skrivo_->WriteTask(taskText));
        QVERIFY2(skrivo_->Start(arguments), qPrintable(skrivo_->Error()));
        main_ = skrivo_->WaitForWindow();
        QVERIFY2(main_ != 0, qPrintable(skrivo_->Output()));
        // In a Wayland session (with-mutter: GNOME's, where these tests drive X11 programs through
        // Xwayland), one box at start says what Skrivo reaches there; OK closes it.
        if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY")) {
            WindowId box = 0;
            QTRY_VERIFY2_WITH_TIMEOUT((box = Observer().ActiveWindow()) != 0 && box != main_ &&
                                          Observer().Title(box) == BoxTitle,
                                      qPrintable(skrivo_->Output()),
                                      std::chrono::milliseconds(FocusLimit).count());
            QVERIFY2(skrivo_->Output().contains("GNOME"), qPrintable(skrivo_->Output()));
            QVERIFY(PressKeys({"Return"}));
        }
        QVERIFY(Observer().WaitForFocus(main_, FocusLimit));
    }

    // The first source cell (row 1, column 1), "Add New Records", the count typed over the one
    // shown, Start. The capture window, or 0.
    WindowId StartCapture(int count) {
        if (!PointAt(*source_, 1, 1)) {
            return 0;
        }
        const WindowId capture = OpenRunWindow(main_, MainButton::AddNewRecords);
        if (capture == 0 || !TypeText(QString::number(count)) ||
            !ClickAt(capture, CaptureStart.x(), CaptureStart.y())) {
            return 0;
        }
        return capture;
    }

    QByteArray Store() const { return ReadAll(skrivo_->StorePath()); }

    // Alt+F4 on the main window, as a user quits: the program ends by itself, with exit code 0.
    // Under a Wayland compositor the compositor takes Alt+F4, and keys made inside Xwayland never
    // reach it: there the window manager is asked to close the window, as its close button does.
    void Quit() {
        QVERIFY(Observer().Activate(main_, FocusLimit));
        if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY")) {
            QVERIFY(Observer().RequestClose(main_));
        } else {
            QVERIFY(PressKeys({"alt+F4"}));
        }
        const std::optional<int> exitCode = skrivo_->WaitForExit(QuitLimitMs);
        QVERIFY2(exitCode.has_value(), "Skrivo did not end after Alt+F4");
        QVERIFY2(*exitCode == 0,
                 qPrintable(QString("exit code %1\n%2").arg(*exitCode).arg(Diagnostics())));
    }

    QString Diagnostics() const {
        QString text = skrivo_ ? "Skrivo's output:\n" + skrivo_->Output() : QString();
        if (source_ && source_->Kind() == SheetKind::Sheet) {
            text += "\nkeys the source handled:\n" + source_->KeyLog();
        }
        if (target_ && target_->Kind() == SheetKind::Sheet) {
            text += "\nkeys the target handled:\n" + target_->KeyLog();
        }
        return text;
    }

private slots:
    void cleanup() {
        if (QTest::currentTestFailed()) {
            qInfo().noquote() << Diagnostics();
        }
        skrivo_.reset();
        source_.reset();
        target_.reset();
        if (layout_ != "us") {
            QVERIFY(UseLayout("us"));
        }
    }

    void CapturesThenPastesAll_data() {
        QTest::addColumn<SheetKind>("kind");
        QTest::addColumn<QString>("layout");
        QTest::newRow("sheet") << SheetKind::Sheet << "us";
        QTest::newRow("Gnumeric") << SheetKind::Gnumeric << "us";
        QTest::newRow("LibreOffice Calc") << SheetKind::Calc << "us";
        QTest::newRow("sheet, de") << SheetKind::Sheet << "de";
        // No Latin letters on the layout: Ctrl+C and Ctrl+V need a spare key.
        QTest::newRow("sheet, ru") << SheetKind::Sheet << "ru";
        QTest::newRow("Gnumeric, ru") << SheetKind::Gnumeric << "ru";
        QTest::newRow("LibreOffice Calc, ru") << SheetKind::Calc << "ru";
        // The Latin letters on the second group.
        QTest::newRow("Gnumeric, ru,us") << SheetKind::Gnumeric << "ru,us";
    }
    void CapturesThenPastesAll() {
        QFETCH(SheetKind, kind);
        QFETCH(QString, layout);
        QVERIFY(Observer().Connected());
        QVERIFY(data_.isValid());
        QVERIFY(UseLayout(layout));
        QTemporaryDir files;
        QString error;

        source_ = Spreadsheet::Start(kind, WriteCsvFixture(files, "source.csv", Source), &error);
        QVERIFY2(source_, qPrintable(error));
        QVERIFY(PlaceSheet(source_->Window(), SourceTop));
        target_ =
            Spreadsheet::Start(kind, WriteCsvFixture(files, "target.csv", TargetStart), &error);
        QVERIFY2(target_, qPrintable(error));
        QVERIFY(PlaceSheet(target_->Window(), TargetTop));

        StartSkrivo(QString::number(static_cast<int>(kind)) + layout);
        if (QTest::currentTestFailed()) {
            return;
        }

        const WindowId capture = StartCapture(3);
        QVERIFY(capture != 0);
        QVERIFY2(Observer().WaitForWindowGone(CaptureTitle, RunLimit), qPrintable(Diagnostics()));
        QTRY_COMPARE_WITH_TIMEOUT(Store(), ExpectedStore, 10000);
        QVERIFY(Observer().WaitForFocus(main_, FocusLimit));
        // The run ends owning the clipboard with the last cell copied, and serves it while idle.
        QCOMPARE(ReadClipboard(ClipboardAnswerLimit).value_or("<no answer>").trimmed(),
                 QByteArray("end"));

        // Paste: the first target cell, "Paste", "Paste all Records".
        QVERIFY(PointAt(*target_, 2, 1));
        const WindowId paste = OpenRunWindow(main_, MainButton::Paste);
        QVERIFY(paste != 0);
        QVERIFY(ClickAt(paste, PasteAll.x(), PasteAll.y()));
        QVERIFY2(Observer().WaitForWindowGone(PasteTitle, RunLimit), qPrintable(Diagnostics()));
        QVERIFY(target_->Sync());
        const auto pasted =
            target_->ReadRange(0, 0, TargetAfter.size(), TargetAfter[0].size(), &error);
        QVERIFY2(pasted, qPrintable(error));
        QCOMPARE(*pasted, TargetAfter);
        // Pasting reads the store and leaves it as it was.
        QCOMPARE(Store(), ExpectedStore);
        QVERIFY(skrivo_->Running());
        Quit();
    }

    void PastesThisRecordIntoForms_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("layout");
        QTest::newRow("GTK form (zenity)") << "zenity"
                                           << "us";
        QTest::newRow("HTML form (Chromium)") << "chromium"
                                              << "us";
        QTest::newRow("GTK form (zenity), ru") << "zenity"
                                               << "ru";
        QTest::newRow("HTML form (Chromium), ru,us") << "chromium"
                                                     << "ru,us";
    }
    // One record captured from a sheet, then "Paste this Record" into a form of four entries
    // whose first entry has the focus; the form's own output says what arrived.
    void PastesThisRecordIntoForms() {
        QFETCH(QString, form);
        QFETCH(QString, layout);
        QVERIFY(Observer().Connected());
        QVERIFY(UseLayout(layout));
        QTemporaryDir files;
        QString error;
        source_ = Spreadsheet::Start(SheetKind::Sheet,
                                     WriteCsvFixture(files, "record.csv", FormSource), &error);
        QVERIFY2(source_, qPrintable(error));
        QVERIFY(MoveWindow(source_->Window(), SheetLeft, SourceTop));
        StartSkrivo(form + layout, FormTaskText);
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(StartCapture(1) != 0);
        QVERIFY2(Observer().WaitForWindowGone(CaptureTitle, RunLimit), qPrintable(Diagnostics()));
        QTRY_COMPARE_WITH_TIMEOUT(Store(), FormStore, 10000);

        Program target;
        QString title;
        if (form == "zenity") {
            title = ZenityTitle;
            QVERIFY(target.Start("zenity", {"--forms", "--title=" + title, "--add-entry=First",
                                            "--add-entry=Second", "--add-entry=Third",
                                            "--add-entry=Fourth"}));
        } else {
            QFile page(files.filePath("form.html"));
            QVERIFY(page.open(QIODevice::WriteOnly));
            page.write(FormPage);
            page.close();
            title = PageTitle + " - Chromium";
            // A profile of its own and nothing that reaches the network.
            QStringList arguments{"--user-data-dir=" + files.filePath("profile"), "--no-first-run",
                                  "--no-default-browser-check", "--disable-background-networking",
                                  "--disable-component-update", "--disable-sync",
                                  "--disable-default-apps", "--disable-extensions",
                                  "--password-store=basic", "--host-resolver-rules=MAP * ~NOTFOUND",
                                  // No bar about the flags above the page.
                                  "--test-type", "--ozone-platform=x11", "--new-window",
                                  QUrl::fromLocalFile(page.fileName()).toString()};
            if (geteuid() == 0) {
                arguments.prepend("--no-sandbox");
            }
            QVERIFY(target.Start("chromium", arguments));
        }
        const WindowId window = Observer().WaitForWindow(title, BrowserStartLimit);
        QVERIFY2(window != 0, qPrintable(target.Output()));
        QVERIFY(MoveWindow(window, SheetLeft, TargetTop));

        // The user clicks into the form; the main window remembers it as the target.
        QVERIFY(Observer().Activate(window, FocusLimit));
        QThread::msleep(static_cast<unsigned long>(ForegroundSettle.count()));
        QCOMPARE(Observer().ActiveWindow(), window);
        const WindowId paste = OpenRunWindow(main_, MainButton::Paste);
        QVERIFY(paste != 0);
        QVERIFY(ClickAt(paste, PasteThis.x(), PasteThis.y()));
        QVERIFY2(Observer().WaitForWindowGone(PasteTitle, RunLimit), qPrintable(Diagnostics()));

        if (form == "zenity") {
            // From the last entry past Cancel to OK, which prints the values and ends zenity.
            QVERIFY(Observer().Activate(window, FocusLimit));
            QVERIFY(PressKeys({"Tab", "Tab", "Return"}));
            QVERIFY2(target.WaitForExit(FormExitLimitMs) == 0, qPrintable(target.Output()));
            QVERIFY2(target.Output().split('\n').contains(FormValues), qPrintable(target.Output()));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(Observer().Title(window), FormValues + " - Chromium", 10000);
        }
        QCOMPARE(Store(), FormStore);
        target.Stop();
        Quit();
    }

    // Cancel during a long capture: the row being copied is finished, nothing after it is
    // started, and every record kept is whole and in its place.
    void CancelKeepsWholeRows() {
        // The click on Cancel must not make the capture window the active one: between the
        // run's activation of the source and its keys, the keys would land in our own window.
        QVERIFY(Observer().Connected());
        QTemporaryDir files;
        QString error;
        source_ = Spreadsheet::Start(
            SheetKind::Sheet, WriteCsvFixture(files, "long.csv", NumberedRows(CancelRows)), &error);
        QVERIFY2(source_, qPrintable(error));
        QVERIFY(MoveWindow(source_->Window(), SheetLeft, SourceTop));
        StartSkrivo("cancel");
        if (QTest::currentTestFailed()) {
            return;
        }

        const WindowId capture = StartCapture(CancelRows);
        QVERIFY(capture != 0);
        const qsizetype recordLength = 3 * FieldLength;
        QTRY_VERIFY_WITH_TIMEOUT(Store().size() >= 3 * recordLength, 30000);
        QVERIFY(ClickAt(capture, CaptureCancel.x(), CaptureCancel.y()));
        QVERIFY2(Observer().WaitForWindowGone(CaptureTitle, RunLimit), qPrintable(Diagnostics()));
        QVERIFY(Observer().WaitForFocus(main_, FocusLimit));

        const QByteArray store = Store();
        QCOMPARE(store.size() % recordLength, 0);
        const qsizetype kept = store.size() / recordLength;
        QVERIFY2(kept >= 3 && kept < CancelRows, qPrintable(QString::number(kept)));
        for (qsizetype record = 0; record < kept; ++record) {
            QCOMPARE(store.mid(record * recordLength, recordLength), NumberedRecord(record + 1));
        }
        QVERIFY(skrivo_->Running());
        Quit();
    }

    // A menu opened in the source mid-run takes the keyboard, so a Ctrl+C copies nothing: the
    // capture stops after the copy wait, says where and why, and keeps only the whole rows.
    void EarlyEndSaysWhereAndKeepsWholeRows() {
        QVERIFY(Observer().Connected());
        QTemporaryDir files;
        QString error;
        source_ = Spreadsheet::Start(
            SheetKind::Sheet, WriteCsvFixture(files, "menu.csv", NumberedRows(EarlyEndRows)),
            &error, {"--menu-after-copies", QString::number(CopiesBeforeMenu)});
        QVERIFY2(source_, qPrintable(error));
        QVERIFY(MoveWindow(source_->Window(), SheetLeft, SourceTop));
        const QString log = files.filePath("skrivo.log");
        StartSkrivo("menu", TaskText, {"--log", log});
        if (QTest::currentTestFailed()) {
            return;
        }

        QVERIFY(StartCapture(EarlyEndRows) != 0);
        // Where and why it stopped, as the box says it (its text also goes to the log).
        const QByteArray said = "3 records captured, stopped at record 4, field 3: The window "
                                "copied from gave no copy of the cell within 10 s.";
        QTRY_VERIFY2_WITH_TIMEOUT(ReadAll(log).contains(said), qPrintable(Diagnostics()),
                                  std::chrono::milliseconds(EarlyEndLimit).count());
        // The box over the main window has the keyboard, in place of a silent end. (Skrivo's
        // hidden clipboard window has that title too, so the box is found as the active window.)
        WindowId box = 0;
        QTRY_VERIFY_WITH_TIMEOUT((box = Observer().ActiveWindow()) != 0 &&
                                     Observer().Title(box) == BoxTitle,
                                 std::chrono::milliseconds(FocusLimit).count());

        const qsizetype recordLength = 3 * FieldLength;
        const QByteArray store = Store();
        QCOMPARE(store.size(), 3 * recordLength);
        for (qsizetype record = 0; record < 3; ++record) {
            QCOMPARE(store.mid(record * recordLength, recordLength), NumberedRecord(record + 1));
        }
        QVERIFY(Observer().WaitForFocus(box, FocusLimit));
        // The source's menu may still hold the keyboard: Escape closes it (or the box, when the
        // menu closed as the main window came up); then Return closes the box.
        QVERIFY(PressKeys({"Escape"}));
        QVERIFY(source_->Sync());
        const auto boxGone = [box] { return !Observer().Exists(box); };
        if (!Observer().WaitUntil(boxGone, BoxClose)) {
            QVERIFY(Observer().Activate(box, FocusLimit));
            QVERIFY(PressKeys({"Return"}));
            QVERIFY(Observer().WaitUntil(boxGone, FocusLimit));
        }
        // The box closed; the main window has the keyboard again.
        QVERIFY(Observer().WaitForFocus(main_, FocusLimit));
        QVERIFY(skrivo_->Running());
        Quit();
    }
};

QTEST_GUILESS_MAIN(RunsE2ETest)
#include "RunsE2ETest.moc"
