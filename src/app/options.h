#pragma once
// The command line. Tests and tools depend on these flags; keep them stable.
#include <cstdint>
#include <optional>
#include <string>

namespace dorvik {

struct Options {
    bool headless = false;
    std::string data_dir;  // empty: the XDG data folder
    std::optional<uint64_t> seed;
    std::string script;
    std::string trace;
    std::optional<double> quit_after;  // unscaled seconds
    std::string start_scene;
    std::optional<int> fps;
    std::string assets;
    bool offline = false;
    std::string lang;
    std::optional<double> screenshot_at;
    std::string screenshot_file;
    bool autopilot = false;
    bool stats = false;
    bool no_game_service = false;
    bool no_ads = false;
    std::optional<std::string> player_name;
    std::string backend = "embedded";  // embedded, none or http://HOST:PORT
    std::string replay;                // a run record to fly again instead of the player
    std::string record_runs;           // a folder that keeps every run's record
};

// Parses argv. Returns nullopt after printing help (exit 0) or an error naming the flag
// (exit code 2 in exit_code).
std::optional<Options> ParseOptions(int argc, char** argv, int& exit_code);

}  // namespace dorvik
