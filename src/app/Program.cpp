#include "app/Program.h"

#include "app/AppTexts.h"
#include "app/LogFile.h"
#include "exchange/ExchangeLog.h"
#include "launcher/OpenDocument.h"
#include "launcher/SampleTasks.h"
#include "store/DataFolders.h"
#include "store/FileReplace.h"
#include "store/KeptStore.h"
#include "store/RecordStore.h"
#include "tasks/ActiveTask.h"
#include "tasks/KeptRecords.h"
#include "ui/CaptionForm.h"
#include "ui/CaptureWindow.h"
#include "ui/Dialogs.h"
#include "ui/MainWindow.h"
#include "ui/OwnWindows.h"
#include "ui/PasteWindow.h"
#include "ui/TaskEditor.h"
#include "ui/Twips.h"
#include "ui/UserTexts.h"
#include "ui/WindowPlaces.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <cstdio>
#include <system_error>
#include <unistd.h>

namespace skrivo {

namespace {

constexpr int UnusableDataFolderExitCode = 1;
constexpr int UnusableLockExitCode = 1;

// ":0" and ":0.0" are one display: the screen number after the dot does not matter.
bool SameDisplay(QString one, QString other) {
    for (QString* name : {&one, &other}) {
        const qsizetype colon = name->lastIndexOf(QLatin1Char(':'));
        const qsizetype dot = name->indexOf(QLatin1Char('.'), colon + 1);
        if (colon >= 0 && dot > colon) {
            name->truncate(dot);
        }
    }
    return one == other;
}

} // namespace

Program::Program(exchange::Desktop& platform, Dialogs& dialogs, QString instanceFolder)
    : platform_(platform), dialogs_(dialogs), instance_(std::move(instanceFolder)) {}

Program::~Program() {
    delete taskEditor_;
    delete mainWindow_;
}

MainWindow* Program::GetMainWindow() const {
    return mainWindow_;
}

TaskEditor* Program::GetTaskEditor() const {
    return taskEditor_;
}

bool Program::Main() {
    const bool firstStart = !started_;
    inMain_ = true;
    struct MainDone {
        Program& program;
        ~MainDone() {
            program.inMain_ = false;
            // A copy started meanwhile asked for our window; now there is one to show.
            program.instance_.ServePending();
        }
    } done{*this};

    if (!PrepareDataFolder(firstStart)) {
        return false;
    }
    BuildMainWindow();
    captionHeight_ = MeasureCaptionHeight();
    // A marker that cannot be placed shows up as a failed copy wait in the capture run. What the
    // user had copied before the start stays on the clipboard, image or text.
    exchange::LogIfFailed("the marker at the start",
                          platform_.clipboard.PlaceMarker(exchange::CellClipboard::Keep::AllFormats));

    OpenActiveTask(firstStart);
    if (firstStart && !sessionNotice_.isEmpty()) {
        dialogs_.Message(mainWindow_, QMessageBox::Information, texts::ProgramTitle(),
                         sessionNotice_, QMessageBox::Ok);
    }
    return true;
}

bool Program::PrepareDataFolder(bool firstStart) {
    const std::string programFolder = platform_.system.ProgramFolder();
    std::string userName = platform_.system.UserName().value_or(std::string());
    const std::string appData = platform_.system.AppDataFolder();
    const std::optional<platform::AppDataProblem> appDataProblem =
        platform_.system.AppDataFolderProblem();
    // Checked before any folder is made: a HOME that names no folder would otherwise have the
    // data folder made under /home/ without a word.
    if (appDataProblem && appDataProblem->variable == "HOME") {
        EndForDataFolder(
            texts::DataFolderUnusable(QFile::decodeName(appDataProblem->folder.c_str()),
                                      QString::fromStdString(appDataProblem->reason)) +
            texts::HomeNotAFolder());
        return false;
    }
    folders_ = ResolveDataFolders(programFolder, std::move(userName), appData);
    MakeFolder(folders_.WorkingDir);
    if (StartKeptLog(QFile::decodeName(folders_.DataDir.c_str()))) {
        const platform::Platform& backend = platform_.Mechanisms();
        qCInfo(appLog).noquote() << "Skrivo" << SKRIVO_VERSION << "started on display"
                                 << qEnvironmentVariable("DISPLAY") << "with the"
                                 << QString::fromUtf8(backend.backend.data(),
                                                      static_cast<qsizetype>(backend.backend.size()))
                                 << "backend:"
                                 << QString::fromStdString(platform::Describe(backend.capabilities));
    }
    // Without a folder that takes files no task can be written and no record kept; the task
    // editor would open and then never close. The probe leaves nothing behind.
    if (const int error = FolderTakesFiles(folders_.WorkingDir); error != 0) {
        ReportUnusableDataFolder(error, SpecialFolderPath(appData) == BadFolder);
        return false;
    }
    // Nothing in the data folder is changed before this copy knows that the store is its own.
    if (!ClaimStore()) {
        return false;
    }
    if (firstStart && appDataProblem) {
        dialogs_.Message(nullptr, QMessageBox::Warning, texts::ProgramTitle(),
                         texts::DataFolderInstead(QFile::decodeName(appDataProblem->folder.c_str()),
                                                  QString::fromStdString(appDataProblem->reason),
                                                  QFile::decodeName(folders_.DataDir.c_str())),
                         QMessageBox::Ok);
    }
    MakeFolder(folders_.TasksDir);
    // Left by a copy killed while it saved a task; no other copy can be writing here now.
    RemoveStaleTemporaryFiles(folders_.WorkingDir);
    RemoveStaleTemporaryFiles(folders_.TasksDir);
    PlaceSampleTasks(folders_.AppDir + std::string(SampleFolderName), folders_.TasksDir);
    store_.SetPath(folders_.StorePath);
    if (firstStart) {
        LoadWindowPlaces();
    }
    return true;
}

void Program::BuildMainWindow() {
    // Loaded hidden; its constructor gives it the caption AppTitle.
    mainWindow_ = new MainWindow(store_, task_, folders_, {platform_, dialogs_});
    mainWindow_->SetTargetWindow(lastTarget_);
    mainWindow_->SetOwnWindows([this] { return OwnWindows(); });
    connect(mainWindow_, &MainWindow::TaskEditorRequested, this, &Program::ShowTaskEditor);
    connect(mainWindow_, &MainWindow::RecordsKept, this, [this] {
        recordsKept_ = true;
        OfferKeptRecords();
    });
    connect(mainWindow_, &MainWindow::Closed, this, &Program::MainWindowClosed);
    connect(mainWindow_, &MainWindow::Hidden, this, [this](QPoint place) {
        mainPlace_ = place;
        SaveWindowPlaces();
    });
    connect(
        mainWindow_, &MainWindow::OpenDocumentRequested, this, [this](const std::string& document) {
            // A hand-off file that cannot be written or a launcher that cannot be started; the
            // program carries on.
            if (const platform::Result handed = OpenDocument(folders_, platform_.system, document);
                !handed) {
                dialogs_.Message(mainWindow_, QMessageBox::Warning, texts::ProgramTitle(),
                                 texts::CannotOpen(document, handed.detail), QMessageBox::Ok);
            }
        });
    connect(mainWindow_, &MainWindow::ExportRecordsRequested, this,
            [this] { transfer_.Export(mainWindow_, store_, task_); });
    connect(mainWindow_, &MainWindow::ImportRecordsRequested, this, [this] {
        if (transfer_.Import(mainWindow_, store_, task_)) {
            mainWindow_->ShowRecord(store_.CurrentRecord());
            mainWindow_->ForgetHoveredCell();
            // The last run's result no longer describes the records.
            mainWindow_->ShowRunSummary({});
        }
    });
    ConnectRunWindows();
}

void Program::ConnectRunWindows() {
    // The capture window is modal; the paste window is not, so that the user can click the
    // first target cell while it stays above the other windows.
    connect(mainWindow_, &MainWindow::CaptureWindowRequested, this, [this] {
        CaptureWindow form(store_, CurrentRunWindowContext());
        connect(&form, &CaptureWindow::ProgramEndRequested, this, &Program::EndRequested);
        form.exec();
        SaveWindowPlaces();
    });
    connect(mainWindow_, &MainWindow::PasteWindowRequested, this, [this] {
        PasteWindow* form = PasteWindow::Open(store_, task_, CurrentRunWindowContext());
        connect(form, &PasteWindow::Unloaded, this, &Program::SaveWindowPlaces);
    });
}

void Program::OpenActiveTask(bool firstStart) {
    const TaskLoad load = LoadActiveTask(folders_, task_);
    store_.SetShape(task_.FieldLength, task_.FieldCount);
    if (load != TaskLoad::Loaded) {
        ShowTaskEditor();
        if (taskEditor_) {
            taskEditor_->OfferWayOut(SampleTaskAtHand());
            // An editor that opens on a task the program could not take says why.
            if (load == TaskLoad::Unusable) {
                dialogs_.Message(
                    taskEditor_, QMessageBox::Warning, texts::ProgramTitle(),
                    texts::ActiveTaskUnusable(QFile::decodeName(ActiveTaskPath(folders_).c_str())),
                    QMessageBox::Ok);
            }
        }
        return;
    }
    mainWindow_->FitGrid();
    mainWindow_->ShowTaskTitle();

    // No store at the first start, yet a kept one: the last run put the records aside (Setup
    // closed, or a task saved) and ended before it could offer them back.
    if (firstStart && !QFileInfo::exists(QFile::decodeName(store_.Path().c_str())) &&
        !KeptGenerations(store_.Path()).empty()) {
        recordsKept_ = true;
    }
    // Records left by a crash or by the last run are kept, with the task they were captured
    // with, before the new, empty store is made.
    if (store_.Reset(task_.FileBytes)) {
        recordsKept_ = true;
    }
    mainWindow_->ShowRecord(store_.CurrentRecord());
    mainWindow_->AdjustToScreen();
    if (mainPlace_) {
        mainWindow_->move(KeepOnScreen(*mainPlace_, OuterSize(mainWindow_->size())));
    } else {
        mainWindow_->CenterOnScreen();
    }
    mainWindow_->show();
    OfferKeptRecords();
}

void Program::LoadWindowPlaces() {
    const SavedPlaces saved = LoadPlaces(PlacesPath());
    mainPlace_ = saved.mainWindow;
    if (saved.runWindows) {
        places_.ControlLeft = ToTwips(saved.runWindows->x());
        places_.ControlTop = ToTwips(saved.runWindows->y());
        places_.Placed = true;
    }
}

void Program::SaveWindowPlaces() {
    SavedPlaces saved;
    saved.mainWindow = mainPlace_;
    if (places_.Placed) {
        saved.runWindows = QPoint(Px(places_.ControlLeft), Px(places_.ControlTop));
    }
    SavePlaces(PlacesPath(), saved);
}

QString Program::PlacesPath() const {
    return QFile::decodeName((folders_.DataDir + PlacesFileName).c_str());
}

void Program::OfferKeptRecords() {
    if (!recordsKept_ || !mainWindow_) {
        return;
    }
    // Told or asked once; they stay kept until they are restored.
    recordsKept_ = false;
    const std::optional<KeptRecordsOffer> offer = CheckKeptRecords(store_);
    if (!offer) {
        return;
    }
    if (!offer->Notice.empty()) {
        dialogs_.Message(mainWindow_, QMessageBox::Warning, texts::ProgramTitle(),
                         QString::fromStdString(offer->Notice), QMessageBox::Ok);
    }
    if (offer->Question.empty() ||
        dialogs_.Message(mainWindow_, QMessageBox::Question, texts::ProgramTitle(),
                         QString::fromStdString(offer->Question),
                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    if (const std::optional<std::string> refused = RestoreKeptRecords(store_, offer->Kept)) {
        // Still kept: the offer comes again at the next start of the main window.
        recordsKept_ = true;
        dialogs_.Message(mainWindow_, QMessageBox::Warning, texts::ProgramTitle(),
                         QString::fromStdString(*refused), QMessageBox::Ok);
        return;
    }
    mainWindow_->ShowRecord(store_.CurrentRecord());
    mainWindow_->ForgetHoveredCell();
    mainWindow_->ShowRunSummary({});
}

bool Program::ClaimStore() {
    // A restart: this copy holds the lock since its first start.
    if (started_) {
        return true;
    }
    switch (instance_.TakeLock(QFile::decodeName(folders_.WorkingDir.c_str()))) {
    case SingleInstance::Lock::Taken:
        instance_.Listen([this] { return BringUpVisibleWindow(); });
        started_ = true;
        return true;
    case SingleInstance::Lock::Unavailable:
        // Nothing tells whether another copy runs, and two copies on one store lose records.
        ReportUnusableLock();
        return false;
    case SingleInstance::Lock::HeldByOther: {
        // The copy holding the lock may still be starting and have no window yet; one with
        // another runtime folder, or one that hangs, never answers.
        const QString dataFolder = QFile::decodeName(folders_.WorkingDir.c_str());
        if (!instance_.AskRunningCopy(RunningCopyAnswerWait, true)) {
            dialogs_.Message(nullptr, QMessageBox::Warning, texts::ProgramTitle(),
                             texts::OtherCopyDidNotAnswer(dataFolder), QMessageBox::Ok);
        } else if (const QString& there = instance_.RunningCopyDisplay();
                   !there.isEmpty() && !SameDisplay(there, qEnvironmentVariable("DISPLAY"))) {
            // Its window came up where the user of this display does not see it.
            const QString text = texts::OtherCopyOnOtherDisplay(there, dataFolder);
            std::fprintf(stderr, texts::TerminalMessageFormat,
                         qPrintable(QString(text).replace('\n', ' ')));
            dialogs_.Message(nullptr, QMessageBox::Information, texts::ProgramTitle(), text,
                             QMessageBox::Ok);
        }
        return false;
    }
    }
    return false;
}

std::string Program::SampleTaskAtHand() const {
    // The copy placed in TasksDir first: its line 1 names it there, so a later Save goes to it.
    for (const std::string& folder :
         {folders_.TasksDir, folders_.AppDir + std::string(SampleFolderName)}) {
        const std::string path = folder + SampleTaskNames[0];
        if (QFileInfo(QFile::decodeName(path.c_str())).isFile()) {
            return path;
        }
    }
    return {};
}

RunWindowContext Program::CurrentRunWindowContext() {
    return {{platform_, dialogs_}, *mainWindow_, places_, ActiveTaskPath(folders_)};
}

void Program::ShowTaskEditor() {
    if (mainWindow_ && mainWindow_->isVisible()) {
        mainWindow_->hide();
    }
    if (taskEditor_) {
        taskEditor_->raise();
        taskEditor_->activateWindow();
        return;
    }
    taskEditor_ = new TaskEditor(folders_, store_, task_, captionHeight_, {platform_, dialogs_});
    connect(taskEditor_, &TaskEditor::RecordsKept, this, [this] { recordsKept_ = true; });
    connect(taskEditor_, &TaskEditor::Unloaded, this, &Program::RestartAfterTaskEditor);
    connect(taskEditor_, &TaskEditor::QuitRequested, this, &Program::EndRequested);
    taskEditor_->show();
}

void Program::ReportUnusableLock() {
    exitCode_ = UnusableLockExitCode;
    const QString lockPath = instance_.LockPath();
    const QFileInfo lock(lockPath);
    QString reason;
    if (lock.isSymLink()) {
        reason = texts::LockIsLink();
    } else if (lock.isDir()) {
        reason = texts::LockIsFolder();
    } else {
        reason = QString::fromStdString(std::generic_category().message(instance_.LockError()));
        if (lock.exists() && lock.ownerId() != ::geteuid()) {
            reason = texts::LockBelongsTo(
                reason, lock.owner().isEmpty() ? QString::number(lock.ownerId()) : lock.owner());
        }
    }
    const QString text = texts::LockUnusable(lockPath, reason) + texts::WillNowClose();
    std::fprintf(stderr, texts::TerminalMessageFormat,
                 qPrintable(QString(text).replace('\n', ' ')));
    dialogs_.Message(nullptr, QMessageBox::Critical, texts::ProgramTitle(), text, QMessageBox::Ok);
}

void Program::ReportUnusableDataFolder(int error, bool noHomeFolder) {
    QString text =
        texts::DataFolderUnusable(QFile::decodeName(folders_.WorkingDir.c_str()),
                                  QString::fromStdString(std::generic_category().message(error)));
    if (noHomeFolder) {
        text += texts::NoHomeFolder();
    }
    EndForDataFolder(text);
}

void Program::EndForDataFolder(const QString& message) {
    exitCode_ = UnusableDataFolderExitCode;
    const QString text = message + texts::WillNowClose();
    std::fprintf(stderr, texts::TerminalMessageFormat,
                 qPrintable(QString(text).replace('\n', ' ')));
    dialogs_.Message(nullptr, QMessageBox::Critical, texts::ProgramTitle(), text, QMessageBox::Ok);
}

void Program::RestartAfterTaskEditor() {
    // The closing editor deletes itself; a task editor that Main opens again is a new one.
    taskEditor_ = nullptr;
    if (mainWindow_) {
        lastTarget_ = mainWindow_->TargetWindow();
        restartUnderWay_ = true;
        mainWindow_->close();
        restartUnderWay_ = false;
        delete mainWindow_;
    }
    Main();
}

void Program::MainWindowClosed() {
    if (!restartUnderWay_) {
        emit EndRequested();
    }
}

bool Program::BringUpVisibleWindow() {
    if (inMain_) {
        return false;
    }
    QWidget* window = QApplication::activeModalWidget();
    if (!window) {
        for (QWidget* own : {static_cast<QWidget*>(taskEditor_.data()),
                             static_cast<QWidget*>(mainWindow_.data())}) {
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
    exchange::LogIfFailed("a window shown and activated",
                          platform_.windows.ShowAndActivate(ShownOwnWindowId(platform_, *window)));
    return true;
}

std::vector<WindowId> Program::OwnWindows() const {
    std::vector<WindowId> windows;
    for (const QWidget* topLevel : QApplication::topLevelWidgets()) {
        if (topLevel != mainWindow_) {
            if (const WindowId id = OwnWindowId(platform_.windows, *topLevel); id != 0) {
                windows.push_back(id);
            }
        }
    }
    return windows;
}

} // namespace skrivo
