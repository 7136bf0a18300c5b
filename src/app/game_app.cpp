/*
 * Turns a command line into one run of the game and a process exit code. The start scene, the run
 * record and the script are checked before the data folder is touched; then preferences, seed,
 * assets and services are set up, a platform is chosen, and the loop ticks the world until the
 * window closes or a quit is requested. The driver given to the world polls events, steps the
 * script and takes the timed screenshot. Shutdown keeps a fixed order, because the engine is
 * handed a raw platform pointer and lambdas that refer to RunGame's locals.
 */
#include "app/game_app.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "app/options.h"
#include "app/script_runner.h"
#include "backend/backend_setup.h"
#include "data/comfort.h"
#include "data/user_data.h"
#include "engine/application.h"
#include "engine/automation.h"
#include "engine/durable_file.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/trace.h"
#include "engine/world.h"
#include "flight/core/refly.h"
#include "flight/core/run_check_glue.h"
#include "flight/run_tape.h"
#include "framework/effect_manager.h"
#include "framework/zelm_defines.h"
#include "framework/zelm_scene.h"
#include "platform/headless/headless_platform.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/sdl_render_device.h"
#include "scenes/scene_registry.h"
#include "services/service_config.h"

namespace dorvik {
namespace fs = std::filesystem;

namespace {

fs::path ExecutableDir() {
    std::error_code ec;
    // Linux keeps a link to the running binary here; if it cannot be read, the current folder
    // stands in for the binary's.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : exe.parent_path();
}

fs::path DefaultDataDir() {
    // A variable that is set but empty counts as unset, so the next choice is tried.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return fs::path(xdg) / "dorvik";
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".local/share/dorvik";
    return fs::current_path() / "dorvik-data";
}

fs::path FindAssets(const std::string& given) {
    // A folder given by the user is taken as it is, without looking for atlas or CSV inside.
    if (!given.empty()) return given;
    fs::path exe = ExecutableDir();
    // The first candidate holding an "atlas" or "CSV" folder wins. If none does, the path beside
    // the binary is returned although it may not exist, so callers cannot take the result as proof
    // that assets were found.
    for (fs::path p :
         {exe / "assets", exe / "../share/dorvik/assets", fs::current_path() / "assets"}) {
        std::error_code ec;
        if (fs::is_directory(p / "atlas", ec) || fs::is_directory(p / "CSV", ec))
            return p.lexically_normal();
    }
    return exe / "assets";
}

// The platform's name for the system language, from the usual locale variables.
std::string LanguageFromEnvironment() {
    // The first non-empty variable decides alone: with LC_ALL=C and LANG=ko_KR.UTF-8 the answer is
    // English, since LC_ALL overrides LANG.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v) continue;
        std::string s(v);
        if (s.rfind("ko", 0) == 0) return "Korean";
        if (s.rfind("es", 0) == 0) return "Spanish";
        if (s.rfind("fr", 0) == 0) return "French";
        if (s.rfind("de", 0) == 0) return "German";
        if (s.rfind("ja", 0) == 0) return "Japanese";
        return "English";
    }
    return "English";
}

// Editors may start a text file with a UTF-8 byte-order mark; it is no part of the text.
std::string WithoutByteOrderMark(std::string text) {
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    return text;
}

// The data layer knows nothing of the framework; it is told here how to ask and to show.
void InjectIntoData() {
    // The scene instance is looked up at each call of the gate, not now, when no scene has been
    // loaded yet.
    UserData::SetSaveGate([] { return Zelm_Scene::Instance() != nullptr; });
    UserData::SetNoticePresenter([](const std::string& key) {
        ZelmDefines::Popup(NoticePopup::TYPE::Confirm, ZelmDefines::GetLocalization(key));
    });
}

struct FrameStats {
    std::vector<float> update_ms, draw_ms;
    void Add(const engine::World::FrameCost& c) {
        update_ms.push_back(static_cast<float>(c.update_ms));
        draw_ms.push_back(static_cast<float>(c.draw_ms));
    }
    // Takes a copy because sorting would otherwise reorder the recorded frames. With 10 samples
    // the median is v[5], the upper of the two middle values, and 10 * 0.99 = 9.9 truncates to
    // index 9, the largest. No samples give zeros.
    static std::pair<double, double> MedianP99(std::vector<float> v) {
        if (v.empty()) return {0, 0};
        std::sort(v.begin(), v.end());
        size_t p99 = std::min(v.size() - 1, static_cast<size_t>(v.size() * 0.99));
        return {v[v.size() / 2], v[p99]};
    }
    void Print(int64_t frames) const {
        auto [um, u99] = MedianP99(update_ms);
        auto [dm, d99] = MedianP99(draw_ms);
        std::printf(
            "frames: %lld\nupdate_ms: median %.4f p99 %.4f\ndraw_ms: median %.4f p99 %.4f\n",
            static_cast<long long>(frames), um, u99, dm, d99);
    }
};

}  // namespace

