/*
 * Drives the engine from a test by ticking the world directly. Taps and keys are built from single
 * frames, so those calls return with their input already played out, and the trace is read back
 * from disk rather than from memory.
 */
#include "support/headless_game.h"

#include <fstream>

#include "engine/object.h"
#include "engine/pointer.h"
#include "engine/trace.h"
#include "engine/world.h"
#include "support/trace_reader.h"

namespace test_support {

HeadlessGame::HeadlessGame(std::filesystem::path trace) : trace_(std::move(trace)) {
    engine::Trace::Open(trace_);
}

void HeadlessGame::Frames(int n, float dt) const {
    for (int i = 0; i < n; ++i) engine::World::Get().Tick(dt);
}

void HeadlessGame::Tap(engine::GameObject* object) const {
    engine::Pointer::Press(object);
    Frames(1);
    engine::Pointer::Release(object);
    Frames(1);
}

bool HeadlessGame::Tap(std::string_view name_or_path) const {
    engine::GameObject* object = engine::GameObject::Find(name_or_path);
    // Returns before a frame runs, so a failed tap does not advance the game.
    if (!object) return false;
    Tap(object);
    return true;
}

void HeadlessGame::Key(engine::Key key) const {
    engine::World& world = engine::World::Get();
    world.SetDriver([key] { engine::Input::PressKey(key); });
    Frames(1);
    world.SetDriver([key] { engine::Input::ReleaseKey(key); });
    Frames(1);
    // Drops the release driver, which would otherwise stay set for later frames.
    world.SetDriver(nullptr);
}

std::vector<nlohmann::json> HeadlessGame::Events(std::string_view ev) const {
    return ReadTrace(trace_, ev);
}

std::vector<nlohmann::json> ReadTrace(const std::filesystem::path& trace, std::string_view ev) {
    std::vector<nlohmann::json> out;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded()) continue;
        // An event without the key reads as an empty string and so matches no named filter.
        if (ev.empty() || j.value("ev", "") == ev) out.push_back(std::move(j));
    }
    return out;
}

}  // namespace test_support
