#include "ui/MainWindow.h"

#include "exchange/ExchangeLog.h"
#include "runs/RunTexts.h"
#include "store/DataFile.h"
#include "store/RecordStore.h"
#include "ui/FieldEditor.h"
#include "ui/MainWindowLayout.h"
#include "ui/OwnWindows.h"
#include "ui/Timeouts.h"
#include "ui/PointerHand.h"
#include "ui/QuickHelp.h"
#include "ui/StoreRefusal.h"
#include "ui/UserTexts.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QShortcut>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace skrivo {

namespace layout = mainlayout;

namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

// A fixed background of the design, with its text fixed to match: a dark desktop theme's light
// text would not show on it. Children that draw text on it inherit both.
void SetBackground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, layout::TextOnFixedColour);
        palette.setColor(group, QPalette::Text, layout::TextOnFixedColour);
    }
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// How much larger than its design the window is drawn: as much as its font runs larger than the
// design's, but never beyond the screen (with room for the window's frame), where its lower
// controls could not be reached.
double ScaleForFont(const QFont& font) {
    double scale = FontScale(font);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const double fitsHigh =
            double(area.height() - Px(layout::FrameRoomHeight)) / Px(layout::ClientHeight);
        const double fitsWide =
            double(area.width() - Px(layout::FrameRoomWidth)) / Px(layout::ClientWidth);
        scale = std::min({scale, fitsHigh, fitsWide});
    }
    return std::max(scale, 1.0);
}

// The window and every control in it share one font, so each scales its design place alike.
QRect Place(const QWidget* parent, const layout::TwipsRect& rect) {
    return layout::ToPixels(rect, ScaleForFont(parent->font()));
}

// A label with the fixed single border of the design.
QLabel* BorderedLabel(QWidget* parent, const char* name, const layout::TwipsRect& rect) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(Place(parent, rect));
    label->setFrameShape(QFrame::Box);
    label->setLineWidth(1);
    label->setMargin(1);
    // Captions come from task files and the store: never taken for markup.
    label->setTextFormat(Qt::PlainText);
    SetBackground(label, layout::EmptyColour);
    return label;
}

QFrame* PictureBox(QWidget* parent, const char* name, const layout::TwipsRect& rect,
                   const QColor* colour) {
    auto* box = new QFrame(parent);
    box->setObjectName(name);
    box->setGeometry(Place(parent, rect));
    box->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    box->setLineWidth(1);
    if (colour) {
        SetBackground(box, *colour);
    }
    return box;
}

// A button whose caption wraps at word boundaries when it is wider than the button, as a tall
// button with a long caption is drawn in the design.
class WrappingButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        painter.drawControl(QStyle::CE_PushButton, option);
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                       QPalette::ButtonText));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, text());
    }
};

QPushButton* Button(QWidget* parent, const char* name, const char* caption,
                    const layout::TwipsRect& rect) {
    auto* button = new WrappingButton(QString::fromUtf8(caption), parent);
    button->setObjectName(name);
    button->setGeometry(Place(parent, rect));
    return button;
}

// A label that shows as many whole lines of its wrapped text as it has room for, the last one
// cut with an ellipsis when the text goes on; the whole text stays its text and its tool tip.
class FittingLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect area = contentsRect();
        const QFontMetrics metrics(font());
        QString shown = text();
        shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(shown, font());
        layout.beginLayout();
        int top = 0;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                break;
            }
            line.setLineWidth(area.width());
            const bool lastRoom = top + 2 * metrics.lineSpacing() > area.height();
            QString part = shown.mid(line.textStart(), line.textLength());
            const bool more = line.textStart() + line.textLength() < shown.size();
            if (lastRoom && more) {
                part =
                    metrics.elidedText(shown.mid(line.textStart()), Qt::ElideRight, area.width());
            }
            painter.drawText(
                QRect(area.left(), area.top() + top, area.width(), metrics.lineSpacing()),
                Qt::AlignHCenter | Qt::AlignTop, part.trimmed());
            top += metrics.lineSpacing();
            if (lastRoom) {
                break;
            }
        }
        layout.endLayout();
    }
};

// The cells of one column of the grid: Left and Right move by this many.
constexpr int CellsPerColumn = layout::GridColumns[1].firstCell - layout::GridColumns[0].firstCell;

// Restores the window's own mouse pointer however the operation ends.
class BusyPointer {
public:
    explicit BusyPointer(QWidget* window) : window_(window) { window_->setCursor(Qt::WaitCursor); }
    ~BusyPointer() { window_->unsetCursor(); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    QWidget* window_;
};

} // namespace

