// The lobby controller: start-up, the popup and menu stack, the back key, the quit question
// and the reward.
#include "lobby/coin_ui.h"
#include "lobby_fixture.h"

using M = LobbyManager::MENU_LIST;
using P = LobbyManager::POPUP_LIST;
using E = LobbyManager::EVENT;

TEST_F(LobbyTest, FreshStartLoadsARecordShowsTheMainMenuAndTheStartButtonAfterFiveSeconds) {
    StartLobby();
    // A fresh start writes exactly one save, made while loading.
    ASSERT_EQ(Events("save").size(), 1u);
    EXPECT_EQ(Events("save")[0]["point"], "Load");
    EXPECT_EQ(lobby->currentMenu, M::Menu_Main);
    EXPECT_FALSE(ZelmDefines::backspaceMenu);
    EXPECT_TRUE(main_menu->isActive());
    EXPECT_FALSE(collection->isActive());
    EXPECT_EQ(main_menu->lb_character_count->text(),
              "1/" + std::to_string(CSVData::CharacterList.size()));
    EXPECT_EQ(main_menu->char_body->Motion(), CharBody::MOTION::FLY);

    // StartLobby has already run at least 15 frames, so this stands a little over four seconds in,
    // with the button still hidden. The next 62 frames take it past five.
    Frames(4 * 60);
    EXPECT_FALSE(main_menu->btn_start->activeSelf());
    Frames(62);
    EXPECT_TRUE(main_menu->btn_start->activeSelf());
    // The backdrop camera drifts right at 30 units a second.
    EXPECT_GT(lobby->camera_game->gameObject()->localPosition().x, 140);
}

TEST_F(LobbyTest, PopupStackHidesOthersKeepsThemListedAndClosesThemOneBackPressAtATime) {
    StartLobby();
    PopupBase* option = AddPopup(P::Popup_Option);
    PopupBase* privacy = AddPopup(P::Popup_Privacy);
    PopupBase* coupon = AddPopup(P::Popup_Coupon);
    // Overlap belongs to the popup being opened: with it set, the popup beneath stays visible.
    coupon->isOverlap = true;

    EventManager::Broadcast(E::POPUP_OPEN, P::Popup_Option);
    EventManager::Broadcast(E::POPUP_OPEN, P::Popup_Option);  // twice: listed once
    EXPECT_EQ(lobby->OpenPopupList.size(), 1u);
    EXPECT_TRUE(ZelmDefines::backspacePopup);

    EventManager::Broadcast(E::POPUP_OPEN, P::Popup_Privacy);
    EXPECT_FALSE(option->isActive());  // hidden, still listed
    EXPECT_TRUE(Listed(option));
    EventManager::Broadcast(E::POPUP_OPEN, P::Popup_Coupon);  // overlaps: nothing hidden
    EXPECT_TRUE(privacy->isActive());
    EXPECT_EQ(lobby->OpenPopupList.size(), 3u);

    // Back presses close in reverse order of opening: coupon, privacy, option. The backspacePopup
    // flag must hold until the list is empty, because it marks that the key belongs to popups.
    Back();
    EXPECT_FALSE(coupon->isActive());
    Back();
    EXPECT_FALSE(privacy->isActive());
    EXPECT_TRUE(ZelmDefines::backspacePopup);
    Back();
    EXPECT_TRUE(lobby->OpenPopupList.empty());
    EXPECT_FALSE(ZelmDefines::backspacePopup);
    // One button sound for each of the three back presses.
    EXPECT_EQ(Sfx("Button"), 3);
    // Closing the last popup with the back key does not also ask to quit in that frame.
    EXPECT_EQ(probe->ask_quit, 0);
    EXPECT_FALSE(NoticePopup::IsActive());
}

TEST_F(LobbyTest, PopupsCloseThroughTheirOwnRequestUnlessLockedAndUnknownPopupsAreIgnored) {
    StartLobby();
    PopupBase* option = AddPopup(P::Popup_Option);
    // Popups are looked up by object name, so renaming one makes its request unanswerable. Neither
    // the list nor the back-key flag may change then.
    lobby->GetPopup(P::Popup_CPI)->gameObject()->SetName("renamed");  // no longer found
    EventManager::Broadcast(E::POPUP_OPEN, P::Popup_CPI);
    EXPECT_TRUE(lobby->OpenPopupList.empty());
    EXPECT_FALSE(ZelmDefines::backspacePopup);

    EventManager::Broadcast(E::POPUP_OPEN, P::Popup_Option);
    // A lock makes ClosePopup do nothing: the popup stays both visible and listed until the lock
    // is lifted.
    option->isLock = true;
    option->ClosePopup();
    EXPECT_TRUE(option->isActive());
    EXPECT_TRUE(Listed(option));
    option->isLock = false;
    option->ClosePopup();  // the popup's own close button
    EXPECT_FALSE(option->isActive());
    EXPECT_TRUE(lobby->OpenPopupList.empty());
    EXPECT_FALSE(ZelmDefines::backspacePopup);
}

