#include "SkrivoProgram.h"

#include "Input.h"
#include "ui/CaptureWindowLayout.h"
#include "ui/PasteWindowLayout.h"
#include "Spreadsheet.h"
#include "XObserver.h"
#include "ui/MainWindowLayout.h"

#include <QDir>
#include <QFile>
#include <QThread>

namespace skrivo::e2e {

namespace {

constexpr int PointAttempts = 3;

template <class Rect> constexpr QPoint CentreOf(const Rect& rect) {
    return TwipsCentre(rect.left, rect.top, rect.width, rect.height);
}

// Written here rather than taken from the program, so that a fault in its own scrambling shows.
QByteArray Scrambled(const QByteArray& text) {
    QByteArray out = text;
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        if (b != 0)
            c = static_cast<char>(256 - b);
    }
    return out;
}

} // namespace

constinit const QPoint CaptureCount = CentreOf(capturelayout::Reps);
constinit const QPoint CaptureStart = CentreOf(capturelayout::StartBtn);
constinit const QPoint CaptureCancel = CentreOf(capturelayout::CancelBtn);
constinit const QPoint PasteThis = CentreOf(pastelayout::PasteBtn0);
constinit const QPoint PasteAll = CentreOf(pastelayout::PasteBtn1);
constinit const QPoint PasteCancel = CentreOf(pastelayout::CancelBtn);

namespace {

QPoint CentreAtHeight(int shownHeight, int left, int top, int width, int height) {
    constexpr double TwipsPerPixelAt96Dpi = 15;
    const double scale = shownHeight > 0
                             ? shownHeight * TwipsPerPixelAt96Dpi / skrivo::mainlayout::ClientHeight
                             : 1.0;
    return TwipsCentre(left, top, width, height, scale);
}

} // namespace

QPoint MainWindowCentre(WindowId mainWindow, int left, int top, int width, int height) {
    return CentreAtHeight(Observer().Size(mainWindow).height(), left, top, width, height);
}

QPoint FirstCellCentre(WindowId mainWindow) {
    namespace layout = skrivo::mainlayout;
    return MainWindowCentre(mainWindow, layout::GridColumns[0].left, layout::CellFirstTop,
                            layout::CellWidth, layout::CellHeight);
}

QPoint MainButtonCentre(WindowId mainWindow, MainButton button) {
    return MainButtonCentreAtHeight(Observer().Size(mainWindow).height(), button);
}

QPoint MainButtonCentreAtHeight(int shownHeight, MainButton button) {
    namespace layout = skrivo::mainlayout;
    const layout::TwipsRect& rect =
        button == MainButton::Paste ? layout::PasteBtn : layout::StartBtn;
    const int frameLeft = layout::ControlsFrame.left - layout::NarrowForOneColumn;
    return CentreAtHeight(shownHeight, frameLeft + layout::Picture1.left + rect.left,
                          layout::ControlsFrame.top + layout::Picture1.top + rect.top, rect.width,
                          rect.height);
}

bool ClickMainButton(WindowId mainWindow, MainButton button) {
    const QPoint at = MainButtonCentre(mainWindow, button);
    return ClickOnTop(mainWindow, at.x(), at.y());
}

WindowId OpenRunWindow(WindowId mainWindow, MainButton button) {
    if (!ClickMainButton(mainWindow, button)) {
        qWarning("the main window's button could not be clicked");
        return 0;
    }
    const QString& title = button == MainButton::Paste ? PasteTitle : CaptureTitle;
    const WindowId window = Observer().WaitForWindow(title, StartLimit);
    if (window == 0) {
        qWarning("no window \"%s\"", qPrintable(title));
        return 0;
    }
    if (!Observer().WaitForFocus(window, FocusLimit)) {
        qWarning("the window \"%s\" did not get the keyboard focus", qPrintable(title));
        return 0;
    }
    return window;
}

bool PointAt(Spreadsheet& sheet, int row, int column) {
    for (int attempt = 0; attempt < PointAttempts; ++attempt) {
        if (!sheet.Activate() || !sheet.GoToCell(row, column) || !sheet.Sync())
            continue;
        QThread::msleep(static_cast<unsigned long>(ForegroundSettle.count()));
        if (Observer().ActiveWindow() == sheet.Window())
            return true;
    }
    return false;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

SkrivoProgram::SkrivoProgram(const QString& dataHome)
    : dataHome_(dataHome), environment_(QProcessEnvironment::systemEnvironment()) {
    environment_.insert(QStringLiteral("XDG_DATA_HOME"), dataHome_);
    environment_.remove(QStringLiteral("QT_QPA_PLATFORM"));
}

QString SkrivoProgram::DataFolder() const {
    return dataHome_ + QStringLiteral("/Nuvik Software/Skrivo_Data/");
}

QString SkrivoProgram::WorkingFolder() const {
    return DataFolder() + QStringLiteral("Working");
}

QString SkrivoProgram::StorePath() const {
    return WorkingFolder() + QStringLiteral("/Main.Dat");
}

bool SkrivoProgram::WriteTask(const QByteArray& taskText) const {
    if (!QDir().mkpath(WorkingFolder()))
        return false;
    QFile file(WorkingFolder() + QStringLiteral("/Current.tsk"));
    return file.open(QIODevice::WriteOnly) && file.write(Scrambled(taskText)) == taskText.size();
}

bool SkrivoProgram::Start(const QStringList& arguments) {
    return Start(QStringLiteral(SKRIVO_PATH), arguments);
}

bool SkrivoProgram::Start(const QString& program, const QStringList& arguments) {
    return Program::Start(program, arguments, environment_);
}

WindowId SkrivoProgram::WaitForWindow(const QString& title) const {
    return Observer().WaitForWindow(title, StartLimit);
}

} // namespace skrivo::e2e
