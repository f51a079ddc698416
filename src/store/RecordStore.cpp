#include "store/RecordStore.h"

#include "store/DataFile.h"
#include "store/KeptStore.h"

#include <algorithm>
#include <cerrno>
#include <limits>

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

// A record shape the store cannot hold; checked before the file is touched.
void RequireRecordShape(const AppState& state) {
    if (state.FieldLength <= 0 || state.RecordLength <= 0) {
        throw DataFileError(state.StorePath, EINVAL, false);
    }
}

// The store holds RecordCount whole records. Another program that changed its size (the store is
// shared and unlocked) would have every later field land out of place, so nothing more is
// written to it.
void RequireUnchangedLength(const AppState& state, const DataFile& file) {
    const std::int64_t expected = std::int64_t{state.RecordCount} * state.RecordLength;
    const std::int64_t length = file.Length();
    if (length != expected) {
        throw DataFileError(state.StorePath, ESTALE, false,
                            "another program changed its size from " + std::to_string(expected) +
                                " to " + std::to_string(length) +
                                " bytes while Skrivo was using it, so its records are no longer "
                                "where Skrivo expects them; nothing more was written to it");
    }
}

// FieldPosition for indexes that callers compute from a first field and a count.
std::int64_t Position(const AppState& state, std::int64_t record, std::int64_t field) {
    std::int64_t recordStart = 0;
    std::int64_t fieldStart = 0;
    std::int64_t position = 0;
    if (__builtin_mul_overflow(record, state.RecordLength, &recordStart) ||
        __builtin_mul_overflow(field, static_cast<std::int64_t>(state.FieldLength), &fieldStart) ||
        __builtin_add_overflow(recordStart, fieldStart, &position) ||
        __builtin_add_overflow(position, std::int64_t{1}, &position)) {
        throw DataFileError(state.StorePath, EOVERFLOW, false);
    }
    if (position < 1) {
        throw DataFileError(state.StorePath, EINVAL, false);
    }
    return position;
}

} // namespace

std::string FitToFieldLength(std::string_view text, std::int32_t fieldLength) {
    const std::size_t length = static_cast<std::size_t>(std::max(fieldLength, 0));
    std::string fitted(text.substr(0, WholeCharacterCut(text, length)));
    fitted.resize(length, ' ');
    return fitted;
}

std::int64_t FieldPosition(const AppState& state, std::int32_t record, std::int32_t field) {
    return Position(state, record, field);
}

bool ResetStore(AppState& state) {
    RequireRecordShape(state);
    OpenDataFile(state.StorePath).Close();
    const bool kept = KeepOrRemoveStore(state);
    DataFile file = OpenDataFile(state.StorePath);
    WriteBlanks(file, 0, state.RecordLength);
    file.Close();
    state.RecordCount = 1;
    state.CurrentRecord = 0;
    state.StoreFilled = 0;
    return kept;
}

void AppendBlankRecord(AppState& state) {
    RequireRecordShape(state);
    DataFile file = OpenDataFile(state.StorePath);
    RequireUnchangedLength(state, file);
    const std::int64_t length = file.Length();
    std::int64_t newLength = 0;
    if (__builtin_add_overflow(length, state.RecordLength, &newLength)) {
        throw DataFileError(state.StorePath, EFBIG, false);
    }
    // Nearest whole number of records, halves to even; exact for a file of whole records.
    std::int64_t count = newLength / state.RecordLength;
    const std::int64_t remainder = newLength % state.RecordLength;
    if (remainder * 2 > state.RecordLength ||
        (remainder * 2 == state.RecordLength && count % 2 == 1)) {
        ++count;
    }
    // Refused before writing, so that the file and RecordCount still agree.
    if (count > std::numeric_limits<std::int32_t>::max()) {
        throw DataFileError(state.StorePath, EFBIG, false);
    }
    WriteBlanks(file, length, state.RecordLength);
    file.Close();
    state.RecordCount = static_cast<std::int32_t>(count);
    state.CurrentRecord = state.RecordCount - 1;
}

bool DeleteStore(AppState& state) {
    OpenDataFile(state.StorePath).Close();
    return KeepOrRemoveStore(state);
}

std::int32_t TrimToWholeRecords(AppState& state) {
    RequireRecordShape(state);
    DataFile file = OpenDataFile(state.StorePath);
    const std::int64_t length = file.Length();
    const std::int64_t whole = std::min<std::int64_t>(length / state.RecordLength,
                                                      std::numeric_limits<std::int32_t>::max());
    if (length != whole * state.RecordLength) {
        file.Truncate(whole * state.RecordLength);
    }
    file.Close();
    // The window always has a record to show; reads past the end of the file show empty fields.
    state.RecordCount = static_cast<std::int32_t>(std::max<std::int64_t>(whole, 1));
    state.CurrentRecord = std::min(state.CurrentRecord, state.RecordCount - 1);
    return static_cast<std::int32_t>(whole);
}

std::string ReadField(const AppState& state, std::int32_t record, std::int32_t field) {
    const std::int64_t position = FieldPosition(state, record, field);
    DataFile file = OpenDataFile(state.StorePath);
    std::string value = WithoutTrailingBlanks(file.Read(position - 1, state.FieldLength));
    file.Close();
    return value;
}

void WriteField(const AppState& state, std::int32_t record, std::int32_t field,
                std::string_view text) {
    const std::int64_t position = FieldPosition(state, record, field);
    DataFile file = OpenDataFile(state.StorePath);
    RequireUnchangedLength(state, file);
    file.Write(position - 1, FitToFieldLength(text, state.FieldLength));
    file.Close();
}

std::vector<std::string> ReadFields(const AppState& state, std::int32_t record,
                                    std::int32_t firstField, std::int32_t count) {
    std::vector<std::string> values;
    if (count <= 0) {
        return values;
    }
    const std::int64_t position = Position(state, record, firstField);
    // Also checks that the page's last field has a position of its own.
    Position(state, record, std::int64_t{firstField} + count - 1);
    const std::int64_t fieldLength = std::max(state.FieldLength, 0);
    DataFile file = OpenDataFile(state.StorePath);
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

void WriteFields(const AppState& state, std::int32_t record, std::int32_t firstField,
                 const std::vector<std::string>& values) {
    if (values.empty()) {
        return;
    }
    const std::int64_t position = Position(state, record, firstField);
    Position(state, record, firstField + static_cast<std::int64_t>(values.size()) - 1);
    std::string block;
    block.reserve(values.size() * static_cast<std::size_t>(std::max(state.FieldLength, 0)));
    for (const std::string& value : values) {
        block += FitToFieldLength(value, state.FieldLength);
    }
    DataFile file = OpenDataFile(state.StorePath);
    RequireUnchangedLength(state, file);
    file.Write(position - 1, block);
    file.Close();
}

} // namespace skrivo
