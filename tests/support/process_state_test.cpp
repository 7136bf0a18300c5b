// The shared reset leaves nothing of a test behind for the next one.
#include "support/process_state.h"

#include <gtest/gtest.h>

#include "engine/automation.h"
#include "engine/input.h"
#include "engine/object.h"
#include "engine/time.h"
#include "engine/world.h"
#include "events/event_manager.h"
#include "framework/zelm_defines.h"
#include "ui/camera.h"
#include "ui/tweening.h"

namespace {

enum class Ping { Sent };

// Subscribes on Awake and has no unsubscribe of its own, so the test can see whether the reset
// removes the listener.
struct Ear : engine::Component {
    void Awake() override { EventManager::AddListener(Ping::Sent, this, &Ear::Hear); }
    void Hear() {}
};

// Each value set before the reset differs from the one expected after it, such as a tween scale of
// 3 against 1, so a reset that skipped one of them would fail here.
TEST(ProcessStateTest, ResetLeavesNothingOfTheLastTest) {
    engine::GameObject* kept = engine::GameObject::Create("Kept");
    // Persistent on purpose: an object that outlives scene loads must still go with the world.
    engine::GameObject::DontDestroyOnLoad(kept);
    kept->AddComponent<Ear>();
    engine::Input::PressKey(engine::Key::Space);
    engine::Automation::SetAutopilot(true);
    engine::Time::SetTimeScale(0);
    ui::Camera::SetTouch(false);
    ui::Tweening::timeScale = 3;
    ZelmDefines::backspacePopup = true;

    test_support::ResetProcessState();

    EXPECT_EQ(engine::GameObject::Find("Kept", true), nullptr);
    EXPECT_FALSE(EventManager::HasEvent(Ping::Sent));
    EXPECT_FALSE(engine::Input::GetKey(engine::Key::Space));
    EXPECT_FALSE(engine::Automation::Autopilot());
    EXPECT_EQ(engine::Time::TimeScale(), 1.0f);
    EXPECT_TRUE(ui::Camera::TouchOn());
    EXPECT_EQ(ui::Tweening::timeScale, 1.0f);
    EXPECT_FALSE(ZelmDefines::backspacePopup);
}

}  // namespace
