/*
 * Turns argv into Options, or into an exit code and a message. CLI11 fills the fields and runs the
 * per-flag checks; what it cannot express, the two-part screenshot flag, the language name and the
 * backend, is checked by hand afterwards. RunGame relies on these checks and does not repeat them.
 */
#include "app/options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>

#include "backend/client/transport.h"

namespace dorvik {

namespace {
// A span of game time: a plain number of seconds, 0 or more. NaN and infinity are refused
// (no run would ever reach them).
const CLI::Validator kSeconds(
    [](std::string& text) -> std::string {
        double value = 0;
        // A validator returns an empty string to accept and a message to refuse. The finite test
        // is needed because "nan" compares false with 0 and would pass the range test alone.
        if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value) || value < 0)
            return "expected a number of seconds (0 or more), got '" + text + "'";
        return {};
    },
    "SECONDS");

// A seed that does not fit would be taken as the largest one, so two different command lines
// would give the same run.
const CLI::Validator kSeed(
    [](std::string& text) -> std::string {
        // Only a minus sign, empty text or a run of digits that overflows is refused here:
        // 18446744073709551616 is all digits but does not fit 64 bits. Other text passes on to
        // CLI11's own conversion.
        const bool digits =
            !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
        uint64_t value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        const bool fits = ec == std::errc() && end == text.data() + text.size();
        if (text.empty() || text.rfind('-', 0) == 0 || (digits && !fits))
            return "expected a whole number from 0 to 18446744073709551615, got '" + text + "'";
        return {};
    },
    "N");
}  // namespace

std::optional<Options> ParseOptions(int argc, char** argv, int& exit_code) {
    Options o;
    CLI::App app{"Dorvik: a one-button space flyer. Tap (click, Space or Up) to fly."};
    app.set_version_flag("--version", "Dorvik " DORVIK_VERSION);
    app.add_flag("--headless", o.headless,
                 "Run without a window or audio device, on a virtual clock");
    app.add_option("--data-dir", o.data_dir,
                   "Folder for preferences, save and logs (default: XDG data folder)");
    app.add_option("--seed", o.seed,
                   "Seed for every random stream (same seed and script, same trace)")
        ->check(kSeed);
    app.add_option("--script", o.script, "Automation script: lines of 'SECONDS VERB [ARG]'")
        ->check(CLI::ExistingFile);
    app.add_option("--trace", o.trace, "Write a JSON Lines trace of game events to this file");
    app.add_option("--quit-after", o.quit_after,
                   "Quit after this many seconds (unscaled game time)")
        ->check(kSeconds);
    app.add_option("--start-scene", o.start_scene,
                   "Scene the scene loader starts (SceneLobby, SceneGame, ...)");
    app.add_option("--fps", o.fps,
                   "Frame rate of the headless clock (default: the game's target frame rate)")
        ->check(CLI::Range(1, 1000));
    app.add_option("--assets", o.assets,
                   "Folder holding the built assets (default: next to the binary)")
        ->check(CLI::ExistingDirectory);
    app.add_flag("--offline", o.offline, "Report no internet connection");
    app.add_option("--lang", o.lang,
                   "System language as the platform names it: English, Korean, Spanish, ...");
    // One flag fills two fields, so it is read as plain text and split after parsing.
    std::string shot;
    app.add_option("--screenshot-at", shot,
                   "SECONDS:FILE - write a PNG of the frame drawn at that time");
    app.add_flag("--autopilot", o.autopilot, "Fly runs with the built-in player");
    app.add_flag("--stats", o.stats,
                 "Print frame count and median / 99th-percentile frame CPU time at exit");
    app.add_flag("--no-game-service", o.no_game_service,
                 "The game service (sign-in, achievements) reports itself unavailable");
    app.add_flag("--no-ads", o.no_ads, "Every advert load fails (no banner, no videos)");
    app.add_option("--player-name", o.player_name,
                   "Name of the game-service account (default: none)");
    app.add_option("--backend", o.backend,
                   "Online backend: embedded (default, in this process), none, or "
                   "http://HOST:PORT");
    app.add_option("--replay", o.replay,
                   "Fly a run record again (the game scene, to the run's end, then quit)")
        ->check(CLI::ExistingFile);
    app.add_option("--record-runs", o.record_runs,
                   "Keep every run's record in this folder (run-0001.run, ...)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports --help and --version as exceptions too; exit() prints the text and returns
        // 0 for them. Its various error codes are folded into 2, the code for every usage error
        // here.
        exit_code = app.exit(e);
        if (exit_code != 0) exit_code = 2;
        return std::nullopt;
    }
    if (!shot.empty()) {
        // The first colon splits, so the file name may hold colons itself: "2.5:a:b.png" gives 2.5
        // and "a:b.png". Both sides must be non-empty.
        auto colon = shot.find(':');
        double at = -1;
        bool ok = colon != std::string::npos && colon > 0 && colon + 1 < shot.size();
        if (ok) {
            try {
                size_t used = 0;
                at = std::stod(shot.substr(0, colon), &used);
                // stod stops at the first character it cannot use, so the count must reach the
                // colon: in "2.5s:shot.png" it uses 3 characters but the colon is at 4, and the
                // flag is refused. Text with no number, or one out of range, throws and is caught
                // below.
                ok = used == colon && std::isfinite(at) && at >= 0;
            } catch (...) {
                ok = false;
            }
        }
        if (!ok) {
            std::fprintf(
                stderr,
                "--screenshot-at: expected SECONDS:FILE (for example 2.5:shot.png), got '%s'\n",
                shot.c_str());
            exit_code = 2;
            return std::nullopt;
        }
        o.screenshot_at = at;
        o.screenshot_file = shot.substr(colon + 1);
    }
    // Only the alphabet is checked: a locale code such as "ko_KR" is refused for its underscore,
    // while an unknown name made of letters passes.
    if (!o.lang.empty() &&
        (o.lang.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") !=
         std::string::npos)) {
        std::fprintf(
            stderr,
            "--lang: expected a language name such as English, Korean or Spanish, got '%s'\n",
            o.lang.c_str());
        exit_code = 2;
        return std::nullopt;
    }
    std::string why;
    // The parsed value is dropped, since Options keeps the text. RunGame parses it again and
    // dereferences the result, which holds only because of this check.
    if (!backend::client::ParseBackendFlag(o.backend, why)) {
        std::fprintf(stderr, "--backend: %s\n", why.c_str());
        exit_code = 2;
        return std::nullopt;
    }
    return o;
}

}  // namespace dorvik
