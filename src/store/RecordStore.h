#pragma once

// The record store Main.Dat at StorePath: records of FieldCount fields of FieldLength bytes each,
// blank-padded, no header and no separators, so that a field is found by arithmetic alone. Every
// operation opens the file, does its work and closes it before returning.

#include "store/AppState.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace skrivo {

// `text` cut or blank-padded to exactly `fieldLength` bytes. A cut never splits a UTF-8
// character: it goes back to the last whole character and pads from there.
std::string FitToFieldLength(std::string_view text, std::int32_t fieldLength);

// 1-based byte position of field `field` of record `record` (both 0-based), computed in 64 bits.
// Throws DataFileError (EOVERFLOW) for a position that does not fit, or EINVAL for a negative one.
std::int64_t FieldPosition(const AppState& state, std::int32_t record, std::int32_t field);

// Recreates the store with one blank record: RecordCount 1, CurrentRecord 0, StoreFilled 0.
// A store that holds data is kept first (KeepOrRemoveStore); true when it was.
bool ResetStore(AppState& state);

// Adds a blank record at the end of the file and makes it the current record.
void AppendBlankRecord(AppState& state);

// Removes the store file, keeping it first when it holds data (KeepOrRemoveStore); true when it
// was kept.
bool DeleteStore(AppState& state);

// Cuts a store that ends inside a record (a write cut short by a full disk) back to its whole
// records. RecordCount becomes their number (at least 1, the window always shows a record) and
// CurrentRecord stays within it. Returns the number of whole records.
std::int32_t TrimToWholeRecords(AppState& state);

// The stored value without its trailing blanks (other white space stays).
std::string ReadField(const AppState& state, std::int32_t record, std::int32_t field);
void WriteField(const AppState& state, std::int32_t record, std::int32_t field,
                std::string_view text);

// `count` fields of one record from `firstField` on, read in one open (a page of the grid).
std::vector<std::string> ReadFields(const AppState& state, std::int32_t record,
                                    std::int32_t firstField, std::int32_t count);
// Writes `values` to consecutive fields of one record from `firstField` on, in one open.
void WriteFields(const AppState& state, std::int32_t record, std::int32_t firstField,
                 const std::vector<std::string>& values);

} // namespace skrivo
