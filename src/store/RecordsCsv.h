#pragma once

// The store's records as a CSV file and back. Export writes a header row of the field captions,
// then one row per record with its fields in store order, trailing blanks removed. Import replaces
// the store's records by the rows of a CSV file: every row is checked first, and the new store is
// written beside the old one and takes its place in one rename, with the old records kept as a
// reset keeps them (KeepOrRemoveStore). Trailing blanks are never part of a stored value, so a
// value's trailing blanks do not survive either way.

#include "store/Csv.h"
#include "store/RecordStore.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace skrivo {

// The header row for records of `fieldCount` fields: each field's caption, or "Field 1", "Field
// 2", ... (counted from 1) for a field without one or with one that is not UTF-8.
CsvRow CsvHeader(const std::vector<std::string>& captions, std::int32_t fieldCount);

// A stored value that is not UTF-8, so that a CSV file could not hold it: 1-based record and
// field.
struct FieldNotUtf8 {
    std::int32_t record = 0;
    std::int32_t field = 0;
};

// The header row and every record of `store` as CSV text. Throws DataFileError when the store
// cannot be read.
std::variant<std::string, FieldNotUtf8> RecordsToCsv(const RecordStore& store,
                                                     const std::vector<std::string>& captions);

// The rows of a CSV file's text, as ParseCsv reads them; a UTF-8 byte order mark at the start,
// which some programs write, is not part of the first field.
std::variant<std::vector<CsvRow>, CsvError> ReadCsvRows(std::string_view text);

// Whether one row, rows[index] of a file, fits as a record of `fieldCount` fields of `fieldLength`
// bytes, by the rules of CheckRecordRows below.
std::optional<CsvError> CheckRecordRow(const CsvRow& row, std::size_t index,
                                       std::int32_t fieldLength, std::int32_t fieldCount);

// Whether rows[first] onward fit as records of `fieldCount` fields of `fieldLength` bytes: no row
// with more fields (a shorter row leaves its last fields empty), no value longer than
// `fieldLength` once its trailing blanks are gone. The first fault found, its row and column
// counted in the file (its line is left 0); nullopt when all fit.
std::optional<CsvError> CheckRecordRows(const std::vector<CsvRow>& rows, std::size_t first,
                                        std::int32_t fieldLength, std::int32_t fieldCount);

// Replaces the records of `store` by rows[first] onward, checked by CheckRecordRows, and makes the
// first of them current. The old store is kept with `task` (the bytes of the task file its records
// have the shape of) when it holds data; true when it was. Throws DataFileError with the store as
// it was when there is no row to import, when the disk lacks room for the new store, or when
// anything cannot be written.
bool ReplaceRecords(RecordStore& store, const std::vector<CsvRow>& rows, std::size_t first,
                    std::string_view task);

// The largest CSV file an import reads: far more than a job of rows typed cell by cell.
inline constexpr std::int64_t LargestCsvBytes = std::int64_t{512} * 1024 * 1024;

// A CSV file opened for import and read in pieces, as often as needed, never held whole: an
// import costs memory for a piece and a row, not for the file. Only an ordinary file is opened
// (OpenRegularFileForReading), and no more than `limit` bytes of it are read, whatever its size
// says.
class CsvImportFile {
public:
    // Throws DataFileError when the file cannot be opened or is not an ordinary file.
    explicit CsvImportFile(std::string path, std::int64_t limit = LargestCsvBytes);
    ~CsvImportFile();
    CsvImportFile(const CsvImportFile&) = delete;
    CsvImportFile& operator=(const CsvImportFile&) = delete;

    const std::string& Path() const { return path_; }
    // The size the system gives for the file when it was opened.
    std::int64_t Size() const { return size_; }
    // Called after each piece read, so that a window can stay painted during a long import.
    void SetPieceRead(std::function<void()> pieceRead) { pieceRead_ = std::move(pieceRead); }

    // Reads the file from its start, a byte order mark left out, and hands each row to `onRow`
    // until it says stop: the first fault in the text, or nullopt. Throws DataFileError when the
    // file cannot be read or holds more than the limit.
    std::optional<CsvError> ReadRows(const CsvReader::RowHandler& onRow) const;

private:
    std::string path_;
    std::int64_t limit_;
    std::int64_t size_ = 0;
    int fd_ = -1;
    std::function<void()> pieceRead_;
};

// As above, with the rows of `file` from its row `first` on, `count` of them, each checked by
// CheckRecordRow as the caller checked them; a file that changed meanwhile throws DataFileError
// with the store as it was.
bool ReplaceRecords(RecordStore& store, const CsvImportFile& file, std::size_t first,
                    std::size_t count, std::string_view task);

} // namespace skrivo
