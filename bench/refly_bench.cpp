// Re-flying run records, as the backend does before a verified score counts. Flies N autopilot
// runs of the game scene (10 s to 10 min of flight, each then let go to fall), keeps their
// records, and re-flies each record several times in the flight core, on one thread's CPU
// clock. Reports the records' sizes, re-flies per CPU-second, the median and 99th percentile
// of one re-fly, and the longest run's re-fly beside its flight in the game scene (the anchor,
// measured in the same process).
//
//   refly_bench [--assets DIR] [--runs N] [--repeat R] [--keep DIR] [--records DIR]
//               [--outcomes FILE]
// --keep writes the records made; --records flies the records of a folder instead of making
// new ones; --outcomes writes each record's re-flown end, one line each, so two builds can be
// compared (a Release build and a sanitizer build must agree line for line).
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/user_data.h"
#include "engine/automation.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/world.h"
#include "flight/core/refly.h"
#include "flight/game_config.h"
#include "flight/run_tape.h"
#include "framework/zelm_scene.h"
#include "scenes/scene_builders.h"

namespace fs = std::filesystem;

namespace {

struct Options {
    fs::path assets;
    int runs = 100;
    int repeat = 5;
    fs::path keep, records, outcomes;
};

Options Parse(int argc, char** argv) {
    Options o;
    o.assets = fs::absolute(argv[0]).parent_path().parent_path() / "assets";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--assets")
            o.assets = v;
        else if (a == "--runs")
            o.runs = std::max(2, std::atoi(v.c_str()));
        else if (a == "--repeat")
            o.repeat = std::max(1, std::atoi(v.c_str()));
        else if (a == "--keep")
            o.keep = v;
        else if (a == "--records")
            o.records = v;
        else if (a == "--outcomes")
            o.outcomes = v;
        else
            std::fprintf(stderr, "refly_bench: unknown option %s (ignored)\n", a.c_str());
    }
    return o;
}

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Made {
    std::vector<uint8_t> bytes;
    double game_cpu = 0;  // the game scene's flight of it
};

// One autopilot run of the game scene that lets go after `seconds` and falls.
Made FlyOne(uint64_t seed, double seconds, const fs::path& data) {
    engine::World::Reset();
    engine::Time::Reset();
    engine::Random::SetSeed(seed);
    fs::remove_all(data);
    fs::create_directories(data);
    engine::Prefs::Open(data / "prefs.json");
    UserData::ResetForTests();
    GameConfig::Init();
    engine::Automation::SetAutopilot(true);
    engine::SceneManager::Register("SceneGame", scenes::BuildGame);
    engine::GameObject::Create("Manager")->AddComponent<Zelm_Scene>()->startScene =
        Zelm_Scene::SceneName::SceneGame;
    constexpr float kDt = 1.0f / 60;
    Made m;
    const double t0 = ThreadCpuSeconds();
    const int fly = static_cast<int>(seconds * 60);
    for (int i = 0; i < fly + 60 * 60; ++i) {
        if (i == fly) engine::Automation::SetAutopilot(false);
        engine::World::Get().Tick(kDt);
        if (RunTape* tape = RunTape::Instance(); tape && !tape->Record().empty()) {
            m.bytes = tape->Record();
            break;
        }
    }
    m.game_cpu = ThreadCpuSeconds() - t0;
    engine::World::Reset();
    engine::Prefs::Close();
    return m;
}

