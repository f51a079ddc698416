// The record store over a Main.Dat of any size and content, as another program may leave it,
// with any task shape: reads never fail on what the file holds, a write to a store of the size
// the program expects keeps it whole records long, and a write to one of another size is
// refused and leaves it as it was.

#include "FuzzSupport.h"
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

std::int64_t StoreLength(const RecordStore& store) {
    return OpenDataFile(store.Path()).Length();
}

std::string StoreBytes(const RecordStore& store) {
    return OpenDataFile(store.Path()).ReadAll();
}

void CheckValue(const RecordStore& store, const std::string& value) {
    Require(value.size() <= static_cast<std::size_t>(store.FieldLength()),
            "a field reads back within its length");
    Require(value.empty() || value.back() != ' ', "a field reads back without trailing blanks");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    RecordStore store(fuzz::WorkingFolder() + "Main.Dat");
    const std::int32_t fieldLength = 1 + in.Byte() % 24;
    const std::int32_t fieldCount = 1 + in.Byte() % 6;
    store.SetShape(fieldLength, fieldCount);
    const std::size_t stored = in.Byte() * 4u + in.Byte() % 4;
    fuzz::WriteFile(store.Path(), in.Bytes(stored));
    // The program's count, as its own writes left it; a length that is not whole records is
    // what another program left.
    store.TakeOverRecords(static_cast<std::int32_t>(StoreLength(store) / store.RecordLength()));

    for (int step = 0; step < 16 && !in.Done(); ++step) {
        const std::uint8_t kind = in.Byte() % 6;
        const std::int32_t record = in.Byte() % (store.RecordCount() + 2);
        const std::int32_t field = in.Byte() % store.FieldCount();
        const std::string text = in.Bytes(in.Byte() % 40);

        const std::string before = StoreBytes(store);
        const bool whole =
            static_cast<std::int64_t>(before.size()) == store.RecordCount() * store.RecordLength();
        const bool writes = kind <= 2 && (kind == 2 || record < store.RecordCount());
        try {
            switch (kind) {
            case 0:
                if (record < store.RecordCount()) {
                    store.WriteField(record, field, text);
                }
                break;
            case 1:
                if (record < store.RecordCount()) {
                    store.WriteFields(
                        record, field,
                        std::vector<std::string>(
                            static_cast<std::size_t>(store.FieldCount() - field), text));
                }
                break;
            case 2:
                store.AppendBlankRecord();
                break;
            case 3:
                CheckValue(store, store.ReadField(record, field));
                break;
            case 4:
                for (const std::string& value :
                     store.ReadFields(record, field, store.FieldCount() - field)) {
                    CheckValue(store, value);
                }
                break;
            default: {
                const std::string fitted = FitToFieldLength(text, store.FieldLength());
                Require(fitted.size() == static_cast<std::size_t>(store.FieldLength()),
                        "a fitted value has the field's length");
                break;
            }
            }
            Require(!writes || whole, "a store of another size was written");
        } catch (const DataFileError& error) {
            Require(writes && !whole &&
                        error.ErrorKind() == DataFileError::Kind::SizeChangedByAnotherProgram,
                    "only a write to a store of another size fails");
            Require(StoreBytes(store) == before, "a refused write leaves the store as it was");
        }
        if (whole) {
            Require(StoreLength(store) == store.RecordCount() * store.RecordLength(),
                    "the store stays whole records long");
        }
    }
    return 0;
}