MainWindow::MainWindow(RecordStore& store, const ActiveTask& task, const DataFolders& folders,
                       WindowServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      store_(store), task_(task), folders_(folders), platform_(services.platform),
      dialogs_(services.dialogs), cellHeight_(layout::CellHeight),
      clientWidth_(layout::ClientWidth), scale_(ScaleForFont(font())) {
    setObjectName("Edit");
    setWindowTitle(QString::fromLatin1(AppTitle));
    BuildLayout();

    timerFF_ = new QTimer(this);
    timerFF_->setObjectName("TimerFF");
    timerFF_->setInterval(timeouts::RepeatInterval);
    connect(timerFF_, &QTimer::timeout, this, &MainWindow::RepeatTick);

    timerApp_ = new QTimer(this);
    timerApp_->setObjectName("TimerApp");
    timerApp_->setInterval(timeouts::ForegroundInterval);
    connect(timerApp_, &QTimer::timeout, this, &MainWindow::TrackForeground);
    timerApp_->start();
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildGrid() {

    for (const layout::GridColumn& column : layout::GridColumns) {
        for (int c = column.firstCell; c < column.firstCell + column.cells; ++c) {
            const std::string name = "FName(" + std::to_string(c) + ")";
            auto* cell = BorderedLabel(this, name.c_str(), {column.left, 0, layout::CellWidth, 0});
            cell->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            cells_[static_cast<std::size_t>(c)] = cell;
            // One stop for the whole grid in the Tab order; the arrows move within it.
            cell->setFocusPolicy(c == focusCell_ ? Qt::TabFocus : Qt::NoFocus);
            Watch(cell, Role::Cell, "n");
            watched_[cell].cell = c;
        }
    }
    PlaceCells();

    fBackBtn_ = Button(this, "FBackBtn", "<", layout::FBackBtn);
    Watch(fBackBtn_, Role::FBackBtn, "fb");
    showPage_ = BorderedLabel(this, "ShowPage", layout::ShowPage);
    showPage_->setAlignment(Qt::AlignCenter);
    ShowPageNumber();
    fForwardBtn_ = Button(this, "FForwardBtn", ">", layout::FForwardBtn);
    Watch(fForwardBtn_, Role::FForwardBtn, "ff");

    holdfocus_ = new QWidget(this);
    holdfocus_->setObjectName("Holdfocus");
    holdfocus_->setGeometry(layout::ToPixels(layout::Holdfocus, scale_));
    holdfocus_->setFocusPolicy(Qt::ClickFocus);
}

void MainWindow::BuildHelpAndViewer() {
    controlsFrame_ = new QWidget(this);
    controlsFrame_->setObjectName("ControlsFrame");
    controlsFrame_->setGeometry(layout::ToPixels(layout::ControlsFrame, scale_));

    QFrame* helpFrame =
        PictureBox(controlsFrame_, "HelpFrame", layout::HelpFrame, &layout::HelpColour);
    Watch(helpFrame, Role::Passive, "h");
    helpLabel_ = new QLabel(helpFrame);
    helpLabel_->setObjectName("HelpLabel");
    helpLabel_->setGeometry(layout::ToPixels(layout::HelpLabel, scale_));
    helpLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    helpLabel_->setWordWrap(true);
    helpLabel_->setTextFormat(Qt::PlainText);
    SetBackground(helpLabel_, layout::HelpColour);
    Watch(helpLabel_, Role::Passive, "h");

    QFrame* viewFrame =
        PictureBox(controlsFrame_, "ViewFrame", layout::ViewFrame, &layout::EmptyColour);
    Watch(viewFrame, Role::Passive, "v");
    viewLabel_ = new QLabel(viewFrame);
    viewLabel_->setObjectName("ViewLabel");
    viewLabel_->setGeometry(layout::ToPixels(layout::ViewLabel, scale_));
    viewLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    viewLabel_->setWordWrap(true);
    viewLabel_->setTextFormat(Qt::PlainText);
    SetBackground(viewLabel_, layout::EmptyColour);
    Watch(viewLabel_, Role::Passive, "v");
}

void MainWindow::BuildRecordButtons() {
    QFrame* picture1 = PictureBox(controlsFrame_, "Picture1", layout::Picture1, nullptr);
    QPushButton* startBtn = Button(picture1, "StartBtn", "Add New Records", layout::StartBtn);
    Watch(startBtn, Role::StartBtn, "st");
    QPushButton* pasteBtn = Button(picture1, "PasteBtn", "Paste", layout::PasteBtn);
    Watch(pasteBtn, Role::PasteBtn, "pst");
    QPushButton* clearBtn = Button(picture1, "ClearBtn", "Clear", layout::ClearBtn);
    Watch(clearBtn, Role::Passive, "cl");
    connect(clearBtn, &QPushButton::clicked, this, &MainWindow::Clear);
    QPushButton* startHereBtn =
        Button(picture1, "StartHereBtn", "Overwrite from Record", layout::StartHereBtn);
    Watch(startHereBtn, Role::StartHereBtn, "st2");
    QPushButton* backBtn = Button(picture1, "BackBtn", "<", layout::BackBtn);
    Watch(backBtn, Role::BackBtn, "fb");
    showNumber_ = BorderedLabel(picture1, "ShowNumber", layout::ShowNumber);
    showNumber_->setFocusPolicy(Qt::StrongFocus);
    Watch(showNumber_, Role::RecordBox, "fb");
    // Opens over the record number when the user goes there to type one.
    recordBox_ = new QLineEdit(picture1);
    recordBox_->setObjectName("RecordBox");
    recordBox_->setGeometry(layout::ToPixels(layout::ShowNumber, scale_));
    recordBox_->setFocusPolicy(Qt::ClickFocus);
    recordBox_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,10}")), recordBox_));
    recordBox_->hide();
    recordBox_->installEventFilter(this);
    QPushButton* forwardBtn = Button(picture1, "ForwardBtn", ">", layout::ForwardBtn);
    Watch(forwardBtn, Role::ForwardBtn, "fb");
    // Tab goes through the panel as it reads, left to right and top to bottom.
    setTabOrder(startBtn, startHereBtn);
    setTabOrder(startHereBtn, pasteBtn);
    setTabOrder(pasteBtn, clearBtn);
    setTabOrder(clearBtn, backBtn);
    setTabOrder(backBtn, showNumber_);
    setTabOrder(showNumber_, forwardBtn);
}

void MainWindow::BuildSetupPanel() {
    QFrame* picture2 =
        PictureBox(controlsFrame_, "Picture2", layout::Picture2, &layout::SetupPanelColour);
    shoFileName_ = BorderedLabel(picture2, "ShoFileName", layout::ShoFileName);
    Watch(shoFileName_, Role::Passive, "fl");
    QPushButton* tasksBtn = Button(picture2, "TasksBtn", "Setup", layout::TasksBtn);
    Watch(tasksBtn, Role::Passive, "ts");
    connect(tasksBtn, &QPushButton::clicked, this, &MainWindow::Setup);
}

void MainWindow::BuildHelpPanel() {
    QFrame* picture3 =
        PictureBox(controlsFrame_, "Picture3", layout::Picture3, &layout::HelpColour);
    auto* label1 = new QLabel(QStringLiteral("Help"), picture3);
    label1->setObjectName("Label1");
    label1->setGeometry(layout::ToPixels(layout::Label1, scale_));
    label1->setAlignment(Qt::AlignCenter);
    SetBackground(label1, layout::HelpColour);
    QPalette linkPalette = label1->palette();
    linkPalette.setColor(QPalette::WindowText, layout::LinkColour);
    label1->setPalette(linkPalette);
    label1->setCursor(Qt::PointingHandCursor);
    Watch(label1, Role::HelpLink, nullptr);
    QPushButton* exportBtn = Button(picture3, "ExportBtn", "Export records…", layout::ExportBtn);
    Watch(exportBtn, Role::Passive, "ex");
    connect(exportBtn, &QPushButton::clicked, this, [this] {
        holdfocus_->setFocus();
        emit ExportRecordsRequested();
    });
    QPushButton* importBtn = Button(picture3, "ImportBtn", "Import records…", layout::ImportBtn);
    Watch(importBtn, Role::Passive, "im");
    connect(importBtn, &QPushButton::clicked, this, [this] {
        holdfocus_->setFocus();
        emit ImportRecordsRequested();
    });

    recordCount_ = new QLabel(picture3);
    recordCount_->setObjectName("RecordCount");
    recordCount_->setGeometry(layout::ToPixels(layout::RecordCount, scale_));
    recordCount_->setAlignment(Qt::AlignCenter);
    recordCount_->setTextFormat(Qt::PlainText);
    runSummary_ = new FittingLabel(picture3);
    runSummary_->setObjectName("RunSummary");
    runSummary_->setGeometry(layout::ToPixels(layout::RunSummary, scale_));
    runSummary_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    runSummary_->setWordWrap(true);
    // A stop's reason may quote the other program's text.
    runSummary_->setTextFormat(Qt::PlainText);
}

void MainWindow::BuildLayout() {
    setFixedSize(Px(clientWidth_, scale_), Px(layout::ClientHeight, scale_));
    BuildGrid();
    BuildHelpAndViewer();
    BuildRecordButtons();
    BuildSetupPanel();
    BuildHelpPanel();

    // Drawn over the grid, but clicks and moves reach the cells beneath it.
    pointer_ = new QLabel(this);
    pointer_->setObjectName("Pointer");
    pointer_->setGeometry(layout::ToPixels(layout::Pointer, scale_));
    pointer_->setPixmap(LeftPointingHand(pointer_->width()));
    pointer_->setAttribute(Qt::WA_TransparentForMouseEvents);
    pointer_->raise();

    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, &MainWindow::OpenHelp);
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    connect(quit, &QShortcut::activated, this, &QWidget::close);
}

