/*
 * Keeps uploads on disk until they are confirmed, in two independent stores. Scores are one small
 * JSON file mirrored by a map in memory: Keep and Confirmed change the map and rewrite the file,
 * and the file is read at first use. Runs are one numbered file each, listed afresh from the
 * folder on every call, so the folder itself is their state. Files that can't be understood are
 * moved aside and logged, not deleted. With no data folder set, neither store writes anything.
 */
#include "backend/play_fab_pending.h"

#include <fmt/format.h>

#include <cctype>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/application.h"
#include "engine/durable_file.h"
#include "engine/log.h"
#include "framework/zelm_defines.h"

namespace fs = std::filesystem;

namespace {

// For this statistic a lower value never replaces a higher one; Keep and Confirmed both depend on
// it.
const std::string kKeepHighest = ZelmDefines::StatisticName(ZelmDefines::LEADER_BOARD::TopScore);
constexpr uint64_t kMaxFileBytes = 64 * 1024;  // a handful of numbers; more is no file of ours

struct State {
    std::optional<fs::path> loaded_from;  // the data folder the list was read for
    std::map<std::string, int32_t> scores;
};

State& Held() {
    static State state;
    return state;
}

fs::path FilePath() {
    const fs::path& dir = engine::Application::DataDir();
    return dir.empty() ? fs::path() : dir / PlayFabPending::kFileName;
}

// ok turns false on the first bad entry, but the good ones are still returned: with "a": 5 and
// "b": "x" the caller gets a = 5 and ok false. An object without "scores" is a valid empty list.
std::map<std::string, int32_t> Parse(const std::string& text, bool& ok) {
    std::map<std::string, int32_t> out;
    const auto j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    ok = j.is_object();
    if (!ok) return out;
    const auto it = j.find("scores");
    if (it == j.end()) return out;
    if (!it->is_object()) {
        ok = false;
        return out;
    }
    for (const auto& [name, value] : it->items()) {
        if (name.empty() || !value.is_number_integer()) {
            ok = false;
            continue;
        }
        const int64_t v = value.get<int64_t>();
        // Checked while still 64 bits wide: 3000000000 is refused here, where the cast below would
        // change its value.
        if (v < INT32_MIN || v > INT32_MAX) {
            ok = false;
            continue;
        }
        out[name] = static_cast<int32_t>(v);
    }
    return out;
}

// The list for the data folder in use, read from its file the first time.
std::map<std::string, int32_t>& Waiting() {
    State& s = Held();
    const fs::path file = FilePath();
    // Comparing paths, not just a flag, makes a change of data folder load that folder's list.
    if (s.loaded_from && *s.loaded_from == file) return s.scores;
    s.scores.clear();
    if (file.empty()) return s.scores;  // nowhere to keep anything
    // Set before reading, so a missing or damaged file is tried once and not at every call.
    s.loaded_from = file;
    std::string text, error;
    switch (engine::ReadFileCapped(file, kMaxFileBytes, text, error)) {
        case engine::ReadResult::Missing:
            return s.scores;
        case engine::ReadResult::Text: {
            bool ok = false;
            // What could be read stays in the map even when ok is false; the next Write puts it
            // into a new file.
            s.scores = Parse(text, ok);
            if (ok) return s.scores;
            break;
        }
        default:
            break;
    }
    // Reached for a damaged, oversized or unreadable file. Moving it away keeps its content from
    // being overwritten by the next Write.
    const fs::path aside = engine::MoveAside(file, error);
    engine::LogError("{}: not a list of uploads ({}); kept it as '{}' and went on with {} of it",
                     file.string(), error.empty() ? "unreadable" : error, aside.string(),
                     s.scores.size());
    return s.scores;
}

// Writes the whole map each time, for example {"scores":{"a":5}}. A failure leaves the map as it
// is, so the next change tries again with everything.
void Write() {
    const fs::path file = FilePath();
    if (file.empty()) return;
    nlohmann::ordered_json scores = nlohmann::ordered_json::object();
    for (const auto& [name, value] : Held().scores) scores[name] = value;
    std::string error;
    if (!engine::WriteFileDurably(file, nlohmann::ordered_json{{"scores", scores}}.dump(), error))
        engine::LogError(
            "{}: the uploads waiting could not be written ({}); they are kept while "
            "the game runs",
            file.string(), error);
}

}  // namespace

