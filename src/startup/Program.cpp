#include "startup/Program.h"

#include "automation/PasteForm.h"
#include "automation/SpreadForm.h"
#include "launcher/OpenDocument.h"
#include "launcher/SampleTasks.h"
#include "mainwindow/Edit.h"
#include "startup/CaptionForm.h"
#include "startup/DataFolders.h"
#include "startup/Dialogs.h"
#include "store/RecordStore.h"
#include "tasks/ActiveTask.h"
#include "tasks/TasksForm.h"

#include <QApplication>
#include <QWidget>

namespace skrivo {

namespace {

constexpr std::int16_t NoHoverCell = -1;

} // namespace

Program::Program(AppState& state, platform::Platform& platform, Dialogs& dialogs,
                 QString instanceFolder)
    : state_(state), platform_(platform), dialogs_(dialogs), instance_(std::move(instanceFolder)) {}

Program::~Program() {
    delete editor_;
    delete edit_;
}

Edit* Program::MainWindow() const {
    return edit_;
}

TasksForm* Program::TaskEditor() const {
    return editor_;
}

bool Program::Main() {
    inMain_ = true;
    struct MainDone {
        Program& program;
        ~MainDone() {
            program.inMain_ = false;
            // A copy started meanwhile asked for our window; now there is one to show.
            program.instance_.ServePending();
        }
    } done{*this};

    state_.AppTitle = AppTitleText;
    if (!ActivatePreviousInstance()) {
        return false;
    }

    std::string programFolder = platform_.system.ProgramFolder();
    if (!programFolder.ends_with('/')) {
        programFolder += '/';
    }
    state_.AppDir = programFolder;
    state_.UserName = platform_.system.UserName().value_or(std::string());
    state_.DataDir = ResolveDataDir(platform_.system.AppDataFolder(), state_.UserName);
    state_.TasksDir = state_.DataDir + "Tasks/";
    MakeFolder(state_.TasksDir);
    PlaceSampleTasks(state_.AppDir + std::string(SampleFolderName), state_.TasksDir);
    state_.WorkingDir = state_.DataDir + "Working/";
    MakeFolder(state_.WorkingDir);
    state_.StorePath = state_.WorkingDir + "Main.Dat";

    // Loaded hidden; its constructor gives it the caption AppTitle.
    edit_ = new Edit(state_, platform_);
    edit_->SetOwnWindows([this] { return OwnWindows(); });
    connect(edit_, &Edit::TaskEditorRequested, this, &Program::ShowTaskEditor);
    connect(edit_, &Edit::ProgramEndRequested, this, &Program::EndRequested);
    connect(edit_, &Edit::OpenDocumentRequested, this, [this](const std::string& document) {
        // Only a hand-off file that cannot be written gets here; the program carries on.
        if (const platform::Result handed = OpenDocument(state_, platform_.system, document);
            !handed) {
            dialogs_.Message(edit_, QMessageBox::Warning, QStringLiteral("Skrivo"),
                             QString::fromStdString(handed.reason), QMessageBox::Ok);
        }
    });
    // The capture window is modal; the paste window is not, so that the user can click the
    // first target cell while it stays above the other windows.
    connect(edit_, &Edit::CaptureWindowRequested, this, [this] {
        SpreadForm form(state_, platform_, dialogs_, *edit_);
        connect(&form, &SpreadForm::ProgramEndRequested, this, &Program::EndRequested);
        form.exec();
    });
    connect(edit_, &Edit::PasteWindowRequested, this,
            [this] { PasteForm::Open(state_, platform_, dialogs_, *edit_); });

    state_.CaptionHeight = MeasureCaptionHeight();
    // A marker that cannot be placed shows up as a failed copy wait in the capture run. What the
    // user had copied before the start stays on the clipboard, image or text.
    (void)platform_.clipboard.PlaceMarker(platform::Clipboard::Keep::AllFormats);

    state_.ControlTop = 0;
    state_.ControlLeft = 0;
    state_.PageIndex = 0;
    state_.PageOffset = 0;

    if (LoadActiveTask(state_) == TaskLoad::Loaded) {
        edit_->FitGrid();
        edit_->ShowTaskTitle();
    }
    if (state_.NoTask == 1) {
        ShowTaskEditor();
        return true;
    }

    ResetStore(state_);
    edit_->ShowRecord(state_.CurrentRecord);
    state_.HoverCell = NoHoverCell;
    edit_->AdjustToScreen();
    edit_->CenterOnScreen();
    edit_->show();
    return true;
}

bool Program::ActivatePreviousInstance() {
    // A restart: this copy passed the check at its first start (and holds the lock since), so a
    // window with our title can only be its own old main window on its way out.
    if (started_) {
        return true;
    }
    if (const WindowId found = platform_.windows.FindByTitle(state_.AppTitle); found != 0) {
        // The window found may be the running copy's hidden main window while its task editor is
        // open; that copy knows which window to bring up. One that does not answer gets the
        // window found shown.
        if (!instance_.AskRunningCopy(RunningCopyAnswerWait, false)) {
            (void)platform_.windows.ShowAndActivate(found);
        }
        return false;
    }
    switch (instance_.TakeLock()) {
    case SingleInstance::Lock::Taken:
        instance_.Listen([this] { return BringUpVisibleWindow(); });
        started_ = true;
        return true;
    case SingleInstance::Lock::Unavailable:
        // Without a lock file only the title check guards; better to run than to refuse.
        started_ = true;
        return true;
    case SingleInstance::Lock::HeldByOther:
        // Another copy is starting at this very moment and has no window yet.
        if (!instance_.AskRunningCopy(RunningCopyAnswerWait, true)) {
            if (const WindowId found = platform_.windows.FindByTitle(state_.AppTitle); found != 0) {
                (void)platform_.windows.ShowAndActivate(found);
            }
        }
        return false;
    }
    return false;
}

void Program::ShowTaskEditor() {
    if (edit_ && edit_->isVisible()) {
        edit_->hide();
    }
    if (editor_) {
        editor_->raise();
        editor_->activateWindow();
        return;
    }
    editor_ = new TasksForm(state_, platform_, dialogs_);
    connect(editor_, &TasksForm::Unloaded, this, &Program::RestartAfterTaskEditor);
    editor_->show();
}

void Program::RestartAfterTaskEditor() {
    // The closing editor deletes itself; a task editor that Main opens again is a new one.
    editor_ = nullptr;
    if (edit_) {
        // Its unload handling finds NoTask set, clears it and keeps the program running.
        edit_->close();
        delete edit_;
    }
    Main();
}

bool Program::BringUpVisibleWindow() {
    if (inMain_) {
        return false;
    }
    QWidget* window = QApplication::activeModalWidget();
    if (!window) {
        for (QWidget* own :
             {static_cast<QWidget*>(editor_.data()), static_cast<QWidget*>(edit_.data())}) {
            if (own && own->isVisible()) {
                window = own;
                break;
            }
        }
    }
    if (!window) {
        for (QWidget* topLevel : QApplication::topLevelWidgets()) {
            const Qt::WindowType type = topLevel->windowType();
            if (topLevel->isVisible() && type != Qt::Popup && type != Qt::ToolTip) {
                window = topLevel;
                break;
            }
        }
    }
    if (!window) {
        return false;
    }
    if (window->isMinimized()) {
        window->showNormal();
    }
    window->raise();
    window->activateWindow();
    // The window manager may refuse an application's own request; the desktop's activation,
    // made on the user's behalf, is not refused.
    (void)platform_.windows.ShowAndActivate(window->winId());
    return true;
}

std::vector<WindowId> Program::OwnWindows() const {
    std::vector<WindowId> windows;
    for (const QWidget* topLevel : QApplication::topLevelWidgets()) {
        if (topLevel != edit_ && topLevel->internalWinId() != 0) {
            windows.push_back(static_cast<WindowId>(topLevel->internalWinId()));
        }
    }
    return windows;
}

} // namespace skrivo