void MainWindow::Watch(QWidget* widget, Role role, const char* helpKey) {
    Watched entry{role, {}, false, -1};
    if (helpKey) {
        entry.helpKey = helpKey;
        entry.hasHelp = true;
        widget->setMouseTracking(true);
    }
    watched_[widget] = entry;
    widget->installEventFilter(this);
}

void MainWindow::PlaceCells() {
    for (const layout::GridColumn& column : layout::GridColumns) {
        for (int c = column.firstCell; c < column.firstCell + column.cells; ++c) {
            const int top = layout::CellFirstTop + layout::CellPitch * (c - column.firstCell);
            cells_[static_cast<std::size_t>(c)]->setGeometry(
                PxRect(column.left, top, layout::CellWidth, cellHeight_, scale_));
        }
    }
}

void MainWindow::SetOwnWindows(OwnWindowsQuery query) {
    ownWindows_ = std::move(query);
}

void MainWindow::ShowTaskTitle() {
    shoFileName_->setText(FromUtf8(task_.Title));
}

void MainWindow::FitGrid() {
    const std::int32_t count = task_.FieldCount;
    const bool oneColumn = count >= 1 && count <= layout::OneColumnFields;
    const bool twoColumns = count > layout::OneColumnFields && count <= layout::TwoColumnFields;
    const bool onePage = count > layout::TwoColumnFields && count <= layout::FieldsPerPage;

    int shownCells = layout::CellCount;
    int narrowBy = 0;
    if (oneColumn) {
        shownCells = layout::OneColumnFields;
        narrowBy = layout::NarrowForOneColumn;
    } else if (twoColumns) {
        shownCells = layout::TwoColumnFields;
        narrowBy = layout::NarrowForTwoColumns;
    }
    for (int c = 0; c < layout::CellCount; ++c) {
        cells_[static_cast<std::size_t>(c)]->setVisible(c < shownCells);
    }
    const bool pageControls = !oneColumn && !twoColumns;
    fBackBtn_->setVisible(pageControls);
    fForwardBtn_->setVisible(pageControls);
    showPage_->setVisible(pageControls);
    fBackBtn_->setEnabled(!onePage);
    fForwardBtn_->setEnabled(!onePage);

    QRect frame = layout::ToPixels(layout::ControlsFrame, scale_);
    frame.moveLeft(Px(layout::ControlsFrame.left - narrowBy, scale_));
    controlsFrame_->setGeometry(frame);
    clientWidth_ = layout::ClientWidth - narrowBy;
    setFixedSize(Px(clientWidth_, scale_), Px(layout::ClientHeight, scale_));
}