std::vector<uint8_t> ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <typename T>
T Pct(std::vector<T> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1,
                      static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = Parse(argc, argv);
    engine::LogSetQuiet(true);
    engine::Resources::SetRoot(o.assets);
    const fs::path data =
        fs::temp_directory_path() / ("dorvik_refly_bench_" + std::to_string(::getpid()));

    std::vector<Made> made;
    if (!o.records.empty()) {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(o.records))
            if (e.path().extension() == ".run") files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) made.push_back({ReadAll(f), 0});
    } else {
        for (int i = 0; i < o.runs; ++i) {
            const double seconds = 10 + 590.0 * i / (o.runs - 1);
            made.push_back(FlyOne(1000 + static_cast<uint64_t>(i), seconds, data));
            if (made.back().bytes.empty()) {
                std::fprintf(stderr, "refly_bench: run %d did not end\n", i);
                return 1;
            }
            if (!o.keep.empty()) {
                fs::create_directories(o.keep);
                std::ofstream(o.keep / fmt::format("run-{:04}.run", i + 1), std::ios::binary)
                    .write(reinterpret_cast<const char*>(made.back().bytes.data()),
                           static_cast<std::streamsize>(made.back().bytes.size()));
            }
        }
        fs::remove_all(data);
    }
    if (made.empty()) {
        std::fprintf(stderr, "refly_bench: no records\n");
        return 1;
    }

    std::vector<size_t> sizes;
    std::vector<double> each_ms;
    double total_cpu = 0;
    size_t longest = 0;
    std::vector<double> longest_ms;
    std::FILE* out = o.outcomes.empty() ? nullptr : std::fopen(o.outcomes.string().c_str(), "w");
    int refused = 0;
    for (size_t i = 0; i < made.size(); ++i) {
        const auto& bytes = made[i].bytes;
        sizes.push_back(bytes.size());
        const auto decoded = flight::DecodeRun(bytes);
        if (decoded.ok() && decoded.record.claim.end_step >
                                flight::DecodeRun(made[longest].bytes).record.claim.end_step)
            longest = i;
        flight::ReFlyResult r;
        for (int k = 0; k < o.repeat; ++k) {
            const double t0 = ThreadCpuSeconds();
            r = flight::Verify(bytes);
            const double dt = ThreadCpuSeconds() - t0;
            total_cpu += dt;
            each_ms.push_back(dt * 1e3);
        }
        refused += !r.ok();
        if (out)
            std::fprintf(out, "%zu %s %d %d %d %lld %08x\n", i + 1,
                         std::string(flight::RefusalName(r.refusal)).c_str(), r.outcome.score,
                         r.outcome.coins, r.outcome.rescues,
                         static_cast<long long>(r.outcome.end_step), r.outcome.end_check);
    }
    if (out) std::fclose(out);
    for (int k = 0; k < std::max(o.repeat, 20); ++k) {
        const double t0 = ThreadCpuSeconds();
        (void)flight::Verify(made[longest].bytes);
        longest_ms.push_back((ThreadCpuSeconds() - t0) * 1e3);
    }
    const auto lr = flight::DecodeRun(made[longest].bytes).record;
    const double minutes = static_cast<double>(lr.claim.end_step) * lr.fixed_step / 60;

    std::printf("records: %zu, refused: %d\n", made.size(), refused);
    std::printf("record bytes: min %zu, median %zu, p90 %zu, max %zu\n", Pct(sizes, 0),
                Pct(sizes, 0.5), Pct(sizes, 0.9), Pct(sizes, 1));
    std::printf("re-flies per CPU-second: %.0f (of %zu re-flies)\n",
                static_cast<double>(each_ms.size()) / total_cpu, each_ms.size());
    std::printf("one re-fly: median %.3f ms, p99 %.3f ms\n", Pct(each_ms, 0.5), Pct(each_ms, 0.99));
    std::printf("longest run: %.1f min of flight, %zu bytes; re-fly median %.3f ms, p99 %.3f ms\n",
                minutes, made[longest].bytes.size(), Pct(longest_ms, 0.5), Pct(longest_ms, 0.99));
    if (made[longest].game_cpu > 0)
        std::printf("anchor: the game scene flew it in %.1f ms; the re-fly takes %.4f of that\n",
                    made[longest].game_cpu * 1e3,
                    Pct(longest_ms, 0.5) / (made[longest].game_cpu * 1e3));
    return refused == 0 ? 0 : 1;
}
