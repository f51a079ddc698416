#include "ui/TaskEditor.h"

#include "store/DataFile.h"
#include "store/FileReplace.h"
#include "store/RecordStore.h"
#include "tasks/ActiveTask.h"
#include "tasks/EditorTask.h"
#include "tasks/TaskCheck.h"
#include "tasks/TaskText.h"
#include "ui/Dialogs.h"
#include "ui/Twips.h"
#include "ui/UserTexts.h"

#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace skrivo {

namespace {

// The window's design, in twips: left, top, width, height within the client area below the menu.
struct Place {
    int left;
    int top;
    int width;
    int height;
};

constexpr int ClientWidth = 5796;
constexpr int ClientHeight = 7600;
constexpr Place TaskLinesBoxPlace{72, 72, 1272, 6060};
constexpr Place Label1Place{72, 6300, 1668, 192};
constexpr Place FieldLengthBoxPlace{72, 6588, 1236, 288};
constexpr Place OKBtnPlace{72, 6948, 1272, 300};
constexpr Place Picture1Place{1440, 72, 4224, 7176};
constexpr int FieldLengthBoxMaxLength = 6;
// &H00C0FFFF&: light yellow.
constexpr QRgb HelpBackground = qRgb(255, 255, 192);
// The design's fonts are 7.8-point bold for the boxes and headings and 8-point for the help texts,
// in a Windows font narrower than the usual Linux sans fonts; 7 points lets the help texts wrap
// into the lines their boxes were made for.
constexpr double InputPointSize = 7.8;
constexpr double LabelPointSize = 7.0;

struct HelpLabel {
    const char* name;
    Place place;
    const char* text;
    bool heading;
};

// The help panel, top to bottom; positions within Picture1.
constexpr HelpLabel HelpLabels[] = {
    {"Label2(0)", {72, 36, 3828, 264}, "Copy Paste Sequence Example", true},
    {"Label3(4)", {72, 324, 3828, 228}, "1:4", false},
    {"Label3(5)", {72, 504, 3828, 228}, "2:3", false},
    {"Label3(6)", {72, 684, 3828, 228}, "3:2", false},
    {"Label3(7)", {72, 864, 3828, 228}, "4:1", false},
    {"Label3(2)",
     {72, 1116, 3828, 768},
     "Copies fields 1,2,3 and 4 and pastes them to fields 4,3,2 and 1",
     false},
    {"Label3(3)",
     {72, 1764, 3828, 768},
     "The fields from which data are to be copied must be listed in left to right order. If you "
     "want to copy fields 1,4 and 8 to fields 1,4 and 8, you must list them:",
     false},
    {"Label3(8)", {72, 2376, 732, 228}, "1:1", false},
    {"Label3(9)", {72, 2556, 732, 228}, "4:4", false},
    {"Label3(10)", {72, 2736, 732, 228}, "8:8", false},
    {"Label3(14)", {648, 2556, 732, 228}, "and not", false},
    {"Label3(11)", {1584, 2376, 732, 228}, "1:1", false},
    {"Label3(12)", {1584, 2556, 732, 228}, "8:8", false},
    {"Label3(13)", {1584, 2736, 732, 228}, "4:4", false},
    {"Label2(1)", {72, 3636, 3828, 264}, "Max Field Length", true},
    {"Label3(15)",
     {72, 3852, 3828, 768},
     "During the copy sequence, data is stored in a temporary fixed length data file. Set this to "
     "something longer than the maximum number of characters you expect to copy from any one "
     "field.",
     false},
    {"Label2(2)", {72, 4824, 4008, 264}, "File Menu", true},
    {"Label3(16)",
     {72, 5040, 4008, 768},
     "Use the file menu to save and reload different tasks.",
     false},
    {"Label2(3)", {72, 6444, 3828, 264}, "OK Button", true},
    {"Label3(17)",
     {72, 6660, 3828, 768},
     "Clicking the \"OK\" button or closing this window primes the program for the currently "
     "displayed task.",
     false},
};

struct MenuItem {
    const char* name;
    const char* text;
    const char* shortcut;
    void (TaskEditor::*command)();
};

constexpr MenuItem FileMenuItems[] = {
    {"MNew", "New", "Ctrl+N", &TaskEditor::New},
    {"MOpen", "Open", "Ctrl+O", &TaskEditor::Open},
    {"MSave", "Save", "Ctrl+S", &TaskEditor::Save},
    {"MSaveAs", "Save As", "Ctrl+A", &TaskEditor::SaveAs},
    {"MQuit", "Quit", "Ctrl+Q", &TaskEditor::Quit},
};

constexpr const char* Untitled = "Untitled";
constexpr const char* NewFieldLength = "500";
constexpr const char* TaskSuffix = "tsk";

const QString FieldLengthKeys = QStringLiteral("0123456789\b");
const QString TaskLinesKeys = QStringLiteral("0123456789:\r\b");

QRect ToRect(const Place& place, int topOffset = 0) {
    QRect rect = PxRect(place.left, place.top, place.width, place.height);
    rect.translate(0, topOffset);
    return rect;
}

QFont SansFont(double pointSize, bool bold) {
    QFont font;
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

QString FromBytes(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string ToBytes(const QString& text) {
    return text.toUtf8().toStdString();
}

QString PathText(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string PathBytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

std::string TrimBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

bool IsRegularFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

bool Exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

QString ErrorText(const std::string& path, int errorNumber) {
    return texts::FileError(PathText(path),
                            QString::fromStdString(std::generic_category().message(errorNumber)));
}

QString ErrorText(const DataFileError& error) {
    return texts::FileError(PathText(error.Path()), QString::fromStdString(error.Reason()));
}

} // namespace

TaskEditor::TaskEditor(const DataFolders& folders, RecordStore& store, const ActiveTask& task,
                       std::int32_t captionHeight, WindowServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      folders_(folders), store_(store), task_(task), captionHeight_(captionHeight),
      platform_(services.platform), dialogs_(services.dialogs) {
    setObjectName(QStringLiteral("TasksForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    BuildLayout();
    PlaceOnScreen();
    LoadTask();
}

void TaskEditor::BuildLayout() {
    setFont(SansFont(LabelPointSize, false));
    auto* menuBar = new QMenuBar(this);
    menuBar->setNativeMenuBar(false);
    BuildMenu(menuBar);
    const int menuHeight = menuBar->sizeHint().height();
    menuBar->setGeometry(0, 0, Px(ClientWidth), menuHeight);

    const QFont inputFont = SansFont(InputPointSize, true);
    taskLinesBox_ = new QPlainTextEdit(this);
    taskLinesBox_->setObjectName(QStringLiteral("T2"));
    taskLinesBox_->setGeometry(ToRect(TaskLinesBoxPlace, menuHeight));
    taskLinesBox_->setFont(inputFont);
    taskLinesBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    taskLinesBox_->setLineWrapMode(QPlainTextEdit::NoWrap);
    taskLinesBox_->setTabChangesFocus(true);
    taskLinesBox_->installEventFilter(this);

    auto* label1 = new QLabel(QStringLiteral("Max. Field Length"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setGeometry(ToRect(Label1Place, menuHeight));

    fieldLengthBox_ = new QLineEdit(this);
    fieldLengthBox_->setObjectName(QStringLiteral("T1"));
    fieldLengthBox_->setGeometry(ToRect(FieldLengthBoxPlace, menuHeight));
    fieldLengthBox_->setFont(inputFont);
    fieldLengthBox_->setMaxLength(FieldLengthBoxMaxLength);
    fieldLengthBox_->installEventFilter(this);

    auto* okBtn = new QPushButton(QStringLiteral("OK"), this);
    okBtn->setObjectName(QStringLiteral("OKBtn"));
    okBtn->setGeometry(ToRect(OKBtnPlace, menuHeight));
    connect(okBtn, &QPushButton::clicked, this, [this] {
        taskLinesBox_->setFocus();
        close();
    });

    // Created after Label1, so that it lies above the part of the label that reaches under it.
    auto* picture1 = new QWidget(this);
    picture1->setObjectName(QStringLiteral("Picture1"));
    picture1->setGeometry(ToRect(Picture1Place, menuHeight));
    picture1->setAutoFillBackground(true);
    QPalette palette = picture1->palette();
    palette.setColor(QPalette::Window, QColor(HelpBackground));
    // Its labels' text fixed to match the fixed background, as a dark theme's would not show.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, Qt::black);
    }
    picture1->setPalette(palette);
    const QFont headingFont = SansFont(InputPointSize, true);
    for (const HelpLabel& help : HelpLabels) {
        auto* label = new QLabel(QString::fromUtf8(help.text), picture1);
        label->setObjectName(QString::fromUtf8(help.name));
        label->setGeometry(ToRect(help.place));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);
        if (help.heading) {
            label->setFont(headingFont);
        }
    }

    setFixedSize(Px(ClientWidth), menuHeight + Px(ClientHeight));
}

void TaskEditor::BuildMenu(QMenuBar* menuBar) {
    QMenu* fileMenu = menuBar->addMenu(QStringLiteral("File"));
    fileMenu->setObjectName(QStringLiteral("MFile"));
    for (const MenuItem& item : FileMenuItems) {
        QAction* action = fileMenu->addAction(QString::fromUtf8(item.text));
        action->setObjectName(QString::fromUtf8(item.name));
        action->setShortcut(QKeySequence(QString::fromUtf8(item.shortcut)));
        // The window's shortcuts also reach it while focus is in a text box.
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        connect(action, &QAction::triggered, this, item.command);
    }
}

void TaskEditor::PlaceOnScreen() {
    const QScreen* screen = this->screen();
    if (!screen) {
        return;
    }
    const QRect area = screen->geometry();
    // The outer height is the title bar and borders above the client area.
    const int heightTwips = captionHeight_ + ToTwips(height());
    const int top = (ToTwips(area.height()) - heightTwips) / 2;
    const int left = (ToTwips(area.width()) - ToTwips(width())) / 2;
    move(area.left() + Px(left), area.top() + Px(top));
}

void TaskEditor::ShowTaskPathCaption() {
    setWindowTitle(texts::TaskEditorCaption(FromBytes(FileTitle(taskPath_))));
}

std::string TaskEditor::TaskLinesText() const {
    QString text = taskLinesBox_->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return ToBytes(text);
}

void TaskEditor::LoadTask() {
    const std::string activePath = ActiveTaskPath(folders_);
    if (!IsRegularFile(activePath)) {
        taskPath_ = Untitled;
        setWindowTitle(texts::NoActiveTaskCaption(QString::fromUtf8(Untitled)));
        fieldLengthBox_->setText(QString::fromUtf8(NewFieldLength));
        taskLinesBox_->clear();
        linesAsLoaded_.clear();
        return;
    }
    EditorTask task;
    try {
        task = ReadActiveTaskForEditor(activePath, folders_.TasksDir);
    } catch (const DataFileError& error) {
        // Refused like a task too long to load: the editor starts a new task, and the program
        // goes on as the runs do with a Current.tsk that cannot be read.
        New();
        Warn(texts::TaskNotLoaded(ErrorText(error)));
        return;
    }
    if (task.TooManyLines()) {
        New();
        Warn(texts::TaskNotLoaded(
            texts::FileError(PathText(activePath),
                             texts::TooManyTaskLines(task.LineCount, LargestEditorTaskLineCount))));
        return;
    }
    taskPath_ = std::move(task.Name);
    fieldLengthBox_->setText(FromBytes(task.FieldLength));
    QStringList shown;
    for (const std::string& line : task.Lines) {
        shown << FromBytes(line);
    }
    taskLinesBox_->setPlainText(shown.join(QLatin1Char('\n')));
    linesAsLoaded_ = TaskLinesText();
    ShowTaskPathCaption();
}

bool TaskEditor::CheckTypedTask() {
    const TaskCheckResult result = CheckTaskText(ToBytes(fieldLengthBox_->text()), TaskLinesText());
    if (result.RaisedFieldLength) {
        fieldLengthBox_->setText(FromBytes(*result.RaisedFieldLength));
    }
    if (!result.Valid) {
        Warn(FromBytes(result.Message));
        return false;
    }
    return true;
}

bool TaskEditor::RecordFits() {
    // Checked on the text that will be written, after CheckTypedTask may have raised the field
    // length.
    const std::optional<std::string> refused =
        CheckRecordLength(FieldLengthLine(ToBytes(fieldLengthBox_->text())), TaskLinesText());
    if (!refused) {
        return true;
    }
    Warn(FromBytes(*refused));
    return false;
}

void TaskEditor::New() {
    taskPath_ = Untitled;
    ShowTaskPathCaption();
    fieldLengthBox_->setText(QString::fromUtf8(NewFieldLength));
    taskLinesBox_->clear();
    linesAsLoaded_.clear();
    taskLinesBox_->setFocus();
}

void TaskEditor::Open() {
    const std::optional<QString> chosen =
        dialogs_.ChooseFile(this, {texts::OpenTaskTitle(), PathText(folders_.TasksDir),
                                   QString::fromUtf8(TaskSuffix), texts::TaskFileFilter(), true});
    if (!chosen) {
        return;
    }
    (void)OpenTaskFile(PathBytes(*chosen));
}

bool TaskEditor::OpenTaskFile(const std::string& source) {
    const std::string activePath = ActiveTaskPath(folders_);
    try {
        const std::string bytes = ReadChosenTaskFile(source);
        if (const EditorTask task = SplitEditorTask(ScrambleText(bytes)); task.TooManyLines()) {
            Warn(texts::TaskNotOpened(texts::FileError(
                PathText(source),
                texts::TooManyTaskLines(task.LineCount, LargestEditorTaskLineCount))));
            return false;
        }
        OpenDataFile(activePath).Close();
        ReplaceFile(activePath, bytes);
    } catch (const DataFileError& error) {
        Warn(texts::TaskNotOpened(ErrorText(error)));
        return false;
    }
    LoadTask();
    return true;
}

void TaskEditor::Quit() {
    if (TaskLinesText() != linesAsLoaded_ &&
        dialogs_.Message(this, QMessageBox::Question, texts::ProgramTitle(),
                         texts::QuitWithoutTaskQuestion(),
                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    quitting_ = true;
    close();
    quitting_ = false;
}

TaskEditor::WayOut TaskEditor::AskWayOut() {
    const std::string& sample = sampleTask_;
    const QString text = sample.empty() ? texts::NoTaskYet()
                                        : texts::NoTaskYetWithSample(FromBytes(FileTitle(sample)));
    QMessageBox::StandardButtons buttons = QMessageBox::Close | QMessageBox::Cancel;
    if (!sample.empty()) {
        buttons |= QMessageBox::Open;
    }
    switch (dialogs_.Message(this, QMessageBox::Question, texts::ProgramTitle(), text, buttons)) {
    case QMessageBox::Close:
        return WayOut::Quit;
    case QMessageBox::Open:
        return OpenTaskFile(sample) ? WayOut::Sample : WayOut::Stay;
    default:
        return WayOut::Stay;
    }
}

void TaskEditor::Save() {
    SaveTask(false);
}

void TaskEditor::SaveAs() {
    SaveTask(true);
}

void TaskEditor::SaveTask(bool alwaysAsk) {
    bool ask = alwaysAsk || taskPath_ == Untitled;
    for (;;) {
        std::string target = taskPath_;
        if (ask) {
            const std::optional<QString> chosen = dialogs_.ChooseFile(
                this, {texts::SaveTaskTitle(), PathText(folders_.TasksDir),
                       QString::fromUtf8(TaskSuffix), texts::TaskFileFilter(), false});
            if (!chosen) {
                return;
            }
            target = PathBytes(*chosen);
            if (Exists(target)) {
                platform_.system.PlayAlertSound();
                if (dialogs_.Message(this, QMessageBox::NoIcon, texts::WarningTitle(),
                                     texts::TaskFileExistsQuestion(),
                                     QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok) {
                    return;
                }
            }
        }
        if (const int error = CheckWritable(target); error != 0) {
            // The caption keeps the old name; the dialog offers another file.
            taskPath_ = Untitled;
            Warn(texts::TaskCannotBeSavedThere(ErrorText(target, error)));
            ask = true;
            continue;
        }
        taskPath_ = target;
        ShowTaskPathCaption();
        try {
            WriteActiveTask();
            // The named file is a byte-for-byte copy of Current.tsk.
            DataFile active = OpenDataFile(ActiveTaskPath(folders_));
            const std::string bytes = active.ReadAll();
            active.Close();
            ReplaceFile(target, bytes);
        } catch (const DataFileError& error) {
            Warn(texts::TaskNotSaved(ErrorText(error)));
        }
        return;
    }
}

void TaskEditor::WriteActiveTask() {
    const std::string text = taskPath_ + "\r\n" +
                             FieldLengthLine(ToBytes(fieldLengthBox_->text())) + "\r\n" +
                             TrimBlanks(TaskLinesText());
    const std::string activePath = ActiveTaskPath(folders_);
    // Opened first so that a file the system refuses gets the program's own warning.
    OpenDataFile(activePath).Close();
    // The store goes (kept, when it holds data) before Current.tsk changes, so that a store left
    // by a crash in between still lies beside the task it was captured with.
    if (store_.Delete(task_.FileBytes)) {
        emit RecordsKept();
    }
    ReplaceFile(activePath, ScrambleText(text));
}

void TaskEditor::Warn(const QString& text) {
    dialogs_.Message(this, QMessageBox::Warning, texts::ProgramTitle(), text, QMessageBox::Ok);
}

void TaskEditor::closeEvent(QCloseEvent* event) {
    if (quitting_) {
        event->accept();
        emit QuitRequested();
        return;
    }
    // Without a task there is no main window to go back to, and a refusal would leave no way
    // out: the user who has written nothing is offered one.
    if (noActiveTask_ && TaskLinesText().find_first_not_of(" \t\r\n") == std::string::npos) {
        switch (AskWayOut()) {
        case WayOut::Stay:
            event->ignore();
            return;
        case WayOut::Quit:
            event->accept();
            emit QuitRequested();
            return;
        case WayOut::Sample:
            break;
        }
    }
    if (!CheckTypedTask() || !RecordFits()) {
        event->ignore();
        return;
    }
    try {
        WriteActiveTask();
    } catch (const DataFileError& error) {
        // Cancel keeps the window, with the task, so that it can be saved elsewhere or tried
        // again; Close lets the user out of a data folder that cannot be written at all.
        const QMessageBox::StandardButton answer = dialogs_.Message(
            this, QMessageBox::Warning, texts::ProgramTitle(),
            texts::TaskNotMadeActive(ErrorText(error)), QMessageBox::Close | QMessageBox::Cancel);
        if (answer != QMessageBox::Close) {
            event->ignore();
            return;
        }
        event->accept();
        emit QuitRequested();
        return;
    }
    event->accept();
    emit Unloaded();
}

bool TaskEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched != fieldLengthBox_ && watched != taskLinesBox_) {
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (event->type() == QEvent::ShortcutOverride) {
        // The text boxes would keep Ctrl+A and the like for themselves; the menu comes first.
        const QKeySequence pressed(key->keyCombination());
        for (const QAction* action : actions()) {
            if (action->shortcut() == pressed) {
                event->ignore();
                return true;
            }
        }
        return false;
    }
    // Keys without a character (arrows, Delete) and focus moves are not filtered.
    const int code = key->key();
    if (key->text().isEmpty() || code == Qt::Key_Delete || code == Qt::Key_Tab ||
        code == Qt::Key_Backtab) {
        return false;
    }
    const QString& allowed = watched == fieldLengthBox_ ? FieldLengthKeys : TaskLinesKeys;
    return !(key->text().size() == 1 && allowed.contains(key->text()));
}

} // namespace skrivo