void MainWindow::AdjustToScreen() {
    const long twipsPerPixel = std::lround(TwipsPerPixel());
    if (twipsPerPixel == layout::ScreenTwipsPerPixelForTallCells) {
        cellHeight_ = layout::CellHeightTall;
        pointerOffset_ = layout::PointerOffsetTall;
    } else {
        cellHeight_ = layout::CellHeight;
        pointerOffset_ = layout::PointerOffsetOther;
    }
    PlaceCells();
}

void MainWindow::CenterOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    const QRect area = screen->geometry();
    const QSize outer = frameGeometry().size();
    move(area.left() + (area.width() - outer.width()) / 2,
         area.top() + (area.height() - outer.height()) / 2);
}

void MainWindow::SetCellColour(int cell, bool filled) {
    QLabel* label = cells_[static_cast<std::size_t>(cell)];
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, filled ? layout::FilledColour : layout::EmptyColour);
    label->setPalette(palette);
}

void MainWindow::ShowRecord(std::int32_t record) {
    for (int c = 0; c < layout::CellCount; ++c) {
        cells_[static_cast<std::size_t>(c)]->clear();
        SetCellColour(c, false);
    }
    // The old record's captions and colours must not stay on screen while the page is read.
    repaint();

    const std::int64_t fieldsLeft = std::int64_t{task_.FieldCount} - std::int64_t{pageOffset_};
    const auto shown =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(fieldsLeft, 0, layout::CellCount));
    std::vector<std::string> values;
    RefuseStoreFailure(
        dialogs_, this, [&] { values = store_.ReadFields(record, pageOffset_, shown); },
        [this](const DataFileError& error) {
            // A held record button would go on stepping, a box for each record, under the box.
            StopRepeat();
            return texts::RecordNotShown(
                QString::fromStdString(runtexts::FileUnreadable(error.Path(), error.Reason())));
        });

    showNumber_->setText(texts::RecordNumber(std::int64_t{record} + 1));
    const std::int32_t records = store_.RecordCount();
    recordCount_->setText(texts::RecordCount(records));
    ShowPageNumber();
    viewLabel_->clear();
    for (std::int32_t i = 0; i < shown; ++i) {
        const std::size_t field = static_cast<std::size_t>(pageOffset_) + i;
        if (field < task_.FieldCaptions.size()) {
            cells_[static_cast<std::size_t>(i)]->setText(FromUtf8(task_.FieldCaptions[field]));
        }
        SetCellColour(i, static_cast<std::size_t>(i) < values.size() && !values[i].empty());
    }
}

