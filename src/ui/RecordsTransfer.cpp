#include "ui/RecordsTransfer.h"

#include "store/DataFile.h"
#include "store/FileReplace.h"
#include "store/KeptStore.h"
#include "store/RecordsCsv.h"
#include "ui/Dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <system_error>

namespace skrivo {

namespace {

const QString Title = QStringLiteral("Skrivo");
const QString CsvSuffix = QStringLiteral("csv");
const QString CsvFilter = QStringLiteral("CSV files (*.csv);;All files (*)");
// A larger file is refused before it is read: far more than a job of rows typed cell by cell,
// and reading it whole must not exhaust the memory.
constexpr qint64 LargestCsvBytes = qint64{512} * 1024 * 1024;
// How much of a first row the header question quotes.
constexpr qsizetype QuotedRowCharacters = 200;

QString PathText(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string PathBytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString Records(std::int64_t count) {
    return count == 1 ? QStringLiteral("1 record") : QStringLiteral("%1 records").arg(count);
}

// "1 record was", "12 records were".
QString RecordsWere(std::int64_t count) {
    return Records(count) + (count == 1 ? QStringLiteral(" was") : QStringLiteral(" were"));
}

QString ErrorText(const DataFileError& error) {
    return QStringLiteral("File: %1\nError: %2")
        .arg(PathText(error.Path()), QString::fromStdString(error.Reason()));
}

QString WhereKept(const RecordStore& store) {
    return QStringLiteral("They are kept in\n%1\nuntil other records are kept in their place.")
        .arg(PathText(KeptStorePath(store.Path())));
}

// "Row 3, column 2 (line 5 of the file)": where a spreadsheet shows the fault, and where a text
// editor does when a quoted line break makes the two differ.
QString Where(const CsvError& error) {
    QString where = QStringLiteral("Row %1, column %2").arg(error.row).arg(error.column);
    if (error.line != 0 && error.line != error.row) {
        where += QStringLiteral(" (line %1 of the file)").arg(error.line);
    }
    return where;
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
    dialogs_.Message(parent, problem ? QMessageBox::Warning : QMessageBox::Information, Title, text,
                     QMessageBox::Ok);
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
        parent, {QStringLiteral("Export records"), StartIn(name + QStringLiteral(".") + CsvSuffix),
                 CsvSuffix, CsvFilter, false});
    if (!chosen) {
        return;
    }
    folder_ = QFileInfo(*chosen).absolutePath();
    QString target = *chosen;
    const QFileInfo info(target);
    // The store, the kept records and the active task live there; a file written over one of
    // them would lose records.
    const QString storeFolder = QFileInfo(PathText(store.Path())).canonicalPath();
    if (!storeFolder.isEmpty() && QFileInfo(folder_).canonicalFilePath() == storeFolder) {
        Tell(parent, true,
             QStringLiteral("Skrivo keeps its records and its task in\n%1\nso it does not export "
                            "into that folder. Please choose another one.")
                 .arg(storeFolder));
        return;
    }
    if (info.exists() || info.isSymLink()) {
        if (dialogs_.Message(
                parent, QMessageBox::Question, Title,
                QStringLiteral("%1\nalready exists. Do you want to replace it?").arg(target),
                QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
            return;
        }
        // Written through a link to the file it names, as an editor saves.
        if (const QString real = info.canonicalFilePath(); !real.isEmpty()) {
            target = real;
        }
    }

    std::string text;
    try {
        auto csv = RecordsToCsv(store, task.FieldCaptions);
        if (const auto* bad = std::get_if<FieldNotUtf8>(&csv)) {
            Tell(parent, true,
                 QStringLiteral("The records cannot be exported: field %1 of record %2 holds "
                                "text that is not UTF-8, which a CSV file cannot carry.\n\n"
                                "Correct that field in the field editor and export again.")
                     .arg(bad->field)
                     .arg(bad->record));
            return;
        }
        text = std::move(std::get<std::string>(csv));
        ReplaceFile(PathBytes(target), text);
    } catch (const DataFileError& error) {
        Tell(parent, true,
             QStringLiteral("The records could not be exported to\n%1\n\n%2\n\nNothing was "
                            "written; a file that was there before is unchanged.")
                 .arg(target, ErrorText(error)));
        return;
    }
    Tell(parent, false,
         QStringLiteral("%1 exported to\n%2").arg(RecordsWere(store.RecordCount()), target));
}

bool RecordsTransfer::Import(QWidget* parent, RecordStore& store, const ActiveTask& task) {
    const std::optional<QString> chosen = dialogs_.ChooseFile(
        parent, {QStringLiteral("Import records"), StartIn({}), CsvSuffix, CsvFilter, true});
    if (!chosen) {
        return false;
    }
    const QString path = *chosen;
    folder_ = QFileInfo(path).absolutePath();
    auto refuse = [&](const QString& why) {
        Tell(parent, true,
             QStringLiteral("%1\ncannot be imported.\n\n%2\n\nNothing was imported; the records "
                            "in Skrivo are as they were.")
                 .arg(path, why));
        return false;
    };

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return refuse(file.errorString());
    }
    if (file.size() > LargestCsvBytes) {
        return refuse(QStringLiteral("The file is %1 MiB long; Skrivo imports at most %2 MiB.")
                          .arg(file.size() / (1024 * 1024))
                          .arg(LargestCsvBytes / (1024 * 1024)));
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return refuse(file.errorString());
    }
    file.close();

    auto parsed = ReadCsvRows(std::string_view(bytes.constData(), bytes.size()));
    if (const auto* error = std::get_if<CsvError>(&parsed)) {
        return refuse(Where(*error) + QStringLiteral(": ") + QString::fromStdString(error->reason) +
                      QStringLiteral("."));
    }
    const std::vector<CsvRow>& rows = std::get<std::vector<CsvRow>>(parsed);
    if (rows.empty()) {
        return refuse(QStringLiteral("The file holds no rows."));
    }

    // A header as Export writes it is left out; any other first row may be names or a record.
    std::size_t first = 0;
    if (rows.front() == CsvHeader(task.FieldCaptions, store.FieldCount())) {
        first = 1;
    } else {
        const QMessageBox::StandardButton answer = dialogs_.Message(
            parent, QMessageBox::Question, Title,
            QStringLiteral("Is the first row of\n%1\na row of column names?\n\n%2\n\nYes leaves "
                           "it out; No imports it as the first record.")
                .arg(path, QuotedRow(rows.front())),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel) {
            return false;
        }
        first = answer == QMessageBox::Yes ? 1 : 0;
    }
    if (first >= rows.size()) {
        return refuse(QStringLiteral("The file holds no rows after its column names."));
    }
    if (const std::optional<CsvError> error =
            CheckRecordRows(rows, first, store.FieldLength(), store.FieldCount())) {
        return refuse(Where(*error) + QStringLiteral(": ") + QString::fromStdString(error->reason) +
                      QStringLiteral("."));
    }
    const std::int64_t count = static_cast<std::int64_t>(rows.size() - first);

    try {
        if (HoldsData(store.Path()) &&
            dialogs_.Message(
                parent, QMessageBox::Question, Title,
                QStringLiteral("Importing replaces the %1 in Skrivo by the %2 of\n%3\n\nThe "
                               "records replaced are kept, as Clear keeps them. %4\n\nImport?")
                    .arg(Records(store.RecordCount()), Records(count), path, WhereKept(store)),
                QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
            return false;
        }
        ReplaceRecords(store, rows, first, task.FileBytes);
    } catch (const DataFileError& error) {
        Tell(parent, true,
             QStringLiteral("The records could not be imported.\n\n%1\n\nThe records in Skrivo "
                            "are as they were.")
                 .arg(ErrorText(error)));
        return false;
    }
    Tell(parent, false, QStringLiteral("%1 imported from\n%2").arg(RecordsWere(count), path));
    return true;
}

} // namespace skrivo
