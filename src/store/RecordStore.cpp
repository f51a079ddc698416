#include "store/RecordStore.h"

#include "store/DataFile.h"
#include "store/FileReplace.h"
#include "store/KeptStore.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <unistd.h>

namespace skrivo {

namespace {

// Blank records are written in pieces of this size, so that a long record never needs a string
// of its full length.
constexpr std::int64_t BlankChunkBytes = 64 * 1024;

bool IsContinuationByte(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Length of the UTF-8 sequence that `lead` starts; 0 when it starts none.
int SequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

// The largest cut at or below `limit` that does not fall inside a UTF-8 character of `text`.
// Bytes that are not valid UTF-8 count as characters of their own and are cut anywhere.
std::size_t WholeCharacterCut(std::string_view text, std::size_t limit) {
    if (limit >= text.size()) {
        return text.size();
    }
    std::size_t start = limit;
    for (int back = 0;
         back < 3 && start > 0 && IsContinuationByte(static_cast<unsigned char>(text[start]));
         ++back) {
        --start;
    }
    const int length = SequenceLength(static_cast<unsigned char>(text[start]));
    if (start < limit && length > 0 && start + static_cast<std::size_t>(length) > limit) {
        return start;
    }
    return limit;
}

void WriteBlanks(DataFile& file, std::int64_t offset, std::int64_t count) {
    const std::string chunk(static_cast<std::size_t>(std::min(count, BlankChunkBytes)), ' ');
    while (count > 0) {
        const std::int64_t piece = std::min<std::int64_t>(count, chunk.size());
        file.Write(offset, std::string_view(chunk).substr(0, static_cast<std::size_t>(piece)));
        offset += piece;
        count -= piece;
    }
}

std::string WithoutTrailingBlanks(std::string_view text) {
    const std::size_t end = text.find_last_not_of(' ');
    return std::string(end == std::string_view::npos ? std::string_view{}
                                                     : text.substr(0, end + 1));
}

} // namespace

std::string FitToFieldLength(std::string_view text, std::int32_t fieldLength) {
    const std::size_t length = static_cast<std::size_t>(std::max(fieldLength, 0));
    std::string fitted(text.substr(0, WholeCharacterCut(text, length)));
    fitted.resize(length, ' ');
    return fitted;
}

void RecordStore::SetShape(std::int32_t fieldLength, std::int32_t fieldCount) {
    fieldLength_ = fieldLength;
    fieldCount_ = fieldCount;
    recordLength_ = std::int64_t{fieldLength} * fieldCount;
}

void RecordStore::TakeOverRecords(std::int32_t count) {
    recordCount_ = count;
    currentRecord_ = 0;
    // Add New Records appends after these records instead of overwriting the first.
    filled_ = true;
}

// A record shape the store cannot hold; checked before the file is touched.
void RecordStore::RequireRecordShape() const {
    if (fieldLength_ <= 0 || recordLength_ <= 0) {
        throw DataFileError(path_, DataFileError::Kind::InvalidRequest);
    }
}

// The store holds RecordCount whole records. Another program that changed its size (the store is
// shared and unlocked) would have every later field land out of place, so nothing more is
// written to it.
void RecordStore::RequireUnchangedLength(const DataFile& file) const {
    const std::int64_t expected = std::int64_t{recordCount_} * recordLength_;
    const std::int64_t length = file.Length();
    if (length != expected) {
        throw DataFileError(path_, DataFileError::Kind::SizeChangedByAnotherProgram,
                            "another program changed its size from " + std::to_string(expected) +
                                " to " + std::to_string(length) +
                                " bytes while Skrivo was using it, so its records are no longer "
                                "where Skrivo expects them; nothing more was written to it");
    }
}

// FieldPosition for indexes that callers compute from a first field and a count.
std::int64_t RecordStore::Position(std::int64_t record, std::int64_t field) const {
    std::int64_t recordStart = 0;
    std::int64_t fieldStart = 0;
    std::int64_t position = 0;
    if (__builtin_mul_overflow(record, recordLength_, &recordStart) ||
        __builtin_mul_overflow(field, static_cast<std::int64_t>(fieldLength_), &fieldStart) ||
        __builtin_add_overflow(recordStart, fieldStart, &position) ||
        __builtin_add_overflow(position, std::int64_t{1}, &position)) {
        throw DataFileError(path_, DataFileError::Kind::OutOfRange);
    }
    if (position < 1) {
        throw DataFileError(path_, DataFileError::Kind::InvalidRequest);
    }
    return position;
}

std::int64_t RecordStore::FieldPosition(std::int32_t record, std::int32_t field) const {
    return Position(record, field);
}

bool RecordStore::Reset(std::string_view task) {
    RequireRecordShape();
    OpenDataFile(path_).Close();
    const std::optional<KeptGeneration> kept = KeepOrRemoveStore(path_, task);
    try {
        // Before the store: a store there always lies beside its own task.
        if (task.empty()) {
            (void)::unlink(StoreTaskPath(path_).c_str());
        } else {
            ReplaceFile(StoreTaskPath(path_), task);
        }
        DataFile file = OpenDataFile(path_);
        WriteBlanks(file, 0, recordLength_);
        file.Close();
    } catch (const DataFileError&) {
        if (kept) {
            PutBack(*kept);
        }
        throw;
    }
    recordCount_ = 1;
    currentRecord_ = 0;
    filled_ = false;
    return kept.has_value();
}

// A reset that failed after its keep: the records go back in place with their own task, and the
// store is where it was before the reset. Should that fail too, they stay kept, where the next
// start finds them.
void RecordStore::PutBack(const KeptGeneration& kept) {
    const std::int32_t current = currentRecord_;
    const bool filled = filled_;
    try {
        // No task in the pair: the records had none of their own.
        if (::rename(kept.TaskPath.c_str(), StoreTaskPath(path_).c_str()) != 0 && errno == ENOENT) {
            (void)::unlink(StoreTaskPath(path_).c_str());
        }
        RestoreKeptStore(*this, kept);
    } catch (const DataFileError&) {
        return;
    }
    currentRecord_ = std::min(current, recordCount_ - 1);
    filled_ = filled;
}

void RecordStore::AppendBlankRecord() {
    RequireRecordShape();
    DataFile file = OpenDataFile(path_);
    RequireUnchangedLength(file);
    const std::int64_t length = file.Length();
    std::int64_t newLength = 0;
    if (__builtin_add_overflow(length, recordLength_, &newLength)) {
        throw DataFileError(path_, DataFileError::Kind::TooLarge);
    }
    // Nearest whole number of records, halves to even; exact for a file of whole records.
    std::int64_t count = newLength / recordLength_;
    const std::int64_t remainder = newLength % recordLength_;
    if (remainder * 2 > recordLength_ || (remainder * 2 == recordLength_ && count % 2 == 1)) {
        ++count;
    }
    // Refused before writing, so that the file and RecordCount still agree.
    if (count > std::numeric_limits<std::int32_t>::max()) {
        throw DataFileError(path_, DataFileError::Kind::TooLarge);
    }
    try {
        WriteBlanks(file, length, recordLength_);
        file.Close();
    } catch (const DataFileError&) {
        // Blanks written in part would leave the file longer than its records, and every later
        // write refused as if another program had changed it.
        try {
            if (file.Length() != length) {
                file.Truncate(length);
            }
        } catch (const DataFileError&) {
            // The store is cut back to whole records where a run or a restart meets it.
        }
        throw;
    }
    recordCount_ = static_cast<std::int32_t>(count);
    currentRecord_ = recordCount_ - 1;
}

void RecordStore::RemoveLastRecord() {
    RequireRecordShape();
    // The window always has a record to show.
    if (recordCount_ <= 1) {
        throw DataFileError(path_, DataFileError::Kind::InvalidRequest);
    }
    DataFile file = OpenDataFile(path_);
    RequireUnchangedLength(file);
    file.Truncate(std::int64_t{recordCount_ - 1} * recordLength_);
    file.Close();
    recordCount_ -= 1;
    currentRecord_ = std::min(currentRecord_, recordCount_ - 1);
}

bool RecordStore::Delete(std::string_view task) {
    OpenDataFile(path_).Close();
    const bool kept = KeepOrRemoveStore(path_, task).has_value();
    // No store, no task of its own: the next one is made with the task active then.
    (void)::unlink(StoreTaskPath(path_).c_str());
    return kept;
}

std::int32_t RecordStore::TrimToWholeRecords() {
    RequireRecordShape();
    DataFile file = OpenDataFile(path_);
    const std::int64_t length = file.Length();
    const std::int64_t whole =
        std::min<std::int64_t>(length / recordLength_, std::numeric_limits<std::int32_t>::max());
    if (length != whole * recordLength_) {
        file.Truncate(whole * recordLength_);
    }
    file.Close();
    // The window always has a record to show; reads past the end of the file show empty fields.
    recordCount_ = static_cast<std::int32_t>(std::max<std::int64_t>(whole, 1));
    currentRecord_ = std::min(currentRecord_, recordCount_ - 1);
    return static_cast<std::int32_t>(whole);
}

std::string RecordStore::ReadField(std::int32_t record, std::int32_t field) const {
    const std::int64_t position = FieldPosition(record, field);
    DataFile file = OpenDataFile(path_);
    std::string value = WithoutTrailingBlanks(file.Read(position - 1, fieldLength_));
    file.Close();
    return value;
}

void RecordStore::WriteField(std::int32_t record, std::int32_t field, std::string_view text) {
    const std::int64_t position = FieldPosition(record, field);
    DataFile file = OpenDataFile(path_);
    RequireUnchangedLength(file);
    file.Write(position - 1, FitToFieldLength(text, fieldLength_));
    file.Close();
}

std::vector<std::string> RecordStore::ReadFields(std::int32_t record, std::int32_t firstField,
                                                 std::int32_t count) const {
    std::vector<std::string> values;
    if (count <= 0) {
        return values;
    }
    const std::int64_t position = Position(record, firstField);
    // Also checks that the page's last field has a position of its own.
    Position(record, std::int64_t{firstField} + count - 1);
    const std::int64_t fieldLength = std::max(fieldLength_, 0);
    DataFile file = OpenDataFile(path_);
    const std::string page = file.Read(position - 1, fieldLength * count);
    file.Close();
    values.reserve(static_cast<std::size_t>(count));
    const std::string_view pageView(page);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::size_t start = static_cast<std::size_t>(i * fieldLength);
        values.push_back(WithoutTrailingBlanks(
            start < pageView.size() ? pageView.substr(start, static_cast<std::size_t>(fieldLength))
                                    : std::string_view{}));
    }
    return values;
}

void RecordStore::WriteFields(std::int32_t record, std::int32_t firstField,
                              const std::vector<std::string>& values) {
    if (values.empty()) {
        return;
    }
    const std::int64_t position = Position(record, firstField);
    Position(record, firstField + static_cast<std::int64_t>(values.size()) - 1);
    std::string block;
    block.reserve(values.size() * static_cast<std::size_t>(std::max(fieldLength_, 0)));
    for (const std::string& value : values) {
        block += FitToFieldLength(value, fieldLength_);
    }
    DataFile file = OpenDataFile(path_);
    RequireUnchangedLength(file);
    file.Write(position - 1, block);
    file.Close();
}

} // namespace skrivo
