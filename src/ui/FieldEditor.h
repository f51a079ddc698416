#pragma once

// The field editor: a modal window in which the user corrects one field of the current record.
// Save writes the text back to the store and recolours the field's cell; a Save the store refuses
// keeps the editor open with the text. Cancel, Esc and the close box write nothing.

#include "store/RecordStore.h"
#include "ui/WindowServices.h"

#include <QDialog>
#include <QString>
#include <cstdint>
#include <string>

class QPlainTextEdit;
class QPushButton;

namespace skrivo {

class MainWindow;

class FieldEditor : public QDialog {
    Q_OBJECT

public:
    // Edits `field` (absolute index within the record) of the store's current record, starting
    // from `value`, the stored text without its trailing blanks.
    FieldEditor(MainWindow& mainWindow, RecordStore& store, WindowServices services,
                std::int32_t field, const std::string& value);

    std::int32_t Field() const { return field_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Save();
    // Text1's text with CR LF line breaks.
    std::string TypedText() const;

    MainWindow& mainWindow_;
    RecordStore& store_;
    exchange::Desktop& platform_;
    Dialogs& dialogs_;
    std::int32_t field_;
    std::string original_;
    QString originalShown_;
    QPlainTextEdit* text1_ = nullptr;
    QPushButton* saveBtn_ = nullptr;
    QPushButton* cancelBtn_ = nullptr;
};

} // namespace skrivo
