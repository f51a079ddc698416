#pragma once

// A spreadsheet program an end-to-end test drives: the test table program `sheet`, Gnumeric or
// LibreOffice Calc, started on a CSV file, found by its window title and stopped at teardown.

#include "Csv.h"
#include "Program.h"
#include "XObserver.h"

#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <optional>

namespace skrivo::e2e {

using fixtures::CsvTable;

enum class SheetKind { Sheet, Gnumeric, Calc };

QString KindName(SheetKind kind);
// Writes `table` as the CSV file `name` in `dir`: its path, to start a spreadsheet on; an empty
// path when it cannot be written.
QString WriteCsvFixture(const QTemporaryDir& dir, const QString& name, const CsvTable& table);
// The path of the built `sheet` program.
QString SheetProgramPath();

class Spreadsheet {
public:
    // Starts `kind` on `csvPath`, waits for its window (exact title "FILE.csv - sheet",
    // "FILE.csv - Gnumeric", "FILE.csv - LibreOffice Calc") and activates it. nullptr when that
    // fails; `error` then says why, with the program's output. `sheetOptions` go to `sheet`
    // before the file.
    static std::unique_ptr<Spreadsheet> Start(SheetKind kind, const QString& csvPath,
                                              QString* error = nullptr,
                                              const QStringList& sheetOptions = {});
    ~Spreadsheet();

    SheetKind Kind() const { return kind_; }
    WindowId Window() const { return window_; }
    QString Title() const { return title_; }
    Program& Process() { return program_; }
    // `sheet` only: the CSV it writes after every change.
    QString OutPath() const { return outPath_; }
    // `sheet` only: each key it handled and where its cursor went, one per line.
    QString KeyLog() const;

    bool Activate();
    // True once the program has handled every event sent to it before (EWMH ping).
    bool Sync(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Moves the cell cursor to `row`, `column` (0-based) with Ctrl+Home and the arrows.
    bool GoToCell(int row, int column);
    // The cells of the range (0-based corner, size). `sheet`: from its saved CSV, exactly. The
    // others: the range is selected with Shift+arrows and copied (the cursor is left at the far
    // corner); cells holding a Tab or a line break cannot be told apart there.
    std::optional<CsvTable> ReadRange(int row, int column, int rows, int columns,
                                      QString* error = nullptr);
    // Ends the program (by PID) and waits until its window is gone.
    void Stop();

private:
    Spreadsheet() = default;

    SheetKind kind_ = SheetKind::Sheet;
    Program program_;
    QTemporaryDir workDir_;
    WindowId window_ = 0;
    QString title_;
    QString outPath_;
};

} // namespace skrivo::e2e
