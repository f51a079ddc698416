#pragma once

// A main window over a real store in a temporary folder, started the way the program starts it,
// on the simulated desktop, which records what the window asks of it, with boxes answered from a
// script.

#include "WindowTestFixture.h"
#include "sim/SimDesktop.h"
#include "store/DataFolders.h"
#include "store/RecordStore.h"
#include "tasks/ActiveTask.h"
#include "ui/MainWindow.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

namespace skrivo::testing {

class MainWindowFixture {
public:
    QTemporaryDir dir;
    DataFolders folders;
    RecordStore store;
    ActiveTask task;
    platform::sim::SimDesktop desktop;
    exchange::Desktop platform{desktop.AsPlatform()};
    ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> edit;

    // A task of `fieldCount` fields captioned "Field 1", "Field 2", ... and a store of `records`
    // blank records, record 1 shown and the window on screen.
    void Start(int fieldCount, int records = 1, int fieldLength = 20) {
        folders.AppDir = dir.path().toStdString() + "/";
        store.SetPath(dir.filePath("Main.Dat").toStdString());
        store.SetShape(fieldLength, fieldCount);
        task.Title = "task.tsk";
        task.FieldLength = fieldLength;
        task.FieldCount = fieldCount;
        task.RecordLength = store.RecordLength();
        for (int f = 0; f < fieldCount; ++f) {
            task.FieldCaptions.push_back("Field " + std::to_string(f + 1));
        }
        edit =
            std::make_unique<MainWindow>(store, task, folders, WindowServices{platform, dialogs});
        edit->ShowTaskTitle();
        edit->FitGrid();
        if (fieldCount > 0) {
            store.Reset(task.FileBytes);
            for (int r = 1; r < records; ++r) {
                store.AppendBlankRecord();
            }
            store.SetCurrentRecord(0);
        }
        edit->ShowRecord(store.CurrentRecord());
        edit->AdjustToScreen();
        edit->CenterOnScreen();
        edit->show();
        QVERIFY(QTest::qWaitForWindowExposed(edit.get()));
    }

    // The key strings the window sent, and with each whether it waited for them to arrive.
    std::vector<std::string> SentKeys() const {
        std::vector<std::string> keys;
        for (const platform::sim::SimCall& call :
             desktop.CallsOf(platform::sim::SimCall::Kind::Send)) {
            keys.push_back(call.text);
        }
        return keys;
    }
    std::vector<bool> SentWithWait() const {
        std::vector<bool> waits;
        for (const platform::sim::SimCall& call :
             desktop.CallsOf(platform::sim::SimCall::Kind::Send)) {
            waits.push_back(call.wait);
        }
        return waits;
    }

    template <typename T = QWidget> T* Control(const QString& name) const {
        return edit->findChild<T*>(name);
    }
    QLabel* Cell(int index) const {
        return Control<QLabel>(QStringLiteral("FName(%1)").arg(index));
    }

    // Moves the mouse to `at` in `widget` (its middle by default). Qt drops a move to the point
    // where the mouse already is, and every window of these tests opens at the same place, so
    // the mouse always comes from a neighbouring point.
    static void Hover(QWidget* widget, QPoint at = QPoint(-1, -1)) {
        if (at == QPoint(-1, -1)) {
            at = widget->rect().center();
        }
        QTest::mouseMove(widget, at + QPoint(at.x() > 0 ? -1 : 1, 0));
        QTest::mouseMove(widget, at);
    }

    // The colour the user sees at the right end of a label, clear of its caption.
    static QColor Shade(QWidget* widget) {
        const QImage image = widget->grab().toImage();
        return image.pixelColor(image.width() - 4, image.height() / 2);
    }

    std::string StoreBytes() const {
        QFile file(QString::fromStdString(store.Path()));
        if (!file.open(QIODevice::ReadOnly)) {
            return "<missing>";
        }
        return file.readAll().toStdString();
    }
};

inline const QColor LightGreen(192, 255, 192);
inline const QColor White(255, 255, 255);

} // namespace skrivo::testing
