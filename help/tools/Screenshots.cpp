// Makes the help page's pictures from the real windows, drawn offscreen over a stand-in desktop:
//   QT_QPA_PLATFORM=offscreen help_screenshot_tool <folder>
// (cmake --build <dir> --target help_screenshots writes them into help/pictures).

#include "store/AppState.h"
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
    platform::Result Send(std::string_view, bool) override { return platform::Result::Ok(); }
    WindowId Foreground() override { return 0; }
    platform::Result BringToFront(WindowId) override { return platform::Result::Ok(); }
    platform::Result SetTopmost(WindowId) override { return platform::Result::Ok(); }
    platform::Result ClearTopmost(WindowId) override { return platform::Result::Ok(); }
    WindowId FindByTitle(std::string_view) override { return 0; }
    platform::Result ShowAndActivate(WindowId) override { return platform::Result::Ok(); }
    platform::Result PlaceMarker(Keep) override { return platform::Result::Ok(); }
    bool MarkerPresent() override { return true; }
    bool WaitForChange(std::chrono::milliseconds) override { return false; }
    platform::ClipboardText ReadText() override { return {}; }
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
    if (argc != 2) {
        std::fprintf(stderr, "usage: help_screenshot_tool <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);

    QTemporaryDir data;
    AppState& state = App();
    state.Folders.AppDir = "/usr/lib/skrivo/";
    state.Folders.DataDir = data.path().toStdString() + "/";
    state.Folders.TasksDir = state.Folders.DataDir + "Tasks/";
    state.Folders.WorkingDir = state.Folders.DataDir + "Working/";
    state.Store.SetPath(state.Folders.WorkingDir + "Main.Dat");
    MakeFolder(state.Folders.TasksDir);
    MakeFolder(state.Folders.WorkingDir);
    {
        QFile task(QString::fromStdString(ActiveTaskPath(state)));
        if (!task.open(QIODevice::WriteOnly)) {
            return 1;
        }
        task.write(QByteArray::fromStdString(
            ScrambleText("demo2.tsk\r\n100\r\n1:4\r\n2:3\r\n3:2\r\n4:1")));
    }

    StillDesktop desktop;
    platform::Platform platform = desktop.Get();
    bool saved = true;

    {
        auto* editor = new TaskEditor(state, 0, platform, QtDialogs());
        saved = Save(*editor, folder + "/task-editor.png") && saved;
        editor->hide();
        editor->deleteLater();
    }

    if (LoadActiveTask(state) != TaskLoad::Loaded) {
        return 1;
    }
    MainWindow edit(state, platform);
    edit.ShowTaskTitle();
    edit.FitGrid();
    state.Store.Reset(state.StoreTask);
    for (std::size_t r = 0; r < Records.size(); ++r) {
        if (r > 0) {
            state.Store.AppendBlankRecord();
        }
        for (std::size_t f = 0; f < Records[r].size(); ++f) {
            state.Store.WriteField(static_cast<std::int32_t>(r), static_cast<std::int32_t>(f),
                                   Records[r][f]);
        }
    }
    state.Store.SetCurrentRecord(1);
    edit.ShowRecord(state.Store.CurrentRecord());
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
    saved = Save(edit, folder + "/main-window.png") && saved;

    FieldEditor field(edit, state, platform, 1,
                      state.Store.ReadField(state.Store.CurrentRecord(), 1));
    saved = Save(field, folder + "/field-editor.png") && saved;
    field.hide();

    // The run windows as they open, before Start or a paste button is pressed.
    RunWindowPlaces places;
    places.RecordsToCopy = 12;
    {
        CaptureWindow capture(state, places, platform, QtDialogs(), edit);
        saved = Save(capture, folder + "/capture-window.png") && saved;
        capture.hide();
    }
    {
        PasteWindow paste(state, places, platform, QtDialogs(), edit);
        saved = Save(paste, folder + "/paste-window.png") && saved;
        paste.hide();
    }
    return saved ? 0 : 1;
}
