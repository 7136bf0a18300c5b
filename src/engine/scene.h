#pragma once
// Named scenes built by registered builder functions. A load completes on a later
// frame ("in the background"), replaces every object but the persistent ones, and only
// then runs the new objects' creation callbacks.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct SceneLoad {
    std::string name;
    bool isDone = false;
    bool failed = false;  // no builder of that name
};

class SceneManager {
public:
    using Builder = std::function<void()>;
    static void Register(const std::string& name, Builder builder);
    static bool Has(const std::string& name);
    static std::vector<std::string> Names();
    // Starts a load; finishes at the start of a later frame. Unknown names fail clearly
    // (logged, isDone and failed set) and change nothing.
    static std::shared_ptr<SceneLoad> LoadAsync(const std::string& name);
    static const std::string& Current();

    // Run once a scene's objects are gone, before the next scene is built: for process-wide
    // registries to drop what the old scene left behind. Added once, kept for the process.
    using UnloadHook = void (*)();
    static void AddUnloadHook(UnloadHook hook);
    static void RunUnloadHooks();  // engine use
};

}  // namespace engine