void MainWindow::ShowRunSummary(const std::string& summary) {
    runSummary_->setText(FromUtf8(summary));
    runSummary_->setToolTip(runSummary_->text());
}

void MainWindow::DropRecordAddedForCapture() {
    if (!recordAddedForCapture_) {
        return;
    }
    recordAddedForCapture_ = false;
    if (store_.CurrentRecord() != store_.RecordCount() - 1 || store_.RecordCount() <= 1) {
        return;
    }
    try {
        store_.RemoveLastRecord();
    } catch (const DataFileError&) {
        // A blank record left behind loses nothing.
        return;
    }
    store_.SetCurrentRecord(std::min(recordBeforeCapture_, store_.RecordCount() - 1));
    ShowRecord(store_.CurrentRecord());
}

void MainWindow::MarkFieldFilled(std::int32_t field) {
    const std::int64_t cell = std::int64_t{field} - pageOffset_;
    if (cell >= 0 && cell < layout::CellCount) {
        SetCellColour(static_cast<int>(cell), true);
    }
}

void MainWindow::MarkFieldEmpty(std::int32_t field) {
    const std::int64_t cell = std::int64_t{field} - pageOffset_;
    if (cell >= 0 && cell < layout::CellCount) {
        SetCellColour(static_cast<int>(cell), false);
    }
}

void MainWindow::GoBack() {
    if (store_.CurrentRecord() != 0) {
        store_.SetCurrentRecord(store_.CurrentRecord() - 1);
        ShowRecord(store_.CurrentRecord());
    }
}

void MainWindow::GoForward() {
    if (store_.CurrentRecord() + 1 < store_.RecordCount()) {
        store_.SetCurrentRecord(store_.CurrentRecord() + 1);
        ShowRecord(store_.CurrentRecord());
    }
}

void MainWindow::GoToRecord(std::int64_t record) {
    const std::int64_t last = std::max(store_.RecordCount() - 1, 0);
    const auto target = static_cast<std::int32_t>(std::clamp<std::int64_t>(record, 0, last));
    if (target != store_.CurrentRecord()) {
        store_.SetCurrentRecord(target);
        ShowRecord(target);
    }
}

void MainWindow::QHelp(const std::string& key) {
    if (key == lastHelpKey_) {
        return;
    }
    lastHelpKey_ = key;
    if (const std::optional<std::string> text = QuickHelpText(key)) {
        helpLabel_->setText(FromUtf8(LabelLines(*text)));
    } else if (key.empty()) {
        helpLabel_->clear();
        viewLabel_->clear();
        hoverCell_ = NoHoverCell;
    }
}

void MainWindow::ForgetHoveredCell() {
    hoverCell_ = NoHoverCell;
}

void MainWindow::ShowViewerFor(int cell) {
    QHelp("n");
    if (cell == hoverCell_) {
        return;
    }
    if (std::int64_t{pageOffset_} + cell >= task_.FieldCount) {
        return;
    }
    hoverCell_ = cell;

    // The pointer's right edge lines up with the cell's, a little above the cell's top.
    const QRect cellRect = cells_[static_cast<std::size_t>(cell)]->geometry();
    const int left = cellRect.left() + cellRect.width() - pointer_->width();
    pointer_->move(left, cellRect.top() - Px(pointerOffset_, scale_));

    const std::string stored = store_.ReadField(store_.CurrentRecord(), pageOffset_ + cell);
    viewLabel_->setText(FromUtf8(LabelLines(ViewerText(stored))));
}

