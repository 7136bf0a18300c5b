/*
 * Drives the busy indicator through broadcasts and reads the result from its objects and the
 * static isActive flag. The fixture starts the real manager scene and picks the indicator out of
 * it, so the tests begin with it hidden. SHOW puts up the wall and the spinner, ACTIVE leaves only
 * the wall, and HIDE or a time-out takes everything down.
 */
#include "framework/loading_ui.h"

#include "engine/object.h"
#include "framework/screens_fixture.h"

namespace {

class LoadingTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        ASSERT_NE(StartManager(), nullptr);
        engine::GameObject* go = engine::GameObject::Find("LoadingUI", true);
        ASSERT_NE(go, nullptr);
        loading = go->GetComponent<LoadingUI>();
    }
    LoadingUI* loading = nullptr;
};

TEST_F(LoadingTest, ShowActiveAndHideSetTheBlockAndTheSpinner) {
    EXPECT_FALSE(LoadingUI::isActive);
    EXPECT_FALSE(loading->panel->activeSelf());
    EventManager::Broadcast(LoadingUI::EVENT::SHOW);
    EXPECT_TRUE(LoadingUI::isActive);
    EXPECT_TRUE(loading->show->activeSelf());
    EXPECT_TRUE(loading->wall->activeSelf());
    EventManager::Broadcast(LoadingUI::EVENT::ACTIVE);
    EXPECT_TRUE(LoadingUI::isActive);
    EXPECT_FALSE(loading->show->activeSelf());
    EXPECT_TRUE(loading->wall->activeSelf());
    EventManager::Broadcast(LoadingUI::EVENT::HIDE);
    EXPECT_FALSE(LoadingUI::isActive);
    EXPECT_FALSE(loading->panel->activeSelf());
}

TEST_F(LoadingTest, ForgottenIndicatorGoesAfterItsTimeOutWithDelayHide) {
    EventManager::Broadcast(LoadingUI::EVENT::SHOW);
    Frames(9 * 60);
    EXPECT_TRUE(LoadingUI::isActive);
    EXPECT_EQ(probe->delay_hide, 0);
    EventManager::Broadcast(LoadingUI::EVENT::SHOW);  // a new request starts the clock again
    Frames(9 * 60);
    EXPECT_TRUE(LoadingUI::isActive);
    // Eleven seconds since the second SHOW at 60 frames a second; being still up 18 seconds after
    // the first proves that the clock restarted.
    Frames(2 * 60);
    EXPECT_FALSE(LoadingUI::isActive);
    EXPECT_FALSE(loading->panel->activeSelf());
    EXPECT_EQ(probe->delay_hide, 1);
    EXPECT_EQ(loading->loading_time, 0);
}

}  // namespace
