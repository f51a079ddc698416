#include "ui/FieldEditor.h"

#include "exchange/ExchangeLog.h"
#include "runs/KeyString.h"
#include "runs/RunTexts.h"
#include "store/RecordStore.h"
#include "ui/MainWindow.h"
#include "ui/StoreRefusal.h"
#include "ui/Twips.h"
#include "ui/UserTexts.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

namespace skrivo {

namespace {

// The editor's design in twips: left, top, width, height.
struct FieldEditorLayout {
    int clientWidth = 6372;
    int clientHeight = 7908;
    QRect text1 = PxRect(72, 72, 6204, 7284);
    QRect saveBtn = PxRect(108, 7488, 4008, 378);
    QRect cancelBtn = PxRect(4176, 7488, 2136, 378);
};

// Sent each time Text1 gets the focus: puts the cursor on the text's second line at once.
constexpr std::string_view FocusKeys = "{DOWN}";

} // namespace

FieldEditor::FieldEditor(MainWindow& mainWindow, RecordStore& store, WindowServices services,
                         std::int32_t field, const std::string& value)
    : QDialog(&mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      mainWindow_(mainWindow), store_(store), platform_(services.platform),
      dialogs_(services.dialogs), field_(field), original_(value) {
    const FieldEditorLayout layout;
    setObjectName("EditField");
    // The record and field as the main window counts them, from 1.
    setWindowTitle(texts::FieldEditorCaption(std::int64_t{store.CurrentRecord()} + 1,
                                             std::int64_t{field} + 1));
    setFixedSize(Px(layout.clientWidth), Px(layout.clientHeight));
    setModal(true);

    text1_ = new QPlainTextEdit(this);
    text1_->setObjectName("Text1");
    text1_->setGeometry(layout.text1);
    text1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text1_->setTabChangesFocus(true);
    text1_->setPlainText(QString::fromStdString(value));
    originalShown_ = text1_->document()->toRawText();

    saveBtn_ = new QPushButton(QStringLiteral("Save"), this);
    saveBtn_->setObjectName("SaveBtn");
    saveBtn_->setGeometry(layout.saveBtn);
    saveBtn_->setAutoDefault(false);
    connect(saveBtn_, &QPushButton::clicked, this, &FieldEditor::Save);

    cancelBtn_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancelBtn_->setObjectName("CancelBtn");
    cancelBtn_->setGeometry(layout.cancelBtn);
    cancelBtn_->setAutoDefault(false);
    connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);

    // The window sees every key before its controls do.
    for (QObject* watched : {static_cast<QObject*>(text1_), static_cast<QObject*>(saveBtn_),
                             static_cast<QObject*>(cancelBtn_)}) {
        watched->installEventFilter(this);
    }
    text1_->setFocus();
}

bool FieldEditor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyRelease &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    // The key goes to whatever window the desktop has focused, so it is sent only once this
    // editor is the active window; showing the editor gives Text1 the focus a first time before
    // that, and the activation gives it again.
    if (watched == text1_ && event->type() == QEvent::FocusIn && isActiveWindow() &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        // Only a convenience: without it the user selects the text by hand.
        if (const auto keys = ParseKeyString(FocusKeys)) {
            exchange::LogIfFailed("the help keys", platform_.keyboard.Send(*keys, false));
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FieldEditor::keyPressEvent(QKeyEvent* event) {
    // Esc closes on its release (above), not on its press as a dialog otherwise would.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

std::string FieldEditor::TypedText() const {
    QString shown = text1_->document()->toRawText();
    // An untouched text goes back exactly as it was read, bytes the editor cannot show included.
    if (shown == originalShown_) {
        return original_;
    }
    shown.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    shown.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return shown.toStdString();
}

void FieldEditor::Save() {
    const std::string typed = TypedText();
    if (!RefuseStoreFailure(
            dialogs_, this, [&] { store_.WriteField(store_.CurrentRecord(), field_, typed); },
            [](const DataFileError& error) {
                return texts::FieldNotSaved(QString::fromStdString(
                    runtexts::StoreNotWritten(error.Path(), error.Reason())));
            })) {
        return;
    }
    // Coloured by what the store now holds, as the grid shows it after any later redraw.
    const std::string stored = FitToFieldLength(typed, store_.FieldLength());
    if (stored.find_first_not_of(' ') != std::string::npos) {
        mainWindow_.MarkFieldFilled(field_);
    } else {
        mainWindow_.MarkFieldEmpty(field_);
    }
    accept();
}

} // namespace skrivo