void PlayFabPending::Keep(const std::string& statistic, int32_t value) {
    if (statistic.empty() || FilePath().empty()) return;
    auto& scores = Waiting();
    auto it = scores.find(statistic);
    // Skips the disk write when nothing would change. For the keep-highest statistic 400 does not
    // replace a waiting 500, but 600 does; for others the latest value wins, lower or not.
    if (it != scores.end() &&
        (it->second == value || (statistic == kKeepHighest && it->second > value)))
        return;
    scores[statistic] = value;
    Write();
}

void PlayFabPending::Confirmed(const std::string& statistic, int32_t value) {
    auto& scores = Waiting();
    auto it = scores.find(statistic);
    if (it == scores.end()) return;
    // A newer value asked for while this one travelled still waits.
    const bool covered = statistic == kKeepHighest ? value >= it->second : value == it->second;
    if (!covered) return;
    scores.erase(it);
    Write();
}

// Returns a copy, so a caller can loop over it while Confirmed removes entries.
std::map<std::string, int32_t> PlayFabPending::Scores() {
    return Waiting();
}

void PlayFabPending::ResetForTests() {
    // Forgets the folder too, so the next use reads the file again; the file itself stays.
    Held() = State{};
}

// ---- Runs waiting to be checked ------------------------------------------------------------

