#include "ui/RecordsTransfer.h"

#include "store/DataFile.h"
#include "store/FileReplace.h"
#include "store/KeptStore.h"
#include "store/RecordsCsv.h"
#include "ui/Dialogs.h"
#include "ui/UserTexts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <optional>
#include <system_error>

namespace skrivo {

namespace {

const QString CsvSuffix = QStringLiteral("csv");
// How much of a first row the header question quotes.
constexpr qsizetype QuotedRowCharacters = 200;

QString PathText(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string PathBytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString ErrorText(const DataFileError& error) {
    return texts::FileError(PathText(error.Path()), QString::fromStdString(error.Reason()));
}

QString Fault(const CsvError& error) {
    return texts::CsvFault(texts::CsvPlace(error.row, error.column, error.line),
                           QString::fromStdString(error.reason));
}

QString QuotedRow(const CsvRow& row) {
    QStringList fields;
    for (const std::string& field : row) {
        fields << QString::fromStdString(field);
    }
    QString text = fields.join(QStringLiteral(", "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (text.size() > QuotedRowCharacters) {
        text = text.left(QuotedRowCharacters) + QStringLiteral("…");
    }
    return text;
}

} // namespace

RecordsTransfer::RecordsTransfer(Dialogs& dialogs) : dialogs_(dialogs) {}

void RecordsTransfer::Tell(QWidget* parent, bool problem, const QString& text) {
    dialogs_.Message(parent, problem ? QMessageBox::Warning : QMessageBox::Information,
                     texts::ProgramTitle(), text, QMessageBox::Ok);
}

QString RecordsTransfer::StartIn(const QString& name) const {
    const QString folder = folder_.isEmpty() ? QDir::homePath() : folder_;
    return name.isEmpty() ? folder : QDir(folder).filePath(name);
}

void RecordsTransfer::Export(QWidget* parent, const RecordStore& store, const ActiveTask& task) {
    QString name = QFileInfo(QString::fromStdString(task.Title)).completeBaseName();
    if (name.isEmpty()) {
        name = QStringLiteral("records");
    }
    const std::optional<QString> chosen = dialogs_.ChooseFile(
        parent, {texts::ExportTitle(), StartIn(name + QStringLiteral(".") + CsvSuffix), CsvSuffix,
                 texts::CsvFileFilter(), false});
    if (!chosen) {
        return;
    }
    folder_ = QFileInfo(*chosen).absolutePath();
    QString target = *chosen;
    const QFileInfo info(target);
    // The store, the kept records and the active task live there; a file written over one of
    // them would lose records. Where the file really lands counts: a link elsewhere may name one.
    const QString storeFolder = QFileInfo(PathText(store.Path())).canonicalPath();
    const QString real = info.canonicalFilePath();
    const QString landsIn =
        real.isEmpty() ? QFileInfo(folder_).canonicalFilePath() : QFileInfo(real).absolutePath();
    if (!storeFolder.isEmpty() && landsIn == storeFolder) {
        Tell(parent, true, texts::NoExportIntoDataFolder(storeFolder));
        return;
    }
    if (info.exists() || info.isSymLink()) {
        if (dialogs_.Message(parent, QMessageBox::Question, texts::ProgramTitle(),
                             texts::ReplaceFileQuestion(target),
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
            return;
        }
        // Written through a link to the file it names, as an editor saves.
        if (!real.isEmpty()) {
            target = real;
        }
    }

    std::string text;
    try {
        auto csv = RecordsToCsv(store, task.FieldCaptions);
        if (const auto* bad = std::get_if<FieldNotUtf8>(&csv)) {
            Tell(parent, true, texts::FieldNotUtf8(bad->field, bad->record));
            return;
        }
        text = std::move(std::get<std::string>(csv));
        ReplaceFile(PathBytes(target), text);
    } catch (const DataFileError& error) {
        Tell(parent, true, texts::RecordsNotExported(target, ErrorText(error)));
        return;
    }
    Tell(parent, false, texts::RecordsExported(store.RecordCount(), target));
}

bool RecordsTransfer::Import(QWidget* parent, RecordStore& store, const ActiveTask& task) {
    const std::optional<QString> chosen = dialogs_.ChooseFile(
        parent, {texts::ImportTitle(), StartIn({}), CsvSuffix, texts::CsvFileFilter(), true});
    if (!chosen) {
        return false;
    }
    const QString path = *chosen;
    folder_ = QFileInfo(path).absolutePath();
    auto refuse = [&](const QString& why) {
        Tell(parent, true, texts::FileNotImported(path, why));
        return false;
    };

    // Read twice, a piece at a time: once to check every row and count them, once to write the
    // new store. Neither pass holds more of the file than a piece and a row.
    std::optional<CsvImportFile> file;
    try {
        file.emplace(PathBytes(path));
    } catch (const DataFileError& error) {
        return refuse(QString::fromStdString(error.Reason()));
    }
    if (file->Size() > LargestCsvBytes) {
        return refuse(texts::ImportFileTooLarge(file->Size() / (1024 * 1024),
                                                LargestCsvBytes / (1024 * 1024)));
    }
    // A large file takes seconds: the windows stay painted meanwhile, and take no input that
    // could start something else.
    file->SetPieceRead([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    struct BusyCursor {
        BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
        ~BusyCursor() { QApplication::restoreOverrideCursor(); }
        BusyCursor(const BusyCursor&) = delete;
        BusyCursor& operator=(const BusyCursor&) = delete;
    };
    std::size_t rowCount = 0;
    CsvRow firstRow;
    std::optional<CsvError> firstRowFault;
    std::optional<CsvError> laterFault;
    std::optional<CsvError> textFault;
    try {
        const BusyCursor busy;
        textFault = file->ReadRows([&](const CsvRow& row) {
            // The first row may be names, which need not fit; whether it is, is asked below.
            if (rowCount == 0) {
                firstRow = row;
                firstRowFault = CheckRecordRow(row, 0, store.FieldLength(), store.FieldCount());
            } else if (!laterFault) {
                laterFault = CheckRecordRow(row, rowCount, store.FieldLength(), store.FieldCount());
            }
            ++rowCount;
            return true;
        });
    } catch (const DataFileError& error) {
        return refuse(QString::fromStdString(error.Reason()));
    }
    if (textFault) {
        return refuse(Fault(*textFault));
    }
    if (rowCount == 0) {
        return refuse(texts::ImportFileHasNoRows());
    }

    // A header as Export writes it is left out; any other first row may be names or a record.
    std::size_t first = 0;
    if (firstRow == CsvHeader(task.FieldCaptions, store.FieldCount())) {
        first = 1;
    } else {
        const QMessageBox::StandardButton answer =
            dialogs_.Message(parent, QMessageBox::Question, texts::ProgramTitle(),
                             texts::FirstRowNamesQuestion(path, QuotedRow(firstRow)),
                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel) {
            return false;
        }
        first = answer == QMessageBox::Yes ? 1 : 0;
    }
    if (first >= rowCount) {
        return refuse(texts::ImportFileHasOnlyNames());
    }
    if (first == 0 && firstRowFault) {
        return refuse(Fault(*firstRowFault));
    }
    if (laterFault) {
        return refuse(Fault(*laterFault));
    }
    const std::int64_t count = static_cast<std::int64_t>(rowCount - first);

    try {
        if (HoldsData(store.Path()) &&
            dialogs_.Message(
                parent, QMessageBox::Question, texts::ProgramTitle(),
                texts::ImportReplacesQuestion(
                    store.RecordCount(), count, path,
                    texts::RecordsKeptIn(PathText(NextKeptGeneration(store.Path()).StorePath))),
                QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
            return false;
        }
        const BusyCursor busy;
        ReplaceRecords(store, *file, first, rowCount - first, task.FileBytes);
    } catch (const DataFileError& error) {
        Tell(parent, true, texts::RecordsNotImported(ErrorText(error)));
        return false;
    }
    Tell(parent, false, texts::RecordsImported(count, path));
    return true;
}

} // namespace skrivo