void MainWindow::TrackForeground() {
    std::vector<WindowId> own{OwnWindowId(platform_.windows, *this)};
    if (fieldEditor_) {
        own.push_back(OwnWindowId(platform_.windows, *fieldEditor_));
    }
    if (ownWindows_) {
        const std::vector<WindowId> others = ownWindows_();
        own.insert(own.end(), others.begin(), others.end());
    }
    runTarget_.Observe(platform_.windows.Foreground(), own);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == recordBox_) {
        if (event->type() == QEvent::KeyPress) {
            return OnRecordBoxKey(static_cast<QKeyEvent*>(event));
        }
        if (event->type() == QEvent::FocusOut && recordBoxOpen_) {
            CloseRecordBox(false);
        }
        return false;
    }
    const auto found = watched_.find(watched);
    if (found == watched_.end()) {
        return QWidget::eventFilter(watched, event);
    }
    // A copy: a handler may open a modal window or hide this one.
    const Watched entry = found->second;
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (entry.role == Role::Cell) {
            return OnCellKey(entry.cell, key);
        }
        if (entry.role == Role::RecordBox) {
            const bool digit = key->text().size() == 1 && key->text().front().isDigit();
            if (digit || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                key->key() == Qt::Key_F2) {
                OpenRecordBox(digit ? key->text() : QString());
                return true;
            }
            return false;
        }
        return OnButtonKey(entry, watched, key);
    }
    case QEvent::FocusIn: {
        // Only a move of the user's own: the window's activation leaves the viewer alone.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const bool byUser = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                            reason == Qt::OtherFocusReason || reason == Qt::MouseFocusReason;
        if (entry.role == Role::Cell && byUser && reason != Qt::MouseFocusReason) {
            ShowViewerFor(entry.cell);
        } else if (entry.role == Role::RecordBox && byUser && reason != Qt::OtherFocusReason) {
            OpenRecordBox(QString());
        }
        break;
    }
    case QEvent::MouseMove:
        if (entry.role == Role::Cell) {
            ShowViewerFor(entry.cell);
        } else if (entry.hasHelp) {
            QHelp(entry.helpKey);
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        OnMousePress(entry.role);
        break;
    case QEvent::MouseButtonRelease:
        OnMouseRelease(entry, watched, static_cast<QMouseEvent*>(event));
        break;
    default:
        break;
    }
    return false;
}

void MainWindow::OnMousePress(Role role) {
    if (role == Role::BackBtn || role == Role::ForwardBtn || role == Role::FBackBtn ||
        role == Role::FForwardBtn) {
        StartRepeat(role);
    }
}

void MainWindow::StartRepeat(Role role) {
    repeatDirection_ = role == Role::BackBtn || role == Role::FBackBtn ? -1 : 1;
    repeatPages_ = role == Role::FBackBtn || role == Role::FForwardBtn;
    repeatTicks_ = 0;
    timerFF_->start();
}

void MainWindow::RepeatTick() {
    ++repeatTicks_;
    // One step a tick at first, then twice as many every few ticks: a long store is crossed
    // in seconds, while a short hold still moves one record at a time.
    std::int64_t steps = 1;
    if (repeatTicks_ > layout::RepeatTicksAtFirstSpeed) {
        const int doublings =
            (repeatTicks_ - layout::RepeatTicksAtFirstSpeed - 1) / layout::RepeatTicksPerDoubling +
            1;
        steps = doublings >= 16 ? layout::RepeatMostPerTick
                                : std::min(1 << doublings, layout::RepeatMostPerTick);
    }
    if (repeatPages_) {
        GoToPage(std::int64_t{pageIndex_} + repeatDirection_ * steps);
    } else {
        GoToRecord(std::int64_t{store_.CurrentRecord()} + repeatDirection_ * steps);
    }
}

