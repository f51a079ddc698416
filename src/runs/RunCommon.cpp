#include "runs/RunCommon.h"

#include "runs/KeyString.h"
#include "runs/RunsLog.h"

namespace skrivo {

namespace {

constexpr std::string_view StartKeys = "{TAB}+{TAB}";

std::string Tabs(std::int64_t count) {
    return "{TAB " + std::to_string(count) + "}";
}

} // namespace

std::optional<CursorMoves> BuildCursorMoves(const std::vector<std::int32_t>& columns) {
    if (columns.empty() || columns.front() < 1) {
        return std::nullopt;
    }
    CursorMoves moves;
    for (std::size_t k = 0; k + 1 < columns.size(); ++k) {
        if (columns[k + 1] <= columns[k]) {
            return std::nullopt;
        }
        moves.FieldMoves.push_back(Tabs(std::int64_t{columns[k + 1]} - columns[k]));
    }
    const std::int64_t back = std::int64_t{columns.back()} - columns.front();
    // A row of one column needs no Shift+Tab at all.
    moves.NextRowMove = back == 0 ? "{DOWN}" : "{DOWN}+" + Tabs(back);
    return moves;
}

std::optional<RunKeys> ReadRunKeys(std::string_view atCell, const CursorMoves& moves) {
    RunKeys keys;
    auto read = [](std::string_view text, std::vector<platform::KeyStroke>& strokes) {
        std::optional<std::vector<platform::KeyStroke>> parsed = ParseKeyString(text);
        if (parsed) {
            strokes = std::move(*parsed);
        }
        return parsed.has_value();
    };
    keys.FieldMoves.resize(moves.FieldMoves.size());
    bool valid = read(StartKeys, keys.Start) && read(atCell, keys.AtCell) &&
                 read(moves.NextRowMove, keys.NextRowMove);
    for (std::size_t k = 0; valid && k < moves.FieldMoves.size(); ++k) {
        valid = read(moves.FieldMoves[k], keys.FieldMoves[k]);
    }
    if (!valid) {
        return std::nullopt;
    }
    return keys;
}

bool ColumnsWithinReach(const std::vector<std::int32_t>& columns) {
    return columns.empty() ||
           std::int64_t{columns.back()} - std::int64_t{columns.front()} <= MaxKeyRepeat;
}

std::string RunStopText(std::string_view opening, const RunStop& stop,
                        std::string_view keptByDefault) {
    qCDebug(runsLog) << std::string(opening).c_str() << "stopped at record" << stop.record + 1
                     << "field" << stop.field + 1 << ":" << stop.reason.c_str();
    return std::string(opening) + " stopped at record " + std::to_string(stop.record + 1) +
           ", field " + std::to_string(stop.field + 1) + ".\n\n" + stop.reason + "\n\n" +
           (stop.kept.empty() ? std::string(keptByDefault) : stop.kept);
}

std::string MissingTaskText(const std::string& path) {
    return "The file - " + path + " is Missing";
}

} // namespace skrivo
