// Makes the help page's pictures from the real windows, drawn offscreen over a stand-in desktop,
// and the README's pictures of the main window under a light and a dark desktop theme:
//   QT_QPA_PLATFORM=offscreen help_screenshot_tool <help pictures folder> <docs folder>
// Only the main window, as the desktop's theme and scale draw it, into one file:
//   QT_QPA_PLATFORM=offscreen help_screenshot_tool --main-window <file>
// (cmake --build <dir> --target help_screenshots writes them into help/pictures and docs, the
// main window also at QT_SCALE_FACTOR=2).

#include "Palettes.h"
#include "runs/RunCommon.h"
#include "store/DataFolders.h"
#include "store/RecordStore.h"
#include "tasks/ActiveTask.h"
#include "tasks/TaskText.h"
#include "ui/CaptureWindow.h"
#include "ui/Dialogs.h"
#include "ui/FieldEditor.h"
#include "ui/MainWindow.h"
#include "ui/PasteWindow.h"
#include "ui/TaskEditor.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <string>
#include <vector>

using namespace skrivo;

namespace {

// Everything the windows ask of the desktop succeeds at once; nothing reaches a real one.
class StillDesktop final : public platform::Keyboard,
                           public platform::Windows,
                           public platform::Clipboard,
                           public platform::System {
public:
    platform::Result Send(const std::vector<platform::KeyStroke>&, bool) override {
        return platform::Result::Ok();
    }
    WindowId Foreground() override { return 0; }
    platform::Result BringToFront(WindowId) override { return platform::Result::Ok(); }
    platform::Result SetTopmost(WindowId) override { return platform::Result::Ok(); }
    platform::Result ClearTopmost(WindowId) override { return platform::Result::Ok(); }
    bool IsTopmost(WindowId) override { return false; }
    bool HasKeyboard(WindowId) override { return true; }
    WindowId FindByTitle(std::string_view) override { return 0; }
    platform::Result ShowAndActivate(WindowId) override { return platform::Result::Ok(); }
    platform::Result PlaceMarker(Keep) override { return platform::Result::Ok(); }
    bool MarkerPresent() override { return true; }
    bool WaitForChange(std::chrono::milliseconds) override { return false; }
    platform::ClipboardText ReadText() override { return {}; }
    platform::ClipboardText ReadCopyOf(WindowId) override { return {}; }
    platform::Result SetText(std::string_view) override { return platform::Result::Ok(); }
    platform::Result WaitPasteTaken(WindowId) override { return platform::Result::Ok(); }
    std::string AppDataFolder() override { return "<bad>"; }
    std::optional<std::string> UserName() override { return std::nullopt; }
    std::string ProgramFolder() override { return "/"; }
    platform::Result StartDetached(const std::string&) override { return platform::Result::Ok(); }
    platform::Result OpenDocument(const std::string&) override { return platform::Result::Ok(); }
    void PlayAlertSound() override {}
    void Yield() override { QApplication::processEvents(); }

    platform::Platform Get() { return {*this, *this, *this, *this}; }
};

// Records of the example task "1:4", "2:3", "3:2", "4:1": a customer number, a name, a town and
// a telephone number, as copied from a source sheet.
const std::vector<std::vector<std::string>> Records = {
    {"10041", "Ingrid Solberg", "Bergen", "55 21 40 17"},
    {"10042", "Marek Nowak", "Gdansk", "58 301 22 90"},
    {"10043", "Aino Lehtinen", "Tampere", ""},
};

bool Save(QWidget& window, const QString& path) {
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        return false;
    }
    QTest::qWait(100);
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool mainWindowOnly = argc == 3 && QByteArray(argv[1]) == "--main-window";
    if (argc != 3) {
        std::fprintf(stderr, "usage: help_screenshot_tool <help pictures folder> <docs folder>\n"
                             "       help_screenshot_tool --main-window <file>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString docs = QString::fromLocal8Bit(argv[2]);
    if (!mainWindowOnly) {
        QDir().mkpath(folder);
        QDir().mkpath(docs);
    }

    QTemporaryDir data;
    DataFolders folders;
    folders.AppDir = "/usr/lib/skrivo/";
    folders.DataDir = data.path().toStdString() + "/";
    folders.TasksDir = folders.DataDir + "Tasks/";
    folders.WorkingDir = folders.DataDir + "Working/";
    folders.StorePath = folders.WorkingDir + "Main.Dat";
    MakeFolder(folders.TasksDir);
    MakeFolder(folders.WorkingDir);
    RecordStore store(folders.StorePath);
    ActiveTask task;
    {
        QFile file(QString::fromStdString(ActiveTaskPath(folders)));
        if (!file.open(QIODevice::WriteOnly)) {
            return 1;
        }
        file.write(QByteArray::fromStdString(
            ScrambleText("demo2.tsk\r\n100\r\n1:4\r\n2:3\r\n3:2\r\n4:1")));
    }

    StillDesktop desktop;
    platform::Platform platform = desktop.Get();
    bool saved = true;

    if (!mainWindowOnly) {
        auto* editor = new TaskEditor(folders, store, task, 0, {platform, QtDialogs()});
        saved = Save(*editor, folder + "/task-editor.png") && saved;
        editor->hide();
        editor->deleteLater();
    }

    if (LoadActiveTask(folders, task) != TaskLoad::Loaded) {
        return 1;
    }
    store.SetShape(task.FieldLength, task.FieldCount);
    MainWindow edit(store, task, folders, platform);
    edit.ShowTaskTitle();
    edit.FitGrid();
    store.Reset(task.FileBytes);
    for (std::size_t r = 0; r < Records.size(); ++r) {
        if (r > 0) {
            store.AppendBlankRecord();
        }
        for (std::size_t f = 0; f < Records[r].size(); ++f) {
            store.WriteField(static_cast<std::int32_t>(r), static_cast<std::int32_t>(f),
                             Records[r][f]);
        }
    }
    store.SetCurrentRecord(1);
    edit.ShowRecord(store.CurrentRecord());
    edit.ShowRunSummary(RunSummary("captured", static_cast<std::int64_t>(Records.size()),
                                   static_cast<std::int64_t>(Records.size()), std::nullopt));
    edit.AdjustToScreen();
    edit.show();
    if (!QTest::qWaitForWindowExposed(&edit)) {
        return 1;
    }
    // The pointer over the second field: the data viewer shows what it holds.
    if (auto* cell = edit.findChild<QWidget*>(QStringLiteral("FName(1)"))) {
        QTest::mouseMove(cell, cell->rect().center() + QPoint(1, 0));
        QTest::mouseMove(cell, cell->rect().center());
    }
    if (mainWindowOnly) {
        return Save(edit, docs) ? 0 : 1;
    }
    saved = Save(edit, folder + "/main-window.png") && saved;
    // The README's pictures: the same window under a light and a dark desktop theme.
    for (const auto& [palette, name] :
         {std::pair{testing::LightPalette(), "light"}, std::pair{testing::DarkPalette(), "dark"}}) {
        QApplication::setPalette(palette);
        saved = Save(edit, docs + QStringLiteral("/main-window-%1.png").arg(name)) && saved;
    }
    QApplication::setPalette(testing::LightPalette());

    FieldEditor field(edit, store, platform, 1, store.ReadField(store.CurrentRecord(), 1));
    saved = Save(field, folder + "/field-editor.png") && saved;
    field.hide();

    // The run windows as they open, before Start or a paste button is pressed.
    RunWindowPlaces places;
    places.RecordsToCopy = 12;
    {
        CaptureWindow capture(store,
                              {{platform, QtDialogs()}, edit, places, ActiveTaskPath(folders)});
        saved = Save(capture, folder + "/capture-window.png") && saved;
        // The same window during a long capture, as its progress shows it.
        if (auto* bar = capture.findChild<QProgressBar*>(QStringLiteral("RunProgress"))) {
            const RunProgress progress{12, 1000, std::chrono::seconds(35)};
            bar->setRange(0, static_cast<int>(progress.total));
            bar->setValue(static_cast<int>(progress.record - 1));
            bar->setFormat(QString::fromStdString(ProgressText(progress)));
            bar->show();
            saved = Save(capture, folder + "/capture-window-running.png") && saved;
        }
        capture.hide();
    }
    {
        PasteWindow paste(store, task,
                          {{platform, QtDialogs()}, edit, places, ActiveTaskPath(folders)});
        saved = Save(paste, folder + "/paste-window.png") && saved;
        paste.hide();
    }
    return saved ? 0 : 1;
}
