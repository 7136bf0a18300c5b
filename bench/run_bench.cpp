// A headless autopilot run of the game scene: 120 s of game time at 60 frames a second, no
// drawing. Reports how many times faster than real time it ran (median of several runs) and
// the peak memory of the process.
//
//   run_bench [--assets DIR] [--runs N] [--seconds S] [--seed N] [--floors 0]
//
// --floors 0 flies the runs alone, for a profile of the game's own frame.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "data/user_data.h"
#include "engine/automation.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/physics.h"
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

// Wall time, and the CPU time of this thread: on a busy machine the process is also stopped
// for others, which the wall time counts and the CPU time does not.
struct Span {
    double wall = 0, cpu = 0;
};
double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
class Stopwatch {
public:
    Span Elapsed() const {
        return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count(),
                ThreadCpuSeconds() - cpu_};
    }

private:
    std::chrono::steady_clock::time_point wall_ = std::chrono::steady_clock::now();
    double cpu_ = ThreadCpuSeconds();
};

struct Options {
    std::filesystem::path assets;
    int runs = 5;
    double seconds = 120;
    uint64_t seed = 1;
    bool floors = true;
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
        else if (a == "--floors")
            o.floors = v != "0";
        else
            std::fprintf(stderr, "run_bench: unknown option %s (ignored)\n", a.c_str());
    }
    return o;
}

struct Result {
    Span time;
    int walls = 0;
    int score = 0;
    long long steady_allocs = 0;  // over the second half of the run
    double steady_allocs_per_frame = 0;
};

// The game scene on a fresh data folder, flown by the autopilot from its first frame.
void StartCourse(const Options& o, const std::filesystem::path& data) {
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
}

Result OneRun(const Options& o, const std::filesystem::path& data) {
    StartCourse(o, data);
    constexpr float kDt = 1.0f / 60.0f;
    const int frames = static_cast<int>(o.seconds / kDt);
    const Stopwatch watch;
    long long allocs_at_half = 0;
    for (int i = 0; i < frames; ++i) {
        if (i == frames / 2) allocs_at_half = g_allocations.load();
        engine::World::Get().Tick(kDt);
    }
    const Span time = watch.Elapsed();
    const long long steady_allocs = g_allocations.load() - allocs_at_half;

    Result r;
    r.time = time;
    if (GameManager* gm = GameManager::Instance(); gm && gm->field_manater)
        r.walls = gm->field_manater->wave_count;
    r.score = GameConfig::score;
    r.steady_allocs = steady_allocs;
    r.steady_allocs_per_frame = static_cast<double>(steady_allocs) / (frames - frames / 2);
    engine::World::Reset();
    engine::Prefs::Close();
    return r;
}

// The anchors the run is measured against, in the same process and the same round:
// - the engine floor: the course scene as it stands a few seconds into a run, with every
//   component switched off but its colliders and the flyer's body, ticked for as many frames
//   as a run (what is left is the engine's own frame: its lists, contacts, hooks);
// - the physics floor: those colliders and the body alone, in a world with nothing else.
struct Floors {
    Span engine;
    Span physics;
    size_t colliders = 0;
};

void CollectComponents(const engine::GameObject& o, std::vector<engine::Component*>& out) {
    for (auto& c : o.components()) out.push_back(c.get());
    for (auto& ch : o.children()) CollectComponents(*ch, out);
}

