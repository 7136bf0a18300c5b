#pragma once
// Drives the headless engine as a player and the script do: frames of virtual time, taps on
// objects by pointer or by name, keys, and the trace the game wrote.
//
//   test_support::HeadlessGame game(dir / "trace.jsonl");  // opens the trace
//   game.Frames(30);
//   ASSERT_TRUE(game.Tap("Menu_Main/btn_start"));
//   EXPECT_EQ(game.Events("scene").back()["name"], "SceneGame");
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input.h"

namespace engine {
class GameObject;
}

namespace test_support {

class HeadlessGame {
public:
    static constexpr float kFrame = 1.0f / 60.0f;

    HeadlessGame() = default;
    // Opens a trace at this path; Events reads it back.
    explicit HeadlessGame(std::filesystem::path trace);

    void Frames(int n, float dt = kFrame) const;
    // Press now, a frame, release (a click), a frame: a quick tap.
    void Tap(engine::GameObject* object) const;
    // The object by name or path ("Menu_Main/btn_start"), active ones only; false if none.
    bool Tap(std::string_view name_or_path) const;
    // A key down in the next frame and up in the one after, as the platform reports it.
    void Key(engine::Key key) const;
    void Back() const { Key(engine::Key::Escape); }

    // The trace events called ev, in order (every event for an empty ev).
    std::vector<nlohmann::json> Events(std::string_view ev = {}) const;
    const std::filesystem::path& TracePath() const { return trace_; }

private:
    std::filesystem::path trace_;
};

}  // namespace test_support
