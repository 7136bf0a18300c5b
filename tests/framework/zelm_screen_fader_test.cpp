/*
 * Drives a screen fader frame by frame through a small scene holding a touch-receiving camera, a
 * panel and a texture. Play sets the starting alpha; later frames move it with game time and, at
 * the end, run ActionFinish. Touch input is a global switch on the camera, so the fixture sets it
 * to true before and after each test.
 */
#include "framework/zelm_screen_fader.h"

#include "engine/object.h"
#include "framework/framework_fixture.h"
#include "ui/camera.h"
#include "ui/texture.h"

namespace {

class FaderTest : public FrameworkTest {
protected:
    void TearDown() override {
        ui::Camera::SetTouch(true);  // global: leave it as the next test expects
        FrameworkTest::TearDown();
    }
    void SetUp() override {
        FrameworkTest::SetUp();
        ui::Camera::SetTouch(true);
        // The panel and texture are assigned before EndBuild, and one frame runs before the test
        // body, so Play starts on a fully wired fader.
        auto& world = engine::World::Get();
        world.BeginBuild();
        auto* cam_go = engine::GameObject::Create("Camera");
        auto* cam = cam_go->AddComponent<ui::Camera>();
        cam->eventReceiver = true;
        engine::GameObject* go = engine::GameObject::Create("Fader");
        fader = go->AddComponent<Zelm_ScreenFader>();
        fader->panel = engine::GameObject::Create("panel", go);
        fader->texture =
            engine::GameObject::Create("texture", fader->panel)->AddComponent<ui::Texture>();
        world.EndBuild();
        Frames(1);
    }
    Zelm_ScreenFader* fader = nullptr;
};

TEST_F(FaderTest, FadeOutClearsTheScreenAndCallsBackOnceAfterItsGameTime) {
    EXPECT_EQ(Zelm_ScreenFader::Instance(), fader);
    int finished = 0;
    fader->ActionFinish = [&] { ++finished; };
    fader->Play(Zelm_ScreenFader::KIND::FADE_OUT, 0.2f);
    EXPECT_TRUE(fader->panel->activeSelf());
    EXPECT_FALSE(ui::Camera::TouchOn());
    EXPECT_FLOAT_EQ(fader->texture->alpha, 1.0f);

    Frames(6);  // 0.1 s
    EXPECT_EQ(finished, 0);
    EXPECT_NEAR(fader->texture->alpha, 0.5f, 0.01f);
    // Thirteen frames in all are about 0.217 s, just past the 0.2 s length.
    Frames(7);  // past 0.2 s
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(fader->is_play);
    EXPECT_FALSE(fader->panel->activeSelf());
    EXPECT_FLOAT_EQ(fader->texture->alpha, 0.0f);
    EXPECT_TRUE(ui::Camera::TouchOn());
    EXPECT_EQ(fader->ActionFinish, nullptr);
    Frames(10);
    EXPECT_EQ(finished, 1);
}

TEST_F(FaderTest, FadeInLeavesTheCoverUpAndStopsWithGameTime) {
    int finished = 0;
    fader->ActionFinish = [&] { ++finished; };
    fader->Play(Zelm_ScreenFader::KIND::FADE_IN, 0.2f);
    EXPECT_FLOAT_EQ(fader->texture->alpha, 0.0f);
    // Thirty frames would be 0.5 s, more than twice the fade's length, so a fade on real time
    // would have finished here.
    engine::Time::SetTimeScale(0);  // paused game time: the fade waits
    Frames(30);
    EXPECT_EQ(finished, 0);
    engine::Time::SetTimeScale(1);
    Frames(13);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(fader->panel->activeSelf());
    EXPECT_FLOAT_EQ(fader->texture->alpha, 1.0f);
}

// With no length there is no fraction of elapsed time to show; the fade must still reach its end
// state.
TEST_F(FaderTest, ZeroLengthFadeEndsOnItsFirstFrame) {
    fader->Play(Zelm_ScreenFader::KIND::FADE_OUT, 0);
    Frames(1);
    EXPECT_FALSE(fader->is_play);
    EXPECT_FALSE(fader->panel->activeSelf());
}

}  // namespace