Floors MeasureFloors(const Options& o, const std::filesystem::path& data, int frames) {
    StartCourse(o, data);
    constexpr float kDt = 1.0f / 60.0f;
    for (int i = 0; i < 180; ++i) engine::World::Get().Tick(kDt);  // walls and coins are out

    struct Box {
        engine::Rect bounds;
        uint32_t layers, mask;
        bool body;
    };
    std::vector<Box> boxes;
    std::vector<engine::Component*> all;
    CollectComponents(engine::World::Get().SceneRoot(), all);
    CollectComponents(engine::World::Get().PersistentRoot(), all);
    for (engine::Component* c : all) {
        if (auto* col = dynamic_cast<engine::Collider2D*>(c)) {
            if (col->Enabled() && col->gameObject()->activeInHierarchy())
                boxes.push_back(
                    {col->WorldBounds(), col->layers, col->mask,
                     col->gameObject()->GetComponent<engine::TriggerBody>() != nullptr});
            continue;
        }
        if (dynamic_cast<engine::TriggerBody*>(c)) continue;
        engine::World::Get().StopCoroutines(c, "", true);
        c->SetEnabled(false);
    }
    engine::World::Get().Tick(kDt);  // the switch-offs settle

    Floors f;
    f.colliders = boxes.size();
    const Stopwatch engine_watch;
    for (int i = 0; i < frames; ++i) engine::World::Get().Tick(kDt);
    f.engine = engine_watch.Elapsed();
    engine::World::Reset();
    engine::Prefs::Close();

    engine::World::Reset();
    for (const Box& b : boxes) {
        auto* obj = engine::GameObject::Create("box");
        obj->SetPosition({b.bounds.x + b.bounds.w / 2, b.bounds.y + b.bounds.h / 2, 0});
        auto* col = obj->AddComponent<engine::Collider2D>();
        col->size = {b.bounds.w, b.bounds.h};
        col->layers = b.layers;
        col->mask = b.mask;
        if (b.body) obj->AddComponent<engine::TriggerBody>();
    }
    engine::World::Get().Tick(kDt);
    const Stopwatch physics_watch;
    for (int i = 0; i < frames; ++i) engine::World::Get().Tick(kDt);
    f.physics = physics_watch.Elapsed();
    engine::World::Reset();
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = Parse(argc, argv);
    engine::LogSetQuiet(true);
    engine::Resources::SetRoot(o.assets);
    const auto data =
        std::filesystem::temp_directory_path() / ("dorvik_run_bench_" + std::to_string(::getpid()));

    // Each round flies the run, then the two floors over as many frames, so every ratio
    // compares figures taken side by side; the medians are of those ratios.
    const int frames = static_cast<int>(o.seconds * 60.0);
    std::vector<double> ratios, engine_ratios, physics_ratios, engine_cpu_ratios,
        physics_cpu_ratios;
    Result last;
    const auto of = [](double floor, double run) { return floor / std::max(run, 1e-9); };
    for (int i = 0; i < o.runs; ++i) {
        last = OneRun(o, data);
        const double ratio = o.seconds / std::max(last.time.wall, 1e-9);
        const Floors f = o.floors ? MeasureFloors(o, data, frames) : Floors{};
        ratios.push_back(ratio);
        engine_ratios.push_back(of(f.engine.wall, last.time.wall));
        physics_ratios.push_back(of(f.physics.wall, last.time.wall));
        engine_cpu_ratios.push_back(of(f.engine.cpu, last.time.cpu));
        physics_cpu_ratios.push_back(of(f.physics.cpu, last.time.cpu));
        std::printf(
            "run %d: %.1f s of game time in %.3f s: %.0fx real time (%d walls, score %d, %lld "
            "allocations in the second half, %.4f a frame); engine floor %.3f s, physics floor "
            "%.3f s (%zu colliders): the run at %.3fx the engine floor, %.3fx the physics floor "
            "(CPU time: %.3fx, %.3fx)\n",
            i + 1, o.seconds, last.time.wall, ratio, last.walls, last.score, last.steady_allocs,
            last.steady_allocs_per_frame, f.engine.wall, f.physics.wall, f.colliders,
            engine_ratios.back(), physics_ratios.back(), engine_cpu_ratios.back(),
            physics_cpu_ratios.back());
    }
    std::filesystem::remove_all(data);
    auto median_of = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double median = median_of(ratios);
    const double engine_median = median_of(engine_ratios);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peak_mb =
        static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
    std::printf("median: %.0fx real time over %d runs; peak memory %.1f MB\n", median, o.runs,
                peak_mb);
    std::printf(
        "median speed against the anchors: %.3fx the engine floor, %.3fx the physics floor\n",
        engine_median, median_of(physics_ratios));
    std::printf(
        "the same on CPU time (steadier on a busy machine): %.3fx the engine floor, %.3fx the "
        "physics floor\n",
        median_of(engine_cpu_ratios), median_of(physics_cpu_ratios));
    std::printf("target: >= 0.35x the engine floor, >= 4000x real time, <= 64 MB: %s\n",
                engine_median >= 0.35 && median >= 4000 && peak_mb <= 64 ? "met" : "NOT met");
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