TEST_F(LobbyTest, MenusSwitchOneAtATimeAndTheBackKeyReturnsToTheMainMenu) {
    StartLobby();
    EventManager::Broadcast(E::MENU_OPEN, M::Menu_Character);
    EXPECT_EQ(lobby->currentMenu, M::Menu_Character);
    EXPECT_TRUE(collection->isActive());
    EXPECT_FALSE(main_menu->isActive());
    EXPECT_TRUE(ZelmDefines::backspaceMenu);
    EventManager::Broadcast(E::MENU_BACK);  // the menu opened last: the one shown
    EXPECT_EQ(lobby->currentMenu, M::Menu_Character);
    lobby->GetMenu(M::Menu_Ranking)->gameObject()->SetName("renamed");  // no longer found
    EventManager::Broadcast(E::MENU_OPEN, M::Menu_Ranking);
    // A menu that cannot be found leaves the current one in place, so the player is never left
    // without a menu.
    EXPECT_EQ(lobby->currentMenu, M::Menu_Character);

    Back();
    EXPECT_EQ(lobby->currentMenu, M::Menu_Main);
    EXPECT_FALSE(ZelmDefines::backspaceMenu);
    EXPECT_EQ(probe->ask_quit, 0);
    // Startup, the collection and the return each log one event. The MENU_BACK request and the
    // unknown ranking menu add none.
    EXPECT_EQ(Events("menu_open").size(), 3u);  // main, collection, main
}

TEST_F(LobbyTest, BackKeyOnTheMainMenuAsksWhetherToQuitAndNoKeepsTheGameRunning) {
    StartLobby();
    Back();
    EXPECT_EQ(probe->ask_quit, 1);
    ASSERT_TRUE(NoticePopup::IsActive());
    EXPECT_EQ(NoticeText(), ZelmDefines::GetLocalization(ZelmDefines::CSV::Base_Quit));
    // Gives the question box a couple of frames before the key is pressed again.
    Frames(2);
    Back();  // the back key answers No on a yes/no box
    Frames(2);
    EXPECT_EQ(probe->cancel_quit, 1);
    EXPECT_FALSE(engine::Application::QuitRequested());
    EXPECT_EQ(lobby->currentMenu, M::Menu_Main);

    // With a popup open the back key closes it instead.
    AddPopup(P::Popup_Option);
    EventManager::Broadcast(E::POPUP_OPEN, P::Popup_Option);
    Back();
    // Still 1 from the first press, so the key went to the popup and no second question was
    // raised.
    EXPECT_EQ(probe->ask_quit, 1);
}

TEST_F(LobbyTest, QuittingFromTheLobbyStoresTheQuitTimeAndSaves) {
    StartLobby();
    // Called directly, as the engine would on exit, so the test itself does not have to end the
    // application.
    lobby->OnApplicationQuit();
    EXPECT_GT(UserData::Instance()->quit_time, 0);
    EXPECT_EQ(Events("save").back()["point"], "ClientSave");
}

TEST_F(LobbyTest, RewardAddsCoinsRefreshesCoinLabelsShowsTheMessageAndSaves) {
    StartLobby();
    auto* coin_label = Find("Menu_Main/coin")->GetComponent<CoinUI>()->lb_coin;
    EXPECT_EQ(coin_label->text(), "0");
    // Zero is a valid reward: it adds nothing but still logs, plays its sound and saves, which is
    // why two Reward sounds are expected below.
    for (int amount : {1200, 0}) {
        const int64_t before = UserData::Instance()->coin;
        lobby->OnReward(amount);
        EXPECT_EQ(UserData::Instance()->coin, before + amount);
        EXPECT_EQ(Events("reward").back()["amount"], amount);
        EXPECT_EQ(Events("save").back()["point"], "OnReward");
        if (amount) {  // the message's number reads as the coin pill's: "1,200"
            EXPECT_NE(NoticeText().find("1,200"), std::string::npos) << NoticeText();
        }
    }
    // The label changes without reopening the menu, and the zero reward leaves it at the same
    // figure.
    EXPECT_EQ(coin_label->text(), "1,200");
    EXPECT_EQ(Sfx("Reward"), 2);
}

TEST_F(LobbyTest, PlayTimeCountsEveryFrameAndTheVideoCoolDownKeepsFalling) {
    StartLobby();
    UserData& r = *UserData::Instance();
    // Half a second of cool-down against 60 frames, or one second, ends near -0.5. The value is
    // not held at zero, and below zero the video counts as available.
    r.video_time = 0.5f;
    const double play = r.play_time;
    Frames(60);
    // The tolerance of 0.02 s is slightly more than one frame, about 0.0167 s.
    EXPECT_NEAR(r.play_time - play, 1.0, 0.02);
    EXPECT_LT(r.video_time, -0.4f);
    EXPECT_TRUE(LobbyConfig::IsAvailVideo());
}
