// The services as the player meets them in the lobby: the real manager scene with the
// desktop's providers (house adverts, local game service) under the real lobby.
#include <gtest/gtest.h>

#include "data/server_data.h"
#include "engine/application.h"
#include "lobby/lobby_fixture.h"
#include "platform/headless/headless_platform.h"
#include "services/achievements_popup.h"
#include "services/house_ad_cards.h"
#include "services/service_config.h"
#include "services/zelm_admob.h"
#include "services/zelm_common.h"
#include "services/zelm_platform.h"

namespace {

class ServicesScreensTest : public LobbyTest {
protected:
    void SetUp() override {
        LobbyTest::SetUp();
        ServerData::ResetForTests();
        services::Options() = {};
    }
    void TearDown() override {
        services::Options() = {};
        ServerData::ResetForTests();
        LobbyTest::TearDown();
    }
    template <typename T>
    static T* Card(const std::string& name) {
        return Find(name)->GetComponent<T>();
    }
    void Seconds(float s) { Frames(static_cast<int>(s * 60)); }
    int64_t Coins() const { return UserData::Instance()->coin; }
};

TEST_F(ServicesScreensTest, ReviewYesOpensTheStorePage) {
    StoreRecord([](UserData& r) { r.best_score = 20; });
    StartLobby();
    Seconds(0.6f);
    ASSERT_TRUE(NoticePopup::IsActive());
    Tap(NoticePopup::Instance()->buttonYes);
    ASSERT_FALSE(Events("url").empty());
    // The desktop's own store page, not the phone store's.
    EXPECT_EQ(Events("url").back()["address"], "appstream://games.dorvik.Dorvik");
}

TEST_F(ServicesScreensTest, ALinkTheDesktopCannotOpenIsToldAndItsAddressCopied) {
    struct NoOpener : platform::HeadlessPlatform {
        bool OpenURL(const std::string&) override { return false; }
    } no_opener;
    StoreRecord([](UserData& r) { r.best_score = 20; });
    StartLobby();
    engine::Application::SetPlatform(&no_opener);
    Seconds(0.6f);
    ASSERT_TRUE(NoticePopup::IsActive());
    Tap(NoticePopup::Instance()->buttonYes);
    Frames(3);
    const std::string address = "appstream://games.dorvik.Dorvik";
    EXPECT_EQ(engine::Application::Clipboard(), address);
    ASSERT_TRUE(NoticePopup::IsActive());
    const std::string shown = NoticePopup::Instance()->msg;
    EXPECT_NE(shown.find(address), std::string::npos) << shown;
    EXPECT_EQ(shown.find("{0}"), std::string::npos) << shown;
    engine::Application::SetPlatform(platform_.get());
}

TEST_F(ServicesScreensTest, FreeCoinsVideoSkippedPaysNothingWatchedPaysAndCoolsDown) {
    LobbyServices::IsCpiActive = [] { return true; };
    StartLobby();
    OpenCollection();
    ASSERT_TRUE(collection->btn_cpi->activeInHierarchy());
    auto* card = Card<HouseVideoCard>("HouseVideo");

    Tap(collection->btn_cpi);
    ASSERT_TRUE(card->showing());
    Seconds(5);
    Back();  // skipped: no reward, and the collection stays
    EXPECT_FALSE(card->showing());
    EXPECT_EQ(Coins(), 0);
    EXPECT_EQ(lobby->currentMenu, LobbyManager::MENU_LIST::Menu_Character);
    EXPECT_EQ(Events("ad").back()["result"], "loaded");  // the next one is on its way
    Frames(2);

    Tap(collection->btn_cpi);
    ASSERT_TRUE(card->showing());
    engine::GameObject* finish = Find("HouseVideo/panel/btn_video_finish");
    Seconds(14.5f);
    EXPECT_FALSE(finish->activeInHierarchy());  // no reward before the end
    Seconds(1);
    ASSERT_TRUE(finish->activeInHierarchy());
    Tap(finish);
    EXPECT_FALSE(card->showing());
    EXPECT_EQ(Coins(), 30);  // the COIN_V1 row of the shop table
    EXPECT_NEAR(UserData::Instance()->video_time, LobbyConfig::shop_video_time, 0.1f);
    EXPECT_FALSE(collection->btn_cpi->activeInHierarchy());  // the cool-down
    EXPECT_EQ(Events("save").back()["point"], "OnReward");
}

TEST_F(ServicesScreensTest, InterstitialCloseButtonComesAfterThreeSeconds) {
    StartLobby();
    auto* admob = Zelm_Admob::Instance();
    ASSERT_TRUE(admob->is_interstitial_ready);  // requested when the lobby came up
    auto* card = Card<HouseInterstitialCard>("HouseInterstitial");
    UserData::Instance()->interstitial_time = 120;
    UserData::Instance()->ShowInterstitial(120);
    ASSERT_TRUE(card->showing());
    Seconds(2.5f);
    EXPECT_FALSE(card->btn_close->activeInHierarchy());
    Back();  // too early: the advert stays
    EXPECT_TRUE(card->showing());
    Seconds(0.6f);
    ASSERT_TRUE(card->btn_close->activeInHierarchy());
    Tap(card->btn_close);
    EXPECT_FALSE(card->showing());
    EXPECT_TRUE(admob->is_interstitial_ready);  // the next one loaded at once
    EXPECT_FALSE(NoticePopup::IsActive());      // the back key never reached the lobby
}

TEST_F(ServicesScreensTest, AchievementsScreenListsAllAndTheBackKeyClosesIt) {
    StartLobby();
    Zelm_Platform* platform = Zelm_Platform::Instance();
    ASSERT_TRUE(platform->is_login);  // the local account signs in on its own
    platform->SuccessAchievements(Zelm_Platform::ACHIEVEMENT_KIND::achievement_meet_the_universe);
    Tap(main_menu->btn_achievement);
    auto* popup = AchievementsPopup::Instance();
    ASSERT_TRUE(popup->showing());
    EXPECT_EQ(popup->lb_progress->text(), "1 of 15 unlocked");
    EXPECT_EQ(popup->rows[0].title->text(), "Meet the Universe");
    EXPECT_EQ(popup->rows[0].date->text().rfind("Unlocked ", 0), 0u);
    EXPECT_EQ(popup->rows[1].title->text(), "10 Points");
    EXPECT_EQ(popup->rows[1].date->text(), "Locked");
    Back();
    EXPECT_FALSE(popup->showing());
    Frames(2);
    EXPECT_FALSE(NoticePopup::IsActive());  // no quit question from the same key
}

TEST_F(ServicesScreensTest, WithoutAdsOrGameServiceNothingShowsAndNothingWaits) {
    services::Options() = {.game_service = false, .ads = false, .player_name = {}};
    LobbyServices::IsCpiActive = [] { return true; };
    StartLobby();
    Frames(2);
    EXPECT_EQ(ZelmDefines::banner_height, 0);  // no banner and no empty strip for one
    EXPECT_FALSE(Zelm_Platform::Instance()->is_login);
    Tap(main_menu->btn_achievement);
    EXPECT_FALSE(AchievementsPopup::Instance()->showing());

    OpenCollection();
    Tap(collection->btn_cpi);
    EXPECT_FALSE(Card<HouseVideoCard>("HouseVideo")->showing());
    EXPECT_EQ(NoticeText(), "Please try again later.");
    EXPECT_EQ(Coins(), 0);
}

}  // namespace