bool MainWindow::OnButtonKey(const Watched& entry, QObject* watched, QKeyEvent* event) {
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if ((!enter && key != Qt::Key_Space) ||
        (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        return false;
    }
    // The focus stays on the button, so that the key can press it again.
    switch (entry.role) {
    case Role::BackBtn:
        GoBack();
        return true;
    case Role::ForwardBtn:
        GoForward();
        return true;
    case Role::FBackBtn:
        GoToPage(std::int64_t{pageIndex_} - 1);
        return true;
    case Role::FForwardBtn:
        GoToPage(std::int64_t{pageIndex_} + 1);
        return true;
    case Role::StartBtn:
        AddNewRecords();
        return true;
    case Role::StartHereBtn:
        OverwriteFromRecord();
        return true;
    case Role::PasteBtn:
        Paste();
        return true;
    default:
        break;
    }
    // The other buttons act on their click, which Space gives them already.
    if (auto* button = qobject_cast<QPushButton*>(watched); button && enter) {
        button->click();
        return true;
    }
    return false;
}

bool MainWindow::OnCellKey(int cell, QKeyEvent* event) {
    int target = cell;
    switch (event->key()) {
    case Qt::Key_Up:
        target = cell - 1;
        break;
    case Qt::Key_Down:
        target = cell + 1;
        break;
    case Qt::Key_Left:
        target = cell - CellsPerColumn;
        break;
    case Qt::Key_Right:
        target = cell + CellsPerColumn;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        OpenFieldEditor(cell);
        return true;
    default:
        return false;
    }
    if (target >= 0 && target < layout::CellCount &&
        !cells_[static_cast<std::size_t>(target)]->isHidden() &&
        std::int64_t{pageOffset_} + target < task_.FieldCount) {
        FocusCell(target);
    }
    return true;
}

void MainWindow::FocusCell(int cell) {
    QLabel* from = cells_[static_cast<std::size_t>(focusCell_)];
    QLabel* to = cells_[static_cast<std::size_t>(cell)];
    focusCell_ = cell;
    to->setFocusPolicy(Qt::TabFocus);
    to->setFocus(Qt::OtherFocusReason);
    if (from != to) {
        from->setFocusPolicy(Qt::NoFocus);
    }
}

void MainWindow::OpenRecordBox(const QString& typed) {
    if (recordBoxOpen_) {
        return;
    }
    recordBoxOpen_ = true;
    recordBox_->setText(typed.isEmpty() ? QString::number(std::int64_t{store_.CurrentRecord()} + 1)
                                        : typed);
    recordBox_->show();
    recordBox_->raise();
    recordBox_->setFocus(Qt::OtherFocusReason);
    if (typed.isEmpty()) {
        recordBox_->selectAll();
    } else {
        recordBox_->end(false);
    }
}

void MainWindow::CloseRecordBox(bool go) {
    if (!recordBoxOpen_) {
        return;
    }
    recordBoxOpen_ = false;
    const QString typed = recordBox_->text();
    // The focus stays on the record number, where the next digit opens the box again.
    showNumber_->setFocus(Qt::OtherFocusReason);
    recordBox_->hide();
    bool number = false;
    const qlonglong record = typed.toLongLong(&number);
    if (go && number) {
        GoToRecord(record - 1);
    }
}

bool MainWindow::OnRecordBoxKey(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        CloseRecordBox(true);
        return true;
    case Qt::Key_Escape:
        CloseRecordBox(false);
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        CloseRecordBox(false);
        focusNextPrevChild(event->key() == Qt::Key_Tab);
        return true;
    default:
        return false;
    }
}

