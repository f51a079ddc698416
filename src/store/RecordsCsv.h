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

} // namespace skrivo
