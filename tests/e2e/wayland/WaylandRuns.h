#pragma once

// What the end-to-end tests of the capture and paste runs over the Wayland backend share, under
// whichever compositor they run: the block and the tasks they move, the spreadsheets started as
// native Wayland programs, the keys and copies that read a sheet back, and the round trip itself
// (a block with a gap captured byte for byte, pasted back in the paste order, read back).

#include "Program.h"
#include "WaylandTestSupport.h"
#include "exchange/Desktop.h"
#include "runs/CaptureRun.h"
#include "runs/PasteRun.h"
#include "store/RecordStore.h"
#include "tasks/ActiveTask.h"
#include "tasks/TaskText.h"
#include "wayland/WaylandPlatform.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace waylandruns {

using namespace std::chrono_literals;
using skrivo::WindowId;
using skrivo::platform::ClipboardFetch;
using skrivo::platform::ClipboardOwner;
using skrivo::platform::ClipboardText;
using skrivo::platform::Key;
using skrivo::platform::KeyStroke;
using Clock = std::chrono::steady_clock;
using Table = QList<QStringList>;

constexpr int FieldLength = 16;
// Copy columns 1, 3 and 4 (column 2 is skipped) go to paste columns 3, 1 and 2.
const std::string TaskText = "runs.tsk\r\n16\r\n1:3\r\n3:1\r\n4:2\r\n";
const std::string FormTaskText = "form.tsk\r\n16\r\n1:1\r\n2:2\r\n3:3\r\n";

// A header row and a leading column around the block, which starts at row 1, column 1.
const Table Source{
    {"id", "first", "gap", "third", "fourth"},
    {"1", "Grüße", "gap a", "Привет", "漢字"},
    {"2", "a b", "gap b", "", "plain"},
    {"3", "last", "gap c", "ż", "ünd"},
};
// The store after the capture, in copy order (columns 1, 3, 4), each field blank padded.
inline std::string Field(const std::string& text) {
    return text + std::string(FieldLength - text.size(), ' ');
}
const std::string ExpectedStore = Field("Grüße") + Field("Привет") + Field("漢字") + Field("a b") +
                                  Field("") + Field("plain") + Field("last") + Field("ż") +
                                  Field("ünd");
// The records pasted back, left to right in paste columns 1..3: fields 2, 3 and 1.
const Table ExpectedPaste{
    {"Привет", "漢字", "Grüße"},
    {"", "plain", "a b"},
    {"ż", "ünd", "last"},
};
// Where the paste starts: below the source, in its own empty area.
constexpr int PasteRow = 6;
constexpr int PasteColumn = 1;

// A record whose text the spreadsheets change as they take it ("0012" becomes the number 12);
// the form keeps it as it is.
const std::vector<std::string> ChangedRecord = {"0012", "Grüße", "Привет"};

constexpr auto WindowLimit = 30s;
constexpr auto CopyLimit = 5s;
constexpr int FormExitLimitMs = 10000;

using waylandtest::Ctrl;
inline KeyStroke Named(Key key, bool shift = false, bool ctrl = false) {
    KeyStroke stroke = KeyStroke::Named(key);
    stroke.shift = shift;
    stroke.ctrl = ctrl;
    return stroke;
}

inline double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// A program the test started, with everything it started, ended by PID (LibreOffice's launcher
// ignores SIGTERM: SIGKILL).
class Started {
public:
    Started() = default;
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;
    ~Started() { Stop(); }
    QProcess& Process() { return process_; }
    bool Start(const QString& program, const QStringList& arguments,
               const QList<QPair<QString, QString>>& extra = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("GDK_BACKEND", "wayland");
        env.insert("NO_AT_BRIDGE", "1");
        env.insert("GSETTINGS_BACKEND", "memory");
        for (const auto& [name, value] : extra) {
            env.insert(name, value);
        }
        process_.setProcessEnvironment(env);
        process_.start(program, arguments);
        return process_.waitForStarted(5000);
    }
    void Stop() {
        if (process_.state() == QProcess::NotRunning) {
            return;
        }
        skrivo::e2e::KillWithDescendants(process_.processId());
        process_.waitForFinished(3000);
    }

private:
    QProcess process_;
};

// waitForFinished is false for a program that has ended already.
inline bool Ended(QProcess& process) {
    return process.state() == QProcess::NotRunning || process.waitForFinished(0);
}

