// Start-up time: from entering the game's main function to the first lobby frame drawn,
// headless and (when a display is there) windowed, each in a fresh process; also the peak
// memory of that process. Prints medians of several runs, each beside its anchor measured in
// the same round: windowed, a bare SDL2 program that opens a window of the same size and
// presents one frame (forked the same way, so both start with the same libraries loaded);
// headless, the whole process of `dorvik --headless` to its first frame against the whole
// process of `dorvik --version`, both exec'd.
//   startup_bench [runs] [assets dir]   (run under xvfb-run for the windowed figures)
#include <SDL.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "engine/application.h"
#include "engine/scene.h"

namespace {

struct Sample {
    double first_frame_ms = -1;  // the splash
    double ms = -1;
    double peak_mb = 0;
};

std::string g_assets;

Sample Measure(bool headless, const std::filesystem::path& data_dir) {
    int fd[2];
    if (pipe(fd) != 0) return {};
    std::fflush(stdout);
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        if (FILE* quiet = std::freopen("/dev/null", "w", stderr); !quiet) std::_Exit(4);
        std::vector<std::string> args = {
            "dorvik", "--data-dir", data_dir.string(), "--quit-after", "20",
            "--seed", "1",          "--assets",        g_assets};
        if (headless) args.push_back("--headless");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        bool sent = false;
        double first = -1;
        dorvik::RunHooks hooks;
        hooks.after_frame = [&] {
            double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count();
            if (first < 0) first = ms;
            if (sent || engine::SceneManager::Current() != "SceneLobby") return;
            sent = true;
            double both[2] = {first, ms};
            if (write(fd[1], both, sizeof both) != sizeof both) std::_Exit(3);
            engine::Application::Quit();
        };
        int rc = dorvik::RunGame(static_cast<int>(args.size()), argv.data(), &hooks);
        std::_Exit(rc);
    }
    close(fd[1]);
    Sample s;
    double both[2] = {-1, -1};
    if (read(fd[0], both, sizeof both) == sizeof both) {
        s.first_frame_ms = both[0];
        s.ms = both[1];
    }
    close(fd[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    s.peak_mb = usage.ru_maxrss / 1024.0;
    return s;
}

// The bare SDL2 anchor: milliseconds from the fork to one presented frame.
double BareSdlFrame() {
    int fd[2];
    if (pipe(fd) != 0) return -1;
    std::fflush(stdout);
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) std::_Exit(4);
        SDL_Window* w = SDL_CreateWindow("anchor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                         450, 800, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        SDL_Renderer* r = w ? SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED) : nullptr;
        if (!r && w) r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
        if (!r) std::_Exit(5);
        SDL_SetRenderDrawColor(r, 5, 5, 15, 255);
        SDL_RenderClear(r);
        SDL_RenderPresent(r);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                        .count();
        if (write(fd[1], &ms, sizeof ms) != sizeof ms) std::_Exit(3);
        std::_Exit(0);
    }
    close(fd[1]);
    double ms = -1;
    if (read(fd[0], &ms, sizeof ms) != sizeof ms) ms = -1;
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return ms;
}

// Milliseconds of a whole exec'd process of the game with these arguments, or -1.
double WholeProcess(const std::string& game, std::vector<std::string> args) {
    args.insert(args.begin(), game);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, game.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Report(const char* mode, bool headless, int runs) {
    auto dir =
        std::filesystem::temp_directory_path() / ("dorvik_startup_" + std::to_string(getpid()));
    std::vector<double> cold_ms, warm_ms, mb, splash_ms, anchor_ratio;
    for (int i = 0; i < runs; ++i) {
        std::filesystem::remove_all(dir);  // a first start: no save yet
        Sample first = Measure(headless, dir);
        Sample again = Measure(headless, dir);  // a later start: the save is there
        if (first.ms < 0 || again.ms < 0) {
            std::printf("%s: the lobby did not come up\n", mode);
            return;
        }
        cold_ms.push_back(first.ms);
        splash_ms.push_back(again.first_frame_ms);
        warm_ms.push_back(again.ms);
        mb.push_back(std::max(first.peak_mb, again.peak_mb));
        if (!headless) {
            const double bare = BareSdlFrame();
            if (bare > 0) anchor_ratio.push_back(again.first_frame_ms / bare);
        }
    }
    std::filesystem::remove_all(dir);
    std::printf(
        "%-9s first frame %7.1f ms   lobby: first start %7.1f ms, later start %7.1f ms   peak "
        "%5.1f MB"
        "   (medians of %d)\n",
        mode, Median(splash_ms), Median(cold_ms), Median(warm_ms), Median(mb), runs);
    if (!headless)
        std::printf(
            "windowed first frame: %.3fx a bare SDL2 program's first frame (median of the "
            "rounds' ratios; target <= 1.08)\n",
            Median(anchor_ratio));
}

// Headless: the whole process to its first frame, against the whole process of --version.
void ReportHeadlessProcess(const std::string& game, int runs) {
    auto dir =
        std::filesystem::temp_directory_path() / ("dorvik_startup_p_" + std::to_string(getpid()));
    std::vector<double> ratio;
    for (int i = 0; i < runs; ++i) {
        const double version = WholeProcess(game, {"--version"});
        const double start =
            WholeProcess(game, {"--headless", "--quit-after", "0.001", "--seed", "1", "--data-dir",
                                dir.string(), "--assets", g_assets});
        if (version > 0 && start > 0) ratio.push_back(start / version);
    }
    std::filesystem::remove_all(dir);
    if (ratio.empty()) {
        std::printf("headless process: could not run %s\n", game.c_str());
        return;
    }
    std::printf(
        "headless process to its first frame: %.3fx `dorvik --version` (median of %zu "
        "rounds; target <= 1.05)\n",
        Median(ratio), ratio.size());
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    // The built assets sit beside the bench folder in the build tree.
    g_assets = (std::filesystem::absolute(argv[0]).parent_path().parent_path() / "assets").string();
    if (argc > 2) g_assets = argv[2];
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    Report("headless", true, runs);
    const auto game = std::filesystem::absolute(argv[0]).parent_path().parent_path() / "dorvik";
    ReportHeadlessProcess(game.string(), runs);
    if (std::getenv("DISPLAY"))
        Report("windowed", false, runs);
    else
        std::printf("windowed: no display (run under xvfb-run for this figure)\n");
    return 0;
}