namespace {

// Base64 turns each 3 bytes, or a rest of them, into 4 characters: 65536 bytes make 21846 groups,
// so 87384 characters.
constexpr size_t kMaxRecordBase64 = (64 * 1024 + 2) / 3 * 4;  // a record has at most 64 KB
// The extra 256 bytes leave room for the JSON around the record and for the day.
constexpr uint64_t kMaxRunFileBytes = kMaxRecordBase64 + 256;
constexpr size_t kRunNameDigits = 8;

fs::path RunFolder() {
    const fs::path& dir = engine::Application::DataDir();
    return dir.empty() ? fs::path() : dir / PendingRuns::kFolder;
}

// "00000012.json" -> 12; nothing for any other name (files moved aside, temporaries).
std::optional<uint64_t> RunNumber(const std::string& name) {
    if (name.size() != kRunNameDigits + 5 || name.compare(kRunNameDigits, 5, ".json") != 0)
        return std::nullopt;
    uint64_t n = 0;
    for (size_t i = 0; i < kRunNameDigits; ++i) {
        if (name[i] < '0' || name[i] > '9') return std::nullopt;
        n = n * 10 + static_cast<uint64_t>(name[i] - '0');
    }
    return n;
}

// Tests length and alphabet only; nothing is decoded. The cast matters because isalnum is
// undefined for negative char values.
bool IsBase64(const std::string& text) {
    if (text.empty() || text.size() > kMaxRecordBase64 || text.size() % 4 != 0) return false;
    for (const char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/' && c != '=')
            return false;
    return true;
}

// Checks the shape, four digits, two and two with dashes between, not the calendar: 0000-99-99
// passes.
bool IsDay(const std::string& day) {
    if (day.size() != 10) return false;
    for (size_t i = 0; i < day.size(); ++i)
        if ((i == 4 || i == 7) ? day[i] != '-' : !std::isdigit(static_cast<unsigned char>(day[i])))
            return false;
    return true;
}

// The waiting files by number, oldest first.
std::map<uint64_t, fs::path> RunFiles(const fs::path& folder) {
    std::map<uint64_t, fs::path> out;
    std::error_code ec;
    // The error-code forms don't throw on a file system error, so a folder that doesn't exist
    // simply gives an empty map.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (auto n = RunNumber(it->path().filename().string())) out[*n] = it->path();
    return out;
}

std::optional<PendingRuns::Run> ReadRun(const fs::path& file, std::string& error) {
    std::string text;
    if (engine::ReadFileCapped(file, kMaxRunFileBytes, text, error) != engine::ReadResult::Text)
        return std::nullopt;
    const auto j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    PendingRuns::Run run{file.filename().string(), {}, {}};
    if (j.is_object() && j.contains("Record") && j["Record"].is_string())
        run.record = j["Record"].get<std::string>();
    // The day is optional, but one that is present and malformed spoils the whole run: clearing
    // the record makes the test below refuse it. A Day that isn't a string leaves run.day empty
    // and fails the same way.
    if (j.is_object() && j.contains("Day")) {
        if (j["Day"].is_string()) run.day = j["Day"].get<std::string>();
        if (!IsDay(run.day)) run.record.clear();
    }
    if (IsBase64(run.record)) return run;
    error = "not a run waiting to be sent";
    return std::nullopt;
}

}  // namespace

// The run comes back in every case so the caller can still send it. An empty name in it means it
// was not stored, and Answered ignores such a name. A malformed day is dropped and the record
// kept.
PendingRuns::Run PendingRuns::Keep(const std::string& record_base64, const std::string& day) {
    Run run{"", record_base64, IsDay(day) ? day : std::string()};
    const fs::path folder = RunFolder();
    if (folder.empty()) return run;
    std::error_code ec;
    fs::create_directories(folder, ec);
    auto files = RunFiles(folder);
    // Room for the new one: the oldest go first.
    while (files.size() >= kMaxRuns) {
        const fs::path oldest = files.begin()->second;
        // Taken off the map whether or not the removal works, so the loop ends even if a file
        // can't be deleted.
        files.erase(files.begin());
        fs::remove(oldest, ec);
        engine::LogWarning("{}: more than {} runs waiting to be sent; dropped the oldest",
                           oldest.string(), kMaxRuns);
    }
    // One above the highest, without filling gaps, so number order stays age order: with 3, 4 and
    // 7 waiting the next is 00000008.json.
    const uint64_t number = files.empty() ? 1 : files.rbegin()->first + 1;
    const std::string name = fmt::format("{:0{}}.json", number, kRunNameDigits);
    nlohmann::ordered_json doc{{"Record", run.record}};
    // Left out when empty, because ReadRun refuses a file whose Day is present but not a day.
    if (!run.day.empty()) doc["Day"] = run.day;
    std::string error;
    if (!engine::WriteFileDurably(folder / name, doc.dump(), error)) {
        engine::LogError("{}: the run could not be kept to be sent later ({})",
                         (folder / name).string(), error);
        return run;
    }
    run.name = name;
    return run;
}

std::vector<PendingRuns::Run> PendingRuns::Waiting() {
    std::vector<Run> out;
    const fs::path folder = RunFolder();
    if (folder.empty()) return out;
    // The files were listed before the loop starts, so moving one aside doesn't disturb the walk.
    // One bad file costs only itself; the rest are still returned, oldest first.
    for (const auto& [number, file] : RunFiles(folder)) {
        std::string error;
        if (auto run = ReadRun(file, error)) {
            out.push_back(std::move(*run));
            continue;
        }
        std::string move_error;
        const fs::path aside = engine::MoveAside(file, move_error);
        engine::LogError("{}: {}; kept it as '{}' and left it out", file.string(), error,
                         aside.empty() ? move_error : aside.string());
    }
    return out;
}

void PendingRuns::Answered(const std::string& name) {
    const fs::path folder = RunFolder();
    // Only a name of the numbered form gets through, which keeps the removal to run files in this
    // folder. A file already gone is no error.
    if (name.empty() || folder.empty() || !RunNumber(name)) return;
    std::error_code ec;
    fs::remove(folder / name, ec);
}
