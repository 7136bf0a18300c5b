/*
 * Keeps a table of scene builders by name and hands the chosen one to World, which tears down the
 * old scene, runs the unload hooks and then calls the builder. Nothing is built inside LoadAsync
 * itself.
 */
#include "engine/scene.h"

#include <algorithm>
#include <map>

#include "engine/log.h"
#include "engine/world.h"

namespace engine {
namespace {
std::map<std::string, SceneManager::Builder>& Builders() {
    static std::map<std::string, SceneManager::Builder> builders;
    return builders;
}
}  // namespace

void SceneManager::Register(const std::string& name, Builder builder) {
    Builders()[name] = std::move(builder);
}
bool SceneManager::Has(const std::string& name) {
    return Builders().count(name) > 0;
}

std::vector<std::string> SceneManager::Names() {
    std::vector<std::string> names;
    for (auto& [n, b] : Builders()) names.push_back(n);
    return names;
}

std::shared_ptr<SceneLoad> SceneManager::LoadAsync(const std::string& name) {
    auto load = std::make_shared<SceneLoad>();
    load->name = name;
    auto it = Builders().find(name);
    if (it == Builders().end()) {
        LogError("Scene '{}' cannot be loaded: no scene of that name is built into the game", name);
        // A failed load is also done, so code waiting on isDone must check failed too.
        load->failed = true;
        load->isDone = true;
        return load;
    }
    // The builder is copied into the request, so registering the name again does not alter a load
    // already pending.
    World::Get().RequestSceneLoad(load, it->second);
    return load;
}

namespace {
std::vector<SceneManager::UnloadHook>& UnloadHooks() {
    static std::vector<SceneManager::UnloadHook> hooks;
    return hooks;
}
}  // namespace

void SceneManager::AddUnloadHook(UnloadHook hook) {
    auto& hooks = UnloadHooks();
    if (hook && std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}

void SceneManager::RunUnloadHooks() {
    // Hooks run in the order added. A hook must not add another, as growing the vector would
    // invalidate this loop.
    for (UnloadHook hook : UnloadHooks()) hook();
}

const std::string& SceneManager::Current() {
    return World::Get().CurrentScene();
}

}  // namespace engine