class NoCaptureView : public skrivo::CaptureView {
public:
    void ShowRecord(std::int32_t) override {}
    void MarkFieldFilled(std::int32_t) override {}
    void MarkFieldEmpty(std::int32_t) override {}
    void ShowProgress(const skrivo::RunProgress&) override {}
    void HideControlWindow() override {}
    WindowId ShowMainWindow() override { return 0; }
};

class NoPasteView : public skrivo::RunView {
public:
    void ShowProgress(const skrivo::RunProgress&) override {}
    WindowId ShowMainWindow() override { return 0; }
};

// A store and its active task in a folder of their own.
struct Store {
    QTemporaryDir dir;
    skrivo::DataFolders folders;
    skrivo::ActiveTask task;
    skrivo::RecordStore records;

    bool Open(const std::string& taskText) {
        folders.WorkingDir = dir.path().toStdString() + "/";
        records.SetPath(folders.WorkingDir + "Main.Dat");
        std::ofstream file(skrivo::ActiveTaskPath(folders), std::ios::binary);
        file << skrivo::ScrambleText(taskText);
        file.close();
        if (skrivo::LoadActiveTask(folders, task) != skrivo::TaskLoad::Loaded) {
            return false;
        }
        records.SetShape(task.FieldLength, task.FieldCount);
        records.Reset(task.FileBytes);
        return true;
    }
    std::string TaskPath() const { return skrivo::ActiveTaskPath(folders); }
    QByteArray Bytes() const {
        QFile file(QString::fromStdString(records.Path()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

enum class SheetKind { Gnumeric, Calc };

inline QString CsvOf(const Table& table) {
    QString text;
    for (const QStringList& row : table) {
        QStringList cells;
        for (const QString& cell : row) {
            cells << '"' + cell + '"';
        }
        text += cells.join(',') + '\n';
    }
    return text;
}

// The backend opened and the program's rules over it, with what the tests do through them.
class RunsFixture {
protected:
    // Opens the backend on the compositor WAYLAND_DISPLAY names; false with `error` set when it
    // cannot.
    bool Open(std::string& error) {
        backend_ = skrivo::platform::wayland::OpenWaylandDesktop(error);
        if (backend_ == nullptr) {
            return false;
        }
        desktop_ = std::make_unique<skrivo::exchange::Desktop>(backend_->Get());
        return true;
    }

    std::unique_ptr<skrivo::platform::Backend> backend_;
    std::unique_ptr<skrivo::exchange::Desktop> desktop_;
    QTemporaryDir dir_;

    skrivo::platform::Platform& Raw() { return desktop_->Mechanisms(); }
    skrivo::platform::Clipboard& Clip() { return Raw().clipboard; }

    bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        return waylandtest::Eventually(Clip(), done, limit);
    }
    void Pause(std::chrono::milliseconds time) {
        Eventually([] { return false; }, time);
    }
    WindowId AwaitWindow(const QString& title) {
        WindowId found = 0;
        Eventually([&] { return (found = Raw().windows.FindByTitle(title.toStdString())) != 0; },
                   WindowLimit);
        return found;
    }
    bool Keys(const std::vector<KeyStroke>& strokes) {
        return static_cast<bool>(Raw().keyboard.Send(strokes, true));
    }

    // The spreadsheet on `table`, its window found; 0 when it did not appear.
    WindowId StartSheet(SheetKind kind, const Table& table, const QString& name, Started& program) {
        const QString csv = dir_.filePath(name + ".csv");
        QFile file(csv);
        if (!file.open(QIODevice::WriteOnly)) {
            return 0;
        }
        file.write(CsvOf(table).toUtf8());
        file.close();
        if (kind == SheetKind::Gnumeric) {
            program.Start("gnumeric", {csv});
            return AwaitWindow(name + ".csv - Gnumeric");
        }
        const QString profile = dir_.filePath(name + "-profile");
        program.Start("soffice",
                      {"-env:UserInstallation=" + QUrl::fromLocalFile(profile).toString(), "--calc",
                       "--norestore", "--nologo",
                       "--infilter=Text - txt - csv (StarCalc):44,34,76,1", csv},
                      {{"SAL_USE_VCLPLUGIN", "gtk3"}});
        return AwaitWindow(name + ".csv - LibreOffice Calc");
    }
    bool GoToCell(WindowId sheet, int row, int column) {
        if (!Raw().windows.BringToFront(sheet)) {
            return false;
        }
        std::vector<KeyStroke> keys{Named(Key::Home, false, true)};
        keys.insert(keys.end(), row, Named(Key::Down));
        keys.insert(keys.end(), column, Named(Key::Right));
        return Keys(keys);
    }
    // Ctrl+C, then the copy seen and read; nullopt when none came.
    std::optional<QString> Copy() {
        const std::uint64_t before = Clip().OwnerChanges();
        if (!Keys({Ctrl(U'c')}) ||
            !Eventually([&] { return Clip().OwnerChanges() != before; }, CopyLimit)) {
            return std::nullopt;
        }
        ClipboardText text = Clip().ReadText(Clip().Owner(), Clock::now() + 2s, 1 << 20);
        if (text.status != ClipboardText::Status::Text) {
            return std::nullopt;
        }
        return QString::fromStdString(text.text);
    }
    // The cells of a range as the spreadsheet copies them (tab-separated lines).
    Table ReadRange(WindowId sheet, int row, int column, int rows, int columns) {
        if (!GoToCell(sheet, row, column)) {
            return {};
        }
        std::vector<KeyStroke> select(columns - 1, Named(Key::Right, true));
        select.insert(select.end(), rows - 1, Named(Key::Down, true));
        if (!Keys(select)) {
            return {};
        }
        const std::optional<QString> text = Copy();
        Keys({Named(Key::Escape)});
        if (!text) {
            return {};
        }
        Table table;
        for (QString line : text->split('\n')) {
            line.remove('\r');
            if (table.size() < rows) {
                table << line.split('\t');
            }
        }
        return table;
    }

    // The block is captured from the sheet byte for byte, pasted back into it in the paste order
    // and read back; a record the sheet changes as it takes it lands in its own cells too.
    void RoundTrip(SheetKind kind) {
        Started program;
        const WindowId sheet = StartSheet(kind, Source, "source", program);
        QVERIFY2(sheet != 0, "the spreadsheet's window did not appear");

        Store store;
        QVERIFY(store.Open(TaskText));
        QVERIFY(GoToCell(sheet, 1, 1));
        {
            NoCaptureView view;
            skrivo::CaptureRun run(store.records, store.TaskPath(), *desktop_, view);
            const auto started = Clock::now();
            const skrivo::RunOutcome outcome = run.Start(sheet, "3");
            QVERIFY2(outcome.kind == skrivo::RunOutcome::Kind::Finished, outcome.message.c_str());
            qInfo("capture: %.1f cells/s", 9 / Seconds(Clock::now() - started));
        }
        QCOMPARE(store.Bytes(), QByteArray::fromStdString(ExpectedStore));

        // A fourth record the sheet changes as it takes it.
        store.records.AppendBlankRecord();
        store.records.WriteFields(3, 0, {"Grüße", "0012", "Привет"});
        QVERIFY(GoToCell(sheet, PasteRow, PasteColumn));
        {
            NoPasteView view;
            skrivo::PasteRun run(store.records, store.task, store.TaskPath(), *desktop_, view);
            const auto started = Clock::now();
            const skrivo::RunOutcome outcome = run.Paste(skrivo::PasteMode::AllRecords, sheet);
            QVERIFY2(outcome.kind == skrivo::RunOutcome::Kind::Finished, outcome.message.c_str());
            qInfo("paste: %.1f cells/s", 12 / Seconds(Clock::now() - started));
        }
        Table expected = ExpectedPaste;
        expected << QStringList{"12", "Привет", "Grüße"};
        QCOMPARE(ReadRange(sheet, PasteRow, PasteColumn, 4, 3), expected);
        // Nothing beyond the pasted block: no cell got a paste that was meant for its neighbour.
        const Table after = ReadRange(sheet, PasteRow, PasteColumn + 3, 4, 1);
        QVERIFY2(!after.isEmpty(), "the column after the block could not be copied");
        for (const QStringList& row : after) {
            QCOMPARE(row.join(QString()), QString());
        }
    }
};

} // namespace waylandruns

Q_DECLARE_METATYPE(waylandruns::SheetKind)
