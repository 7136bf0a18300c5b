#pragma once
// Start-up: command line, data and asset folders, platform, scenes, the main loop.
#include <functional>

namespace dorvik {

// Optional observers for tools that measure the game from inside (benchmarks).
struct RunHooks {
    std::function<void()> after_frame;  // after every frame of the main loop
};

int RunGame(int argc, char** argv, const RunHooks* hooks = nullptr);

}  // namespace dorvik
