#pragma once

// The record store Main.Dat: records of FieldCount fields of FieldLength bytes each, blank-padded,
// no header and no separators, so that a field is found by arithmetic alone. Every operation opens
// the file, does its work and closes it before returning.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace skrivo {

class DataFile;
struct KeptGeneration;

// `text` cut or blank-padded to exactly `fieldLength` bytes. A cut never splits a UTF-8
// character: it goes back to the last whole character and pads from there.
std::string FitToFieldLength(std::string_view text, std::int32_t fieldLength);

// The store at one path, in the shape of the active task, and where the program is in it: how
// many records it holds and which one is shown and worked on.
class RecordStore {
public:
    RecordStore() = default;
    explicit RecordStore(std::string path) : path_(std::move(path)) {}

    const std::string& Path() const { return path_; }
    void SetPath(std::string path) { path_ = std::move(path); }

    // The shape of the records from now on; the file is not touched.
    void SetShape(std::int32_t fieldLength, std::int32_t fieldCount);
    std::int32_t FieldLength() const { return fieldLength_; }
    std::int32_t FieldCount() const { return fieldCount_; }
    // Bytes per record. Kept 64-bit so that positions never wrap; a loaded task keeps it below
    // 2^31 so that a whole record fits in memory.
    std::int64_t RecordLength() const { return recordLength_; }

    std::int32_t RecordCount() const { return recordCount_; }
    // 0-based index of the record shown and worked on.
    std::int32_t CurrentRecord() const { return currentRecord_; }
    void SetCurrentRecord(std::int32_t record) { currentRecord_ = record; }
    // Whether a capture run has written into the store since it was recreated blank. Add New
    // Records then appends a record instead of filling the blank one.
    bool Filled() const { return filled_; }
    void MarkFilled() { filled_ = true; }
    // The file now holds `count` whole records put there from outside (the kept store, restored):
    // the first becomes current, and the store counts as filled.
    void TakeOverRecords(std::int32_t count);

    // 1-based byte position of field `field` of record `record` (both 0-based), computed in 64
    // bits. Throws DataFileError: OutOfRange for a position that does not fit, InvalidRequest for a
    // negative one.
    std::int64_t FieldPosition(std::int32_t record, std::int32_t field) const;

    // Recreates the store with one blank record: RecordCount 1, CurrentRecord 0, not filled. A
    // store that holds data is kept first (KeepOrRemoveStore) with its own task, or `task` when
    // it has none; true when it was. `task`, the bytes of the active task file, becomes the new
    // store's own task ("Main.tsk"). Throws DataFileError with the records put back in place
    // when they were kept and the new store could not be made.
    bool Reset(std::string_view task);

    // Adds a blank record at the end of the file and makes it the current record. Throws
    // DataFileError with the file cut back to its records when the blanks could not be written.
    void AppendBlankRecord();

    // Removes the last record, which must not be the only one; CurrentRecord stays within the
    // records left.
    void RemoveLastRecord();

    // Removes the store file and its own task, keeping it first with that task (or `task` when
    // it has none) when it holds data (KeepOrRemoveStore); true when it was kept.
    bool Delete(std::string_view task);

    // Cuts a store that ends inside a record (a write cut short by a full disk) back to its whole
    // records. RecordCount becomes their number (at least 1, the window always shows a record) and
    // CurrentRecord stays within it. Returns the number of whole records.
    std::int32_t TrimToWholeRecords();

    // The stored value without its trailing blanks (other white space stays).
    std::string ReadField(std::int32_t record, std::int32_t field) const;
    void WriteField(std::int32_t record, std::int32_t field, std::string_view text);

    // `count` fields of one record from `firstField` on, read in one open (a page of the grid).
    std::vector<std::string> ReadFields(std::int32_t record, std::int32_t firstField,
                                        std::int32_t count) const;
    // Writes `values` to consecutive fields of one record from `firstField` on, in one open.
    void WriteFields(std::int32_t record, std::int32_t firstField,
                     const std::vector<std::string>& values);

private:
    void PutBack(const KeptGeneration& kept);
    void RequireRecordShape() const;
    void RequireUnchangedLength(const DataFile& file) const;
    std::int64_t Position(std::int64_t record, std::int64_t field) const;

    std::string path_;
    std::int32_t fieldLength_ = 0;
    std::int32_t fieldCount_ = 0;
    std::int64_t recordLength_ = 0;
    std::int32_t recordCount_ = 0;
    std::int32_t currentRecord_ = 0;
    bool filled_ = false;
};

} // namespace skrivo
