#include "store/RecordsCsv.h"

#include "store/DataFile.h"
#include "store/FileReplace.h"
#include "store/KeptStore.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <limits>
#include <sys/statvfs.h>
#include <unistd.h>

namespace skrivo {

namespace {

// The store is read and the new one written in pieces of about this size.
constexpr std::size_t ChunkBytes = 64 * 1024;
// A file to import is read in pieces of this size.
constexpr std::size_t ReadPieceBytes = 1024 * 1024;

std::string_view WithoutTrailingBlanks(std::string_view text) {
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// Refuses, before anything is written, a store that the disk has no room for: writing it would
// take long and end in a full disk anyway.
void RequireRoom(const std::string& path, std::int64_t bytes) {
    struct statvfs disk {};
    if (::statvfs(FolderOf(path).c_str(), &disk) != 0) {
        return; // unknown: the writes themselves report a full disk
    }
    const auto available = static_cast<long double>(disk.f_bavail) * disk.f_frsize;
    if (available < static_cast<long double>(bytes)) {
        throw DataFileError(path, ENOSPC,
                            "the imported records need " + std::to_string(bytes) +
                                " bytes on the disk, and only " +
                                std::to_string(static_cast<std::int64_t>(available)) + " are free");
    }
}

} // namespace

CsvRow CsvHeader(const std::vector<std::string>& captions, std::int32_t fieldCount) {
    CsvRow header;
    for (std::int32_t f = 0; f < fieldCount; ++f) {
        const std::size_t at = static_cast<std::size_t>(f);
        if (at < captions.size() && !captions[at].empty() && IsUtf8(captions[at])) {
            header.push_back(captions[at]);
        } else {
            header.push_back("Field " + std::to_string(f + 1));
        }
    }
    return header;
}

std::variant<std::string, FieldNotUtf8> RecordsToCsv(const RecordStore& store,
                                                     const std::vector<std::string>& captions) {
    const std::int32_t fieldCount = store.FieldCount();
    const std::int64_t fieldLength = store.FieldLength();
    const std::int64_t recordLength = store.RecordLength();
    std::string text = FormatCsv({CsvHeader(captions, fieldCount)});
    if (fieldLength <= 0 || recordLength <= 0) {
        return text;
    }
    // Read in pieces of whole records with one open: an open per record would take most of
    // the time of a large export.
    const std::int64_t perPiece =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(ChunkBytes) / recordLength);
    DataFile file = OpenDataFile(store.Path());
    CsvRow row(static_cast<std::size_t>(fieldCount));
    for (std::int64_t r = 0; r < store.RecordCount(); r += perPiece) {
        const std::string piece = file.Read(r * recordLength, perPiece * recordLength);
        const std::string_view records(piece);
        for (std::int64_t k = 0; k < perPiece && r + k < store.RecordCount(); ++k) {
            for (std::int32_t f = 0; f < fieldCount; ++f) {
                // A store cut short by another program reads as empty fields, as ReadField does.
                const std::size_t at = static_cast<std::size_t>(k * recordLength + f * fieldLength);
                std::string& value = row[static_cast<std::size_t>(f)];
                value = at < records.size() ? WithoutTrailingBlanks(records.substr(
                                                  at, static_cast<std::size_t>(fieldLength)))
                                            : std::string_view{};
                if (!IsUtf8(value)) {
                    return FieldNotUtf8{static_cast<std::int32_t>(r + k + 1), f + 1};
                }
            }
            text += FormatCsv({row});
        }
    }
    file.Close();
    return text;
}

std::variant<std::vector<CsvRow>, CsvError> ReadCsvRows(std::string_view text) {
    std::vector<CsvRow> rows;
    CsvReader reader(
        [&rows](const CsvRow& row) {
            rows.push_back(row);
            return true;
        },
        true);
    if (!reader.Feed(text) || !reader.Finish()) {
        return *reader.Error();
    }
    return rows;
}

std::optional<CsvError> CheckRecordRow(const CsvRow& row, std::size_t index,
                                       std::int32_t fieldLength, std::int32_t fieldCount) {
    const std::size_t fields = static_cast<std::size_t>(std::max(fieldCount, 0));
    const std::size_t length = static_cast<std::size_t>(std::max(fieldLength, 0));
    if (row.size() > fields) {
        return CsvError{0, index + 1, fields + 1,
                        "the row has " + std::to_string(row.size()) +
                            " fields, but the records of the active task have " +
                            std::to_string(fields)};
    }
    for (std::size_t f = 0; f < row.size(); ++f) {
        const std::size_t bytes = WithoutTrailingBlanks(row[f]).size();
        if (bytes > length) {
            return CsvError{0, index + 1, f + 1,
                            "the value is " + std::to_string(bytes) +
                                " bytes long in UTF-8, but the active task's fields hold " +
                                std::to_string(length)};
        }
    }
    return std::nullopt;
}

std::optional<CsvError> CheckRecordRows(const std::vector<CsvRow>& rows, std::size_t first,
                                        std::int32_t fieldLength, std::int32_t fieldCount) {
    for (std::size_t r = first; r < rows.size(); ++r) {
        if (std::optional<CsvError> error = CheckRecordRow(rows[r], r, fieldLength, fieldCount)) {
            return error;
        }
    }
    return std::nullopt;
}

namespace {

// A source of checked rows hands each of them, in order, to the writer it is given.
using RowWriter = std::function<void(const CsvRow& row)>;
using RowSource = std::function<void(const RowWriter& write)>;

// ReplaceRecords with `count` rows that `eachRow` hands over, each already checked.
bool ReplaceRecordsWith(RecordStore& store, std::size_t count, std::string_view task,
                        const RowSource& eachRow) {
    const std::string& path = store.Path();
    const std::int64_t recordLength = store.RecordLength();
    if (store.FieldLength() <= 0 || recordLength <= 0) {
        throw DataFileError(path, DataFileError::Kind::InvalidRequest);
    }
    if (count == 0) {
        throw DataFileError(path, DataFileError::Kind::NothingToImport,
                            "there is no record to import");
    }
    std::int64_t total = 0;
    if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) ||
        __builtin_mul_overflow(static_cast<std::int64_t>(count), recordLength, &total)) {
        throw DataFileError(path, DataFileError::Kind::TooLarge);
    }
    RequireRoom(path, total);
    // As a reset does first: a symbolic link or a store the system refuses is never replaced.
    OpenDataFile(path).Close();

