// The record store over a Main.Dat of any size and content, as another program may leave it,
// with any task shape: reads never fail on what the file holds, a write to a store of the size
// the program expects keeps it whole records long, and a write to one of another size is
// refused and leaves it as it was.

#include "FuzzSupport.h"
#include "store/AppState.h"
#include "store/DataFile.h"
#include "store/RecordStore.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace skrivo;
using skrivo::fuzz::Require;

namespace {

// Reads the input from the front, one piece at a time; zeros once it is used up.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::string Bytes(std::size_t count) {
        count = std::min(count, size_ - at_);
        std::string bytes(reinterpret_cast<const char*>(data_ + at_), count);
        at_ += count;
        return bytes;
    }
    bool Done() const { return at_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

std::int64_t StoreLength(const AppState& state) {
    return OpenDataFile(state.Store.Path()).Length();
}

std::string StoreBytes(const AppState& state) {
    return OpenDataFile(state.Store.Path()).ReadAll();
}

void CheckValue(const AppState& state, const std::string& value) {
    Require(value.size() <= static_cast<std::size_t>(state.FieldLength),
            "a field reads back within its length");
    Require(value.empty() || value.back() != ' ', "a field reads back without trailing blanks");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    AppState state;
    state.Store.SetPath(fuzz::WorkingFolder() + "Main.Dat");
    state.FieldLength = 1 + in.Byte() % 24;
    state.FieldCount = 1 + in.Byte() % 6;
    state.RecordLength = std::int64_t{state.FieldLength} * state.FieldCount;
    state.Store.SetShape(state.FieldLength, state.FieldCount);
    const std::size_t stored = in.Byte() * 4u + in.Byte() % 4;
    fuzz::WriteFile(state.Store.Path(), in.Bytes(stored));
    // The program's count, as its own writes left it; a length that is not whole records is
    // what another program left.
    state.Store.TakeOverRecords(static_cast<std::int32_t>(StoreLength(state) / state.RecordLength));

    for (int step = 0; step < 16 && !in.Done(); ++step) {
        const std::uint8_t kind = in.Byte() % 6;
        const std::int32_t record = in.Byte() % (state.Store.RecordCount() + 2);
        const std::int32_t field = in.Byte() % state.FieldCount;
        const std::string text = in.Bytes(in.Byte() % 40);

        const std::string before = StoreBytes(state);
        const bool whole = static_cast<std::int64_t>(before.size()) ==
                           state.Store.RecordCount() * state.RecordLength;
        const bool writes = kind <= 2 && (kind == 2 || record < state.Store.RecordCount());
        try {
            switch (kind) {
            case 0:
                if (record < state.Store.RecordCount()) {
                    state.Store.WriteField(record, field, text);
                }
                break;
            case 1:
                if (record < state.Store.RecordCount()) {
                    state.Store.WriteFields(
                        record, field,
                        std::vector<std::string>(static_cast<std::size_t>(state.FieldCount - field),
                                                 text));
                }
                break;
            case 2:
                state.Store.AppendBlankRecord();
                break;
            case 3:
                CheckValue(state, state.Store.ReadField(record, field));
                break;
            case 4:
                for (const std::string& value :
                     state.Store.ReadFields(record, field, state.FieldCount - field)) {
                    CheckValue(state, value);
                }
                break;
            default: {
                const std::string fitted = FitToFieldLength(text, state.FieldLength);
                Require(fitted.size() == static_cast<std::size_t>(state.FieldLength),
                        "a fitted value has the field's length");
                break;
            }
            }
            Require(!writes || whole, "a store of another size was written");
        } catch (const DataFileError& error) {
            Require(writes && !whole, "only a write to a store of another size fails");
            Require(StoreBytes(state) == before, "a refused write leaves the store as it was");
        }
        if (whole) {
            Require(StoreLength(state) == state.Store.RecordCount() * state.RecordLength,
                    "the store stays whole records long");
        }
    }
    return 0;
}