void MainWindow::OpenHelp() {
    emit OpenDocumentRequested(folders_.AppDir + "help/1.htm");
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const std::int64_t record = store_.CurrentRecord();
    switch (event->key()) {
    case Qt::Key_Home:
        GoToRecord(0);
        return;
    case Qt::Key_End:
        GoToRecord(std::int64_t{store_.RecordCount()} - 1);
        return;
    case Qt::Key_PageUp:
        if (ctrl) {
            GoToPage(std::int64_t{pageIndex_} - 1);
        } else {
            GoToRecord(record - layout::RecordsPerPageKey);
        }
        return;
    case Qt::Key_PageDown:
        if (ctrl) {
            GoToPage(std::int64_t{pageIndex_} + 1);
        } else {
            GoToRecord(record + layout::RecordsPerPageKey);
        }
        return;
    default:
        break;
    }
    const QString text = event->text();
    if (text.size() == 1 && text.front().isDigit() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        OpenRecordBox(text);
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainWindow::OnMouseRelease(const Watched& entry, QObject* watched, QMouseEvent* event) {
    switch (entry.role) {
    case Role::Cell:
        OpenFieldEditor(entry.cell);
        break;
    case Role::BackBtn:
        holdfocus_->setFocus();
        StopRepeat();
        GoBack();
        break;
    case Role::ForwardBtn:
        holdfocus_->setFocus();
        StopRepeat();
        GoForward();
        break;
    case Role::FBackBtn:
        StopRepeat();
        PageBack();
        break;
    case Role::FForwardBtn:
        StopRepeat();
        PageForward();
        break;
    case Role::StartBtn:
        AddNewRecords();
        break;
    case Role::RecordBox:
        OpenRecordBox(QString());
        break;
    case Role::StartHereBtn:
        OverwriteFromRecord();
        break;
    case Role::PasteBtn:
        Paste();
        break;
    case Role::HelpLink:
        // A click: the left button, released over the link.
        if (event->button() == Qt::LeftButton &&
            static_cast<QWidget*>(watched)->rect().contains(event->position().toPoint())) {
            OpenHelp();
        }
        break;
    case Role::Passive:
        break;
    }
}

void MainWindow::StopRepeat() {
    timerFF_->stop();
}

void MainWindow::ShowPageNumber() {
    showPage_->setText(texts::PageNumber(std::int64_t{pageIndex_} + 1));
}

void MainWindow::PageBack() {
    holdfocus_->setFocus();
    GoToPage(std::int64_t{pageIndex_} - 1);
}

void MainWindow::PageForward() {
    holdfocus_->setFocus();
    GoToPage(std::int64_t{pageIndex_} + 1);
}

void MainWindow::GoToPage(std::int64_t page) {
    // The last page is the one holding the last field.
    const std::int64_t last =
        std::max<std::int64_t>(std::int64_t{task_.FieldCount} - 1, 0) / layout::FieldsPerPage;
    const auto target = static_cast<std::int32_t>(std::clamp<std::int64_t>(page, 0, last));
    if (target == pageIndex_) {
        return;
    }
    BusyPointer busy(this);
    pageIndex_ = target;
    pageOffset_ = pageIndex_ * layout::FieldsPerPage;
    ShowPageNumber();
    ShowRecord(store_.CurrentRecord());
}

void MainWindow::Clear() {
    holdfocus_->setFocus();
    bool kept = false;
    if (!RefuseStoreFailure(
            dialogs_, this, [&] { kept = store_.Reset(task_.FileBytes); },
            [](const DataFileError& error) {
                return texts::RecordsNotCleared(StoreFileError(error));
            })) {
        return;
    }
    ShowRecord(store_.CurrentRecord());
    hoverCell_ = NoHoverCell;
    // The last run's result no longer describes the records.
    ShowRunSummary({});
    if (kept) {
        emit RecordsKept();
    }
}

void MainWindow::AddNewRecords() {
    holdfocus_->setFocus();
    QHelp("");
    recordAddedForCapture_ = store_.Filled();
    recordBeforeCapture_ = store_.CurrentRecord();
    if (recordAddedForCapture_) {
        // No capture without the record it would fill.
        if (!RefuseStoreFailure(
                dialogs_, this, [this] { store_.AppendBlankRecord(); },
                [](const DataFileError& error) {
                    return texts::NoRecordAdded(QString::fromStdString(
                               runtexts::StoreNotWritten(error.Path(), error.Reason()))) +
                           QString::fromUtf8(error.DiskFull() ? runtexts::FreeDiskSpace : "");
                })) {
            recordAddedForCapture_ = false;
            return;
        }
        ShowRecord(store_.CurrentRecord());
    }
    // A marker that cannot be placed shows up as a failed copy wait in the capture run.
    exchange::LogIfFailed("the marker before a capture",
                          platform_.clipboard.PlaceMarker(exchange::CellClipboard::Keep::AllFormats));
    hide();
    emit CaptureWindowRequested();
}

void MainWindow::OverwriteFromRecord() {
    holdfocus_->setFocus();
    recordAddedForCapture_ = false;
    exchange::LogIfFailed("the marker before a capture",
                          platform_.clipboard.PlaceMarker(exchange::CellClipboard::Keep::AllFormats));
    hide();
    emit CaptureWindowRequested();
}

void MainWindow::Paste() {
    holdfocus_->setFocus();
    hide();
    emit PasteWindowRequested();
}

void MainWindow::Setup() {
    holdfocus_->setFocus();
    hide();
    emit TaskEditorRequested();
}

void MainWindow::OpenFieldEditor(int cell) {
    holdfocus_->setFocus();
    QHelp("");
    const std::int32_t field = pageOffset_ + cell;
    if (std::int64_t{pageOffset_} + cell >= task_.FieldCount) {
        return;
    }
    std::string value;
    if (!RefuseStoreFailure(
            dialogs_, this, [&] { value = store_.ReadField(store_.CurrentRecord(), field); },
            [](const DataFileError& error) {
                return QString::fromStdString(
                    runtexts::FileUnreadable(error.Path(), error.Reason()));
            })) {
        return;
    }
    FieldEditor editor(*this, store_, {platform_, dialogs_}, field, value);
    editor.move(pos());
    fieldEditor_ = &editor;
    editor.exec();
}

void MainWindow::hideEvent(QHideEvent* event) {
    // A release that never comes (the window hidden under the pressed button) must not leave
    // the records running on.
    StopRepeat();
    QWidget::hideEvent(event);
    emit Hidden(pos());
}

void MainWindow::closeEvent(QCloseEvent* event) {
    StopRepeat();
    timerApp_->stop();
    event->accept();
    emit Closed();
}

} // namespace skrivo
