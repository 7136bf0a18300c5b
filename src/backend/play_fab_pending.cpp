#include "backend/play_fab_pending.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "engine/application.h"
#include "engine/durable_file.h"
#include "engine/log.h"
#include "framework/zelm_defines.h"

namespace fs = std::filesystem;

namespace {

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
    if (s.loaded_from && *s.loaded_from == file) return s.scores;
    s.scores.clear();
    if (file.empty()) return s.scores;  // nowhere to keep anything
    s.loaded_from = file;
    std::string text, error;
    switch (engine::ReadFileCapped(file, kMaxFileBytes, text, error)) {
        case engine::ReadResult::Missing:
            return s.scores;
        case engine::ReadResult::Text: {
            bool ok = false;
            s.scores = Parse(text, ok);
            if (ok) return s.scores;
            break;
        }
        default:
            break;
    }
    const fs::path aside = engine::MoveAside(file, error);
    engine::LogError("{}: not a list of uploads ({}); kept it as '{}' and went on with {} of it",
                     file.string(), error.empty() ? "unreadable" : error, aside.string(),
                     s.scores.size());
    return s.scores;
}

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

std::map<std::string, int32_t> PlayFabPending::Scores() {
    return Waiting();
}

void PlayFabPending::ResetForTests() {
    Held() = State{};
}
