#pragma once

// The modal questions the windows put to the user: message boxes and the task editor's file
// dialogs. They sit behind this interface so that tests can answer them without a modal loop.

#include <QMessageBox>
#include <QString>
#include <optional>

class QWidget;

namespace skrivo {

// What a file dialog is set up with.
struct FileDialogSettings {
    QString Title;
    QString Folder;
    QString DefaultSuffix;
    QString Filter;
    // An open dialog for an existing file; otherwise a save dialog for any name.
    bool Open = false;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Shows a message box and waits for its answer.
    virtual QMessageBox::StandardButton Message(QWidget* parent, QMessageBox::Icon icon,
                                                const QString& title, const QString& text,
                                                QMessageBox::StandardButtons buttons) = 0;
    // The full path the user chose; nullopt when the user cancelled.
    virtual std::optional<QString> ChooseFile(QWidget* parent,
                                              const FileDialogSettings& settings) = 0;
};

// QMessageBox and QFileDialog.
Dialogs& QtDialogs();

} // namespace skrivo