// Returns 0 after a normal run, 1 when the platform cannot start, 2 for refused input or an
// unusable file or folder, 3 when a script action failed and 4 when a replay ended differently
// from its record.
int RunGame(int argc, char** argv, const RunHooks* hooks) {
    int exit_code = 0;
    auto parsed = ParseOptions(argc, argv, exit_code);
    if (!parsed) return exit_code;
    Options opt = *parsed;

    // Scenes are known before anything starts, so a misspelt start scene is a usage error.
    scenes::RegisterAll();
    scenes::ConnectLayers();
    if (!opt.start_scene.empty() && !engine::SceneManager::Has(opt.start_scene)) {
        std::fprintf(stderr, "--start-scene: no scene named '%s'; known: %s\n",
                     opt.start_scene.c_str(),
                     fmt::format("{}", fmt::join(engine::SceneManager::Names(), ", ")).c_str());
        return 2;
    }

    // A record to fly again is read whole before anything starts; a refused one says why.
    int replay_status = 0;
    if (!opt.replay.empty()) {
        std::string text, error;
        const auto read =
            engine::ReadFileCapped(opt.replay, flight::kMaxRecordBytes + 1, text, error);
        const auto bytes = std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        flight::DecodedRun run =
            read == engine::ReadResult::TooLarge
                ? flight::DecodedRun{{}, flight::Refusal::TooLarge, "over 64 KB"}
            : read != engine::ReadResult::Text
                ? flight::DecodedRun{{}, flight::Refusal::Damaged, error}
                : flight::DecodeRun(bytes);
        // The version is looked at only in a record that decoded, so a damaged file is reported as
        // damaged and not as an unknown version.
        if (run.ok() && !flight::IsSupportedGameVersion(run.record.game_version))
            run = {{},
                   flight::Refusal::UnknownGameVersion,
                   fmt::format("no rules for game version '{}'", run.record.game_version)};
        if (!run.ok()) {
            std::fprintf(stderr, "dorvik: --replay %s: refused (%s): %s\n", opt.replay.c_str(),
                         std::string(flight::RefusalName(run.refusal)).c_str(), run.reason.c_str());
            return 2;
        }
        // The callback writes to a local of this function by reference, so it must not be called
        // once RunGame has returned.
        RunTape::SetReplay(run.record, [&replay_status](const flight::RunOutcome& got,
                                                        bool as_claimed) {
            engine::LogInfo("Replay ended: score {}, coins {}, rescues {} ({})", got.score,
                            got.coins, got.rescues, as_claimed ? "as recorded" : "NOT as recorded");
            replay_status = as_claimed ? 0 : 4;
            engine::Application::Quit();
        });
        // A start scene given on the command line is kept; the game scene is only the default for
        // a replay.
        if (opt.start_scene.empty()) opt.start_scene = "SceneGame";
        opt.autopilot = false;  // the record flies the run
    }

    // Script first: a bad line is reported before anything starts.
    std::unique_ptr<ScriptRunner> script;
    if (!opt.script.empty()) {
        std::ifstream in(opt.script, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        auto parse = engine::ParseScript(WithoutByteOrderMark(text.str()));
        if (!parse.error.empty()) {
            std::fprintf(stderr, "dorvik: %s: %s\n", opt.script.c_str(), parse.error.c_str());
            return 2;
        }
        script = std::make_unique<ScriptRunner>(std::move(parse.actions));
    }

    fs::path data_dir = opt.data_dir.empty() ? DefaultDataDir() : fs::path(opt.data_dir);
    std::error_code ec;
    // A folder that already exists is no error here, so ec means the path cannot be used. The log,
    // preferences and run tape below all get paths based on it.
    fs::create_directories(data_dir, ec);
    if (ec) {
        std::fprintf(stderr, "dorvik: cannot use data folder %s: %s\n", data_dir.string().c_str(),
                     ec.message().c_str());
        return 2;
    }
    engine::LogToFile((data_dir / "dorvik.log").string());
    engine::Application::SetDataDir(data_dir);
    RunTape::SetFolders(data_dir, opt.record_runs);
#if DORVIK_EMBEDDED_SERVICE
    flight::RegisterServiceRunChecker();  // the embedded service flies runs as the server does
#endif
    RunTape::SetGameVersion(DORVIK_VERSION);
    // The outcome is noted before InjectIntoData sets the notice presenter, so nothing can be
    // shown to the player through it at this point.
    switch (engine::Prefs::Open(data_dir / "prefs.json").outcome) {
        case engine::Prefs::OpenOutcome::Read:
            break;
        case engine::Prefs::OpenOutcome::SetAside:
            UserData::NoteRecovery(UserData::Recovery::RecordReplaced);
            break;
        case engine::Prefs::OpenOutcome::LeftAlone:
            UserData::NoteRecovery(UserData::Recovery::FileLeftAlone);
            break;
    }
    InjectIntoData();
    comfort::Apply();

    if (!opt.trace.empty() && !engine::Trace::Open(opt.trace)) {
        std::fprintf(stderr, "dorvik: cannot write trace file %s\n", opt.trace.c_str());
        return 2;
    }

    // Without --seed the clock's tick count is used. The seed is logged either way, so a run can
    // be repeated by passing the logged number back.
    uint64_t seed =
        opt.seed
            ? *opt.seed
            : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    engine::Random::SetSeed(seed);
    engine::LogInfo("Seed {}", seed);
    engine::Resources::SetRoot(FindAssets(opt.assets));
    engine::Application::SetSystemLanguage(opt.lang.empty() ? LanguageFromEnvironment() : opt.lang);
    engine::Application::SetOffline(opt.offline);
    engine::Automation::SetAutopilot(opt.autopilot);
    services::Options() = {.game_service = !opt.no_game_service,
                           .ads = !opt.no_ads,
                           .player_name = opt.player_name,
                           .data_dir = data_dir};

    // Platform: a real window, or the virtual clock.
    std::unique_ptr<engine::Platform> platform;
    // Asked before the platform is made, because a headless run gets an off-screen renderer only
    // when a flag or the script wants a picture.
    bool wants_pictures = opt.screenshot_at || (script && script->HasScreenshots());
    if (opt.headless) {
        auto headless = std::make_unique<platform::HeadlessPlatform>();
        if (wants_pictures && !headless->EnableOffscreen(720, 1280)) return 1;
        platform = std::move(headless);
    } else {
        auto sdl = std::make_unique<platform::SdlPlatform>();
        if (!sdl->Init({})) return 1;
        // No sound device is no reason not to play: the null device keeps the game going.
        auto audio = std::make_unique<platform::SdlAudio>();
        if (audio->Init()) sdl->SetAudio(std::move(audio));
        platform = std::move(sdl);
    }
    // The engine gets a plain pointer while the unique_ptr here keeps ownership; it is cleared at
    // the end before the platform is destroyed.
    engine::Application::SetPlatform(platform.get());
    std::string backend_why;
    // Dereferenced without a check because ParseOptions has already refused a backend that does
    // not parse. The asset root and the platform must be set by now, as both are read here.
    backend::Configure({*backend::client::ParseBackendFlag(opt.backend, backend_why), data_dir,
                        engine::Resources::Root(), platform->Headless()});
    engine::World& world = engine::World::Get();
    world.SetRenderer(platform->Renderer());

    RegisterEffectTemplates();
    scenes::Launch().start_scene = opt.start_scene;
    // The first scene is loaded in every case; the scene asked for is only left in Launch() for
    // later.
    engine::SceneManager::LoadAsync(scenes::Launch().first_scene);

    bool shot_taken = false;
    bool window_open = true;
    FrameStats stats;
    if (opt.stats) {
        // Room for 65536 frames, about 18 minutes at 60 frames a second, so that growing the
        // vectors does not disturb the timings before then.
        stats.update_ms.reserve(1 << 16);
        stats.draw_ms.reserve(1 << 16);
    }
    // The lambda refers to locals of RunGame, so the world must be reset before they go out of
    // scope.
    world.SetDriver([&] {
        if (!platform->PollEvents()) window_open = false;
        double now = engine::Time::UnscaledTimeSinceStart();
        if (script) script->Step(now);
        // The small slack absorbs rounding in summed frame times: at 60 frames a second, 2.5 s is
        // 150 frames, and a sum a hair below 2.5 would otherwise take the picture one frame late.
        if (opt.screenshot_at && !shot_taken && now + 1e-9 >= *opt.screenshot_at) {
            shot_taken = true;
            if (auto* r = world.Renderer()) r->SaveScreenshot(opt.screenshot_file);
        }
    });

    double last = platform->Now();
    while (window_open && !engine::Application::QuitRequested()) {
        // Read again each frame, so a changed target rate takes effect at once; the lower bound of
        // 1 keeps the division below from dividing by zero.
        int fps = opt.fps ? *opt.fps : std::max(1, engine::Application::TargetFrameRate());
        double frame_time = 1.0 / fps;
        float dt;
        // Headless frames advance by exactly one frame time however long they took, so the
        // machine's speed does not alter the run. In a window the measured time since the previous
        // frame is used.
        if (platform->Headless()) {
            dt = static_cast<float>(frame_time);
        } else {
            double now = platform->Now();
            dt = static_cast<float>(now - last);
            last = now;
        }
        world.Tick(dt);
        if (hooks && hooks->after_frame) hooks->after_frame();
        if (opt.stats) stats.Add(world.LastFrameCost());
        // The request is seen by the loop's condition, so the current frame is still finished.
        if (opt.quit_after && engine::Time::UnscaledTimeSinceStart() + 1e-9 >= *opt.quit_after)
            engine::Application::Quit();
        platform->FinishFrame(frame_time);
    }

    // The broadcast comes first so that whatever objects store on quitting is included in the wait
    // for the backend and in the preferences saved after it.
    world.BroadcastApplicationQuit();
    // The quit's save goes to the cloud too; a bounded wait, so a dead server cannot hold us.
    backend::FinishPending(std::chrono::seconds(2));
    engine::Prefs::Save();
    if (opt.stats) stats.Print(engine::Time::FrameCount());
    if (opt.screenshot_at && !shot_taken)
        engine::LogWarning("--screenshot-at {}: the game ended before that time",
                           *opt.screenshot_at);
    // The world goes while the platform it draws with still exists, and the log file is closed
    // after the platform, so messages from the steps before can still reach it.
    engine::World::Reset();
    backend::Shutdown();
    engine::Trace::Close();
    engine::Application::SetPlatform(nullptr);
    platform.reset();
    engine::LogToFile("");
    RunTape::ClearReplay();
    // A failed script outranks a replay that went differently: if both happen the exit code is 3,
    // not 4.
    if (script && script->Failed()) return 3;
    return replay_status;
}

}  // namespace dorvik
