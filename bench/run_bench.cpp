// A headless autopilot run of the game scene: 120 s of game time at 60 frames a second, no
// drawing. Reports how many times faster than real time it ran (median of several runs) and
// the peak memory of the process.
//
//   run_bench [--assets DIR] [--runs N] [--seconds S] [--seed N]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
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
#include "flight/field_manager.h"
#include "flight/game_config.h"
#include "flight/game_manager.h"
#include "framework/zelm_scene.h"
#include "scenes/scene_builders.h"

namespace {

// Heap allocations, counted so the steady state of a run can be shown to allocate nothing.
std::atomic<long long> g_allocations{0};

struct Options {
    std::filesystem::path assets;
    int runs = 5;
    double seconds = 120;
    uint64_t seed = 1;
};

Options Parse(int argc, char** argv) {
    Options o;
    o.assets = std::filesystem::absolute(argv[0]).parent_path().parent_path() / "assets";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--assets")
            o.assets = v;
        else if (a == "--runs")
            o.runs = std::max(1, std::atoi(v.c_str()));
        else if (a == "--seconds")
            o.seconds = std::max(1.0, std::atof(v.c_str()));
        else if (a == "--seed")
            o.seed = std::strtoull(v.c_str(), nullptr, 10);
        else
            std::fprintf(stderr, "run_bench: unknown option %s (ignored)\n", a.c_str());
    }
    return o;
}

struct Result {
    double wall_seconds = 0;
    int walls = 0;
    int score = 0;
    long long steady_allocs = 0;  // over the second half of the run
    double steady_allocs_per_frame = 0;
};

Result OneRun(const Options& o, const std::filesystem::path& data) {
    engine::World::Reset();
    engine::Time::Reset();
    engine::Random::SetSeed(o.seed);
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
    engine::Prefs::Open(data / "prefs.json");
    UserData::ResetForTests();
    GameConfig::Init();
    engine::Automation::SetAutopilot(true);

    engine::SceneManager::Register("SceneGame", scenes::BuildGame);
    auto* loader = engine::GameObject::Create("Manager")->AddComponent<Zelm_Scene>();
    loader->startScene = Zelm_Scene::SceneName::SceneGame;

    constexpr float kDt = 1.0f / 60.0f;
    const int frames = static_cast<int>(o.seconds / kDt);
    const auto t0 = std::chrono::steady_clock::now();
    long long allocs_at_half = 0;
    for (int i = 0; i < frames; ++i) {
        if (i == frames / 2) allocs_at_half = g_allocations.load();
        engine::World::Get().Tick(kDt);
    }
    const auto t1 = std::chrono::steady_clock::now();
    const long long steady_allocs = g_allocations.load() - allocs_at_half;

    Result r;
    r.wall_seconds = std::chrono::duration<double>(t1 - t0).count();
    if (GameManager* gm = GameManager::Instance(); gm && gm->field_manater)
        r.walls = gm->field_manater->wave_count;
    r.score = GameConfig::score;
    r.steady_allocs = steady_allocs;
    r.steady_allocs_per_frame = static_cast<double>(steady_allocs) / (frames - frames / 2);
    engine::World::Reset();
    engine::Prefs::Close();
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = Parse(argc, argv);
    engine::LogSetQuiet(true);
    engine::Resources::SetRoot(o.assets);
    const auto data =
        std::filesystem::temp_directory_path() / ("dorvik_run_bench_" + std::to_string(::getpid()));

    std::vector<double> ratios;
    Result last;
    for (int i = 0; i < o.runs; ++i) {
        last = OneRun(o, data);
        const double ratio = o.seconds / std::max(last.wall_seconds, 1e-9);
        ratios.push_back(ratio);
        std::printf(
            "run %d: %.1f s of game time in %.3f s: %.0fx real time (%d walls, score %d, %lld "
            "allocations in the second half, %.4f a frame)\n",
            i + 1, o.seconds, last.wall_seconds, ratio, last.walls, last.score, last.steady_allocs,
            last.steady_allocs_per_frame);
    }
    std::filesystem::remove_all(data);
    std::sort(ratios.begin(), ratios.end());
    const double median = ratios[ratios.size() / 2];
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peak_mb =
        static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
    std::printf("median: %.0fx real time over %d runs; peak memory %.1f MB\n", median, o.runs,
                peak_mb);
    std::printf("target: >= 4000x real time, <= 64 MB: %s\n",
                median >= 4000 && peak_mb <= 64 ? "met" : "NOT met");
    // A pool still growing to its high-water mark shows here too; a longer run tells them apart.
    std::printf("allocations in the second half of the last run: %lld (target 0)\n",
                last.steady_allocs);
    return 0;
}

// Counting allocations means replacing the global operators on top of malloc and free; GCC
// then sees a "mismatch" through inlining that is the very pairing the standard allows.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
