#include "ui/Dialogs.h"

#include <QFileDialog>
#include <QLoggingCategory>

namespace skrivo {

namespace {

// Every box that warns, in the log that is always kept: what the user was told, and when.
Q_LOGGING_CATEGORY(boxesLog, "skrivo.ui.boxes", QtInfoMsg)

class RealDialogs final : public Dialogs {
public:
    QMessageBox::StandardButton Message(QWidget* parent, QMessageBox::Icon icon,
                                        const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons) override {
        if (icon == QMessageBox::Warning || icon == QMessageBox::Critical) {
            qCInfo(boxesLog).noquote() << title << "box:" << QString(text).replace('\n', ' ');
        }
        QMessageBox box(icon, title, text, buttons, parent);
        return static_cast<QMessageBox::StandardButton>(box.exec());
    }

    std::optional<QString> ChooseFile(QWidget* parent,
                                      const FileDialogSettings& settings) override {
        QFileDialog dialog(parent, settings.Title, settings.Folder);
        // Qt's own dialog on every desktop, so that the settings below always hold.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setDefaultSuffix(settings.DefaultSuffix);
        dialog.setNameFilter(settings.Filter);
        if (settings.Open) {
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFile);
        } else {
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            // The task editor asks its own overwrite question.
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
        }
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        return dialog.selectedFiles().constFirst();
    }
};

} // namespace

Dialogs& QtDialogs() {
    static RealDialogs dialogs;
    return dialogs;
}

} // namespace skrivo