    StagedFile staged(path);
    std::string chunk;
    chunk.reserve(ChunkBytes + static_cast<std::size_t>(recordLength));
    const std::size_t fields = static_cast<std::size_t>(store.FieldCount());
    eachRow([&](const CsvRow& row) {
        for (std::size_t f = 0; f < fields; ++f) {
            const std::string_view value =
                f < row.size() ? std::string_view(row[f]) : std::string_view{};
            chunk += FitToFieldLength(value, store.FieldLength());
        }
        if (chunk.size() >= ChunkBytes) {
            staged.Write(chunk);
            chunk.clear();
        }
    });
    staged.Write(chunk);
    staged.Finish();

    const std::optional<KeptGeneration> kept = KeepOrRemoveStore(path, task);
    try {
        staged.Commit();
    } catch (const DataFileError&) {
        // The old store is aside or gone: put back what was there, so that nothing changed.
        if (kept) {
            (void)std::rename(kept->StorePath.c_str(), path.c_str());
        } else {
            store.Reset(task);
        }
        throw;
    }
    store.TakeOverRecords(static_cast<std::int32_t>(count));
    return kept.has_value();
}

} // namespace

bool ReplaceRecords(RecordStore& store, const std::vector<CsvRow>& rows, std::size_t first,
                    std::string_view task) {
    const std::size_t count = rows.size() > first ? rows.size() - first : 0;
    return ReplaceRecordsWith(store, count, task, [&](const RowWriter& write) {
        for (std::size_t r = first; r < rows.size(); ++r) {
            write(rows[r]);
        }
    });
}

CsvImportFile::CsvImportFile(std::string path, std::int64_t limit)
    : path_(std::move(path)), limit_(limit) {
    const RegularFile file = OpenRegularFileForReading(path_);
    fd_ = file.fd;
    size_ = file.size;
}

CsvImportFile::~CsvImportFile() {
    ::close(fd_);
}

std::optional<CsvError> CsvImportFile::ReadRows(const CsvReader::RowHandler& onRow) const {
    CsvReader reader(onRow, true);
    std::vector<char> buffer(ReadPieceBytes);
    std::int64_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw DataFileError(path_, errno);
        }
        if (got == 0) {
            break;
        }
        offset += got;
        // Holds even where the size said otherwise (a file that grows, or one of /proc).
        if (offset > limit_) {
            throw DataFileError(path_, DataFileError::Kind::TooLarge,
                                TooLongReason(limit_, "a file to import"));
        }
        if (!reader.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) {
            return reader.Error();
        }
        if (pieceRead_) {
            pieceRead_();
        }
    }
    (void)reader.Finish();
    return reader.Error();
}

bool ReplaceRecords(RecordStore& store, const CsvImportFile& file, std::size_t first,
                    std::size_t count, std::string_view task) {
    const std::int32_t fieldLength = store.FieldLength();
    const std::int32_t fieldCount = store.FieldCount();
    const DataFileError changed(file.Path(), DataFileError::Kind::ChangedWhileRead,
                                "the file changed while it was imported");
    return ReplaceRecordsWith(store, count, task, [&](const RowWriter& write) {
        std::size_t index = 0;
        std::size_t written = 0;
        const std::optional<CsvError> fault = file.ReadRows([&](const CsvRow& row) {
            if (index >= first) {
                if (written == count || CheckRecordRow(row, index, fieldLength, fieldCount)) {
                    throw changed;
                }
                write(row);
                ++written;
            }
            ++index;
            return true;
        });
        if (fault || written != count) {
            throw changed;
        }
    });
}

} // namespace skrivo
