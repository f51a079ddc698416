// A CSV file of any bytes imported into a store of any shape, as a user may pick any file: the
// reader either refuses it, placing the fault, or gives rows that it reads back the same once
// written; rows that pass the checks become records holding exactly their values, and exporting
// and importing those records again gives the store byte for byte.

#include "FuzzSupport.h"
#include "store/DataFile.h"
#include "store/RecordsCsv.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

using namespace skrivo;
using skrivo::fuzz::Require;

namespace {

std::string WithoutTrailingBlanks(const std::string& text) {
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::int32_t fieldLength = 1 + data[0] % 40;
    const std::int32_t fieldCount = 1 + data[1] % 6;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

    const auto read = ReadCsvRows(text);
    if (const auto* error = std::get_if<CsvError>(&read)) {
        Require(error->line >= 1 && error->row >= 1 && error->column >= 1,
                "a refusal names a line, a row and a column");
        Require(error->row <= error->line, "a row never starts after its line");
        return 0;
    }
    const std::vector<CsvRow>& rows = std::get<std::vector<CsvRow>>(read);
    const auto again = ParseCsv(FormatCsv(rows));
    Require(std::holds_alternative<std::vector<CsvRow>>(again) &&
                std::get<std::vector<CsvRow>>(again) == rows,
            "rows written as CSV read back the same");
    if (rows.empty() || CheckRecordRows(rows, 0, fieldLength, fieldCount)) {
        return 0;
    }

    RecordStore store(fuzz::WorkingFolder() + "Main.Dat");
    store.SetShape(fieldLength, fieldCount);
    store.Reset({});
    ReplaceRecords(store, rows, 0, {});
    Require(store.RecordCount() == static_cast<std::int32_t>(rows.size()), "one record per row");
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::int32_t f = 0; f < fieldCount; ++f) {
            const std::string expected = static_cast<std::size_t>(f) < rows[r].size()
                                             ? WithoutTrailingBlanks(rows[r][f])
                                             : std::string();
            Require(store.ReadField(static_cast<std::int32_t>(r), f) == expected,
                    "a record holds its row's values");
        }
    }

    const std::string before = OpenDataFile(store.Path()).ReadAll();
    const auto exported = RecordsToCsv(store, {});
    Require(std::holds_alternative<std::string>(exported), "imported records can be exported");
    const auto reread = ReadCsvRows(std::get<std::string>(exported));
    Require(std::holds_alternative<std::vector<CsvRow>>(reread), "an export reads back");
    const std::vector<CsvRow>& back = std::get<std::vector<CsvRow>>(reread);
    Require(back.front() == CsvHeader({}, fieldCount), "an export starts with its header");
    Require(!CheckRecordRows(back, 1, fieldLength, fieldCount), "an export fits its store");
    ReplaceRecords(store, back, 1, {});
    Require(OpenDataFile(store.Path()).ReadAll() == before, "export and import keep the store");
    return 0;
}
