#include "Spreadsheet.h"

#include "Input.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace skrivo::e2e {

namespace {
using namespace std::chrono_literals;

// LibreOffice needs about 3 s to its window with a fresh profile; slow machines much more.
constexpr auto WindowAppearLimit = 60s;
constexpr auto ActivateLimit = 10s;
constexpr auto WindowGoneLimit = 10s;
constexpr auto CopyLimit = 10s;

QString WindowSuffix(SheetKind kind) {
    switch (kind) {
    case SheetKind::Sheet:
        return QStringLiteral(" - sheet");
    case SheetKind::Gnumeric:
        return QStringLiteral(" - Gnumeric");
    case SheetKind::Calc:
        return QStringLiteral(" - LibreOffice Calc");
    }
    return {};
}

void SetError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

CsvTable Crop(const CsvTable& table, int row, int column, int rows, int columns) {
    CsvTable result;
    for (int r = row; r < row + rows; ++r) {
        QStringList line;
        for (int c = column; c < column + columns; ++c)
            line << (r < table.size() && c < table[r].size() ? table[r][c] : QString());
        result << line;
    }
    return result;
}
} // namespace

QString KindName(SheetKind kind) {
    switch (kind) {
    case SheetKind::Sheet:
        return QStringLiteral("sheet");
    case SheetKind::Gnumeric:
        return QStringLiteral("Gnumeric");
    case SheetKind::Calc:
        return QStringLiteral("LibreOffice Calc");
    }
    return {};
}

QString WriteCsvFixture(const QTemporaryDir& dir, const QString& name, const CsvTable& table) {
    const QString path = dir.filePath(name);
    return fixtures::WriteCsvFile(path, table) ? path : QString();
}

QString SheetProgramPath() {
    return QStringLiteral(SKRIVO_SHEET_PATH);
}

std::unique_ptr<Spreadsheet> Spreadsheet::Start(SheetKind kind, const QString& csvPath,
                                                QString* error, const QStringList& sheetOptions) {
    std::unique_ptr<Spreadsheet> sheet(new Spreadsheet);
    sheet->kind_ = kind;
    if (!Observer().Connected()) {
        SetError(error, QStringLiteral("no X display"));
        return nullptr;
    }
    if (!sheet->workDir_.isValid()) {
        SetError(error, QStringLiteral("cannot make a temporary folder"));
        return nullptr;
    }
    const QString file = QFileInfo(csvPath).absoluteFilePath();
    sheet->title_ = QFileInfo(csvPath).fileName() + WindowSuffix(kind);
    if (Observer().FindWindow(sheet->title_)) {
        SetError(error, QStringLiteral("a window \"%1\" is already open").arg(sheet->title_));
        return nullptr;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No dconf or session bus on the private display; settings stay in memory.
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    bool started = false;
    switch (kind) {
    case SheetKind::Sheet:
        sheet->outPath_ = sheet->workDir_.filePath(QStringLiteral("out.csv"));
        started = sheet->program_.Start(
            SheetProgramPath(),
            QStringList{QStringLiteral("--out"), sheet->outPath_, QStringLiteral("--log"),
                        sheet->workDir_.filePath(QStringLiteral("keys.log"))} +
                sheetOptions + QStringList{file},
            env);
        break;
    case SheetKind::Gnumeric:
        started = sheet->program_.Start(QStringLiteral("gnumeric"), {file}, env);
        break;
    case SheetKind::Calc: {
        // A new, empty profile per start: no first-start dialogs, no recovery from an earlier run.
        const QString profile = sheet->workDir_.filePath(QStringLiteral("profile"));
        // Its own X11 plugin whatever else is installed: the gtk3 one (installed for the Wayland
        // tests) would take over under X11 too and handle keys several times slower.
        env.insert(QStringLiteral("SAL_USE_VCLPLUGIN"), QStringLiteral("gen"));
        started = sheet->program_.Start(
            QStringLiteral("soffice"),
            {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
             QStringLiteral("--calc"), QStringLiteral("--norestore"), QStringLiteral("--nologo"),
             QStringLiteral("--infilter=Text - txt - csv (StarCalc):44,34,76,1"), file},
            env);
        break;
    }
    }
    if (!started) {
        SetError(error, sheet->program_.Error());
        return nullptr;
    }
    sheet->window_ = Observer().WaitForWindow(sheet->title_, WindowAppearLimit);
    if (sheet->window_ == 0 || !sheet->Activate() || !sheet->Sync()) {
        SetError(error, QStringLiteral("%1: no active window \"%2\"; output:\n%3")
                            .arg(KindName(kind), sheet->title_, sheet->program_.Output()));
        return nullptr;
    }
    return sheet;
}

Spreadsheet::~Spreadsheet() {
    Stop();
}

QString Spreadsheet::KeyLog() const {
    QFile log(workDir_.filePath(QStringLiteral("keys.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

bool Spreadsheet::Activate() {
    return Observer().Activate(window_, ActivateLimit);
}

bool Spreadsheet::Sync(std::chrono::milliseconds timeout) {
    return Observer().Ping(window_, timeout);
}

bool Spreadsheet::GoToCell(int row, int column) {
    return PressKeys({QStringLiteral("ctrl+Home")}) && PressKey(QStringLiteral("Right"), column) &&
           PressKey(QStringLiteral("Down"), row) && Sync();
}

std::optional<CsvTable> Spreadsheet::ReadRange(int row, int column, int rows, int columns,
                                               QString* error) {
    if (rows <= 0 || columns <= 0)
        return CsvTable{};
    if (kind_ == SheetKind::Sheet) {
        if (!Sync()) {
            SetError(error, QStringLiteral("sheet does not answer"));
            return std::nullopt;
        }
        auto table = fixtures::ReadCsvFile(outPath_, error);
        if (!table)
            return std::nullopt;
        return Crop(*table, row, column, rows, columns);
    }
    if (!Activate() || !GoToCell(row, column) ||
        !PressKey(QStringLiteral("shift+Right"), columns - 1) ||
        !PressKey(QStringLiteral("shift+Down"), rows - 1) || !Sync()) {
        SetError(error, KindName(kind_) + QStringLiteral(": cannot select the range"));
        return std::nullopt;
    }
    const int seen = Observer().ClipboardChanges();
    if (!PressKeys({QStringLiteral("ctrl+c")}) ||
        !Observer().WaitForClipboardChange(seen, CopyLimit) || !Sync()) {
        SetError(error, KindName(kind_) + QStringLiteral(": no copy"));
        return std::nullopt;
    }
    auto bytes = ReadClipboard();
    // An empty cell: LibreOffice offers text and then refuses to convert it.
    if (!bytes && rows == 1 && columns == 1)
        return CsvTable{{QString()}};
    if (!bytes) {
        SetError(error, KindName(kind_) + QStringLiteral(": the copied range has no text"));
        return std::nullopt;
    }
    // Rows end in LF (LibreOffice ends the last one too, Gnumeric does not); cells are
    // separated by Tab.
    QString text = QString::fromUtf8(*bytes);
    if (text.endsWith(u'\n'))
        text.chop(1);
    CsvTable table;
    for (const QString& line : text.split(u'\n'))
        table << line.split(u'\t');
    return table;
}

void Spreadsheet::Stop() {
    if (program_.Pid() == 0)
        return;
    program_.Stop();
    if (window_ != 0)
        Observer().WaitForWindowGone(title_, WindowGoneLimit);
}

} // namespace skrivo::e2e
