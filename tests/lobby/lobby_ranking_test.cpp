// The ranking screen and the privacy consent in front of it, against the service core.
#include "framework/defines.h"
#include "lobby/lobby_menu_ranking.h"
#include "lobby/popup_option.h"
#include "lobby/popup_privacy.h"
#include "lobby/rank_item.h"
#include "lobby/ranking_best_score.h"
#include "lobby_online_fixture.h"
#include "ui/camera.h"
#include "ui/list_view.h"

namespace {
using M = LobbyManager::MENU_LIST;
using P = LobbyManager::POPUP_LIST;
}  // namespace

TEST(RankItemText, RankNameAndScoreForms) {
    struct Case {
        int rank;
        std::string id, name;
        int score;
        std::string rank_text, name_text, score_text;
    } cases[] = {
        {1, "0A1B2C3D4E5F6071", "", 0, "1.", "Player_0A1B2", "0"},
        {-1, "ABC", "", 0, "?.", "Player_ABC", "0"},
        {100, "0A1B2C3D4E5F6071", "Star Rider", 1234567, "100.", "Star Rider", "1,234,567"},
        {7, "", "", 999, "7.", "Player_", "999"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RankItem::RankText(c.rank), c.rank_text);
        EXPECT_EQ(RankItem::NameText(c.id, c.name), c.name_text);
    }
    EXPECT_EQ(Defines::ReplacePrice(1234567), "1,234,567");
}

class RankingTest : public LobbyOnlineTest {
protected:
    void TapRanking() {
        Tap(main_menu->btn_ranking);
        Frames(2);
    }
    RankingBestScore* Board() {
        return Find("Menu_Ranking")->GetComponent<LobbyMenu_Ranking>()->ranking;
    }
    RankItem* Own() { return Board()->myRankUI; }
};

TEST_F(RankingTest, PrivacyFirstThenTheRankingAndScoresUploadOnlyAfterTheConsent) {
    StartOnline();
    UserData::Instance()->UploadScore("Coin", 42);  // refused: no consent yet
    Frames(5);
    TapRanking();
    EXPECT_TRUE(Popup(P::Popup_Privacy)->isActive());
    EXPECT_NE(lobby->currentMenu, M::Menu_Ranking);

    Tap(PopupAs<PopupPrivacy>(P::Popup_Privacy)->btn_ok);
    Frames(10);
    EXPECT_TRUE(UserData::Instance()->is_privacy);
    EXPECT_EQ(Events("save").back()["point"], "Privacy");
    EXPECT_FALSE(Popup(P::Popup_Privacy)->isActive());
    EXPECT_EQ(lobby->currentMenu, M::Menu_Ranking);
    EXPECT_EQ(Own()->lb_rank->text(), "?.");  // on no page
    EXPECT_EQ(Own()->lb_score->text(), "0");
    EXPECT_EQ(Board()->RowCount(), 0);

    for (const auto& e : Events("backend_request"))
        EXPECT_NE(e["call"], "UpdatePlayerStatistics") << "the coins went before the consent";
    // The player's run on the board, as the service posts it once it flew the run again.
    test_support::AddRival(*service, PlayFabBase::CustomId(), 1234567);
    Frames(5);
    Board()->Open();
    Frames(10);
    EXPECT_EQ(Own()->lb_rank->text(), "1.");
    EXPECT_EQ(Own()->lb_score->text(), "1,234,567");
    EXPECT_EQ(Own()->lb_name->text(), "Player_" + PlayFabBase::PlayFabId().substr(0, 5));
    EXPECT_EQ(Board()->RowCount(), 1);
}

TEST_F(RankingTest, FullBoardListsTheFirstHundredAndTheOwnRowStaysApart) {
    SeedPlayers(
        120, [](int i) { return 5000 - i; },
        [](int i) { return i == 0 ? std::string("Longest Pilot Name 20") : std::string(); });
    StoreRecord([](UserData& r) { r.is_privacy = true; });
    StartOnline();
    TapRanking();
    Frames(10);
    ASSERT_EQ(lobby->currentMenu, M::Menu_Ranking);
    EXPECT_EQ(Board()->RowCount(), 100);
    ui::ListView* list = Board()->m_ListView;
    ASSERT_GT(list->rowObjects(), 0);
    EXPECT_LT(list->rowObjects(), 20);  // rows are reused, not one per entry
    RankItem* first = list->RowObject(0)->GetComponent<RankItem>();
    EXPECT_EQ(first->lb_rank->text(), "1.");
    EXPECT_EQ(first->lb_name->text(), "Longest Pilot Name 20");
    EXPECT_EQ(first->lb_score->text(), "5,000");
    EXPECT_EQ(Own()->lb_rank->text(), "?.");  // no score of our own yet
}

TEST_F(RankingTest, ButtonsLeadToMainMenuSettingsAndNameChange) {
    StoreRecord([](UserData& r) { r.is_privacy = true; });
    StartOnline();
    TapRanking();
    auto* menu = Find("Menu_Ranking")->GetComponent<LobbyMenu_Ranking>();
    Tap(menu->btn_change_name);
    EXPECT_TRUE(Popup(P::Popup_ChangeName)->isActive());
    lobby->CloseLastPopup();
    Tap(menu->btn_option);
    EXPECT_TRUE(Popup(P::Popup_Option)->isActive());
    lobby->CloseLastPopup();
    Tap(menu->btn_main);
    EXPECT_EQ(lobby->currentMenu, M::Menu_Main);
}

TEST_F(RankingTest, SignedOutRankingSignsInAgainAndAFailureLeavesTheSignInInTheSettings) {
    StoreRecord([](UserData& r) { r.is_privacy = true; });
    net->down = true;  // the start's login finds nobody
    StartLobby();
    Frames(10);
    ASSERT_FALSE(PlayFabBase::Instance()->IsLogin());
    CloseNotice();

    // Still out of reach: the settings open with their sign-in, and say what happened.
    TapRanking();
    Frames(5);
    EXPECT_TRUE(Popup(P::Popup_Option)->isActive());
    EXPECT_EQ(NoticeText(), ZelmDefines::GetLocalization("Lobby_Login_Failed"));
    CloseNotice();
    auto* option = PopupAs<PopupOption>(P::Popup_Option);
    ASSERT_TRUE(option->btn_login->activeInHierarchy());

    // Back up: the settings' sign-in signs in, and the ranking opens at the next try.
    net->down = false;
    Tap(option->btn_login);
    Frames(10);
    ASSERT_TRUE(PlayFabBase::Instance()->IsLogin());
    EXPECT_FALSE(option->btn_login->activeSelf());
    lobby->CloseLastPopup();
    Frames(2);
    TapRanking();
    Frames(10);
    EXPECT_EQ(lobby->currentMenu, M::Menu_Ranking);
}

TEST_F(RankingTest, SignedOutRankingWithTheServiceBackOpensTheRankingAfterASignIn) {
    StoreRecord([](UserData& r) { r.is_privacy = true; });
    // A service slow to answer, so the sign-in is seen under way (a lockstep answer would
    // come before the tap's frames are over).
    ASSERT_NO_FATAL_FAILURE(StartOnlineLoosely());
    PlayFabBase::Instance()->SetIsLogin(false);
    net->Hang(true);
    TapRanking();
    EXPECT_TRUE(LoadingUI::isActive);  // the login runs behind the spinner
    EXPECT_EQ(lobby->currentMenu, M::Menu_Main);
    net->Hang(false);
    ASSERT_TRUE(FramesUntil([this] { return lobby->currentMenu == M::Menu_Ranking; }));
    EXPECT_TRUE(PlayFabBase::Instance()->IsLogin());
    EXPECT_FALSE(LoadingUI::isActive);
}

TEST_F(RankingTest, APageThatDidNotComeSaysSoAndItsRetryListsTheBoard) {
    SeedPlayers(
        3, [](int i) { return 300 - i; }, [](int) { return std::string(); });
    StoreRecord([](UserData& r) { r.is_privacy = true; });
    StartOnline();
    net->down = true;
    TapRanking();
    Frames(10);
    ASSERT_EQ(lobby->currentMenu, M::Menu_Ranking);
    EXPECT_TRUE(Board()->Failed());
    EXPECT_FALSE(Board()->go_empty->activeSelf());  // not "no scores yet": we do not know
    EXPECT_TRUE(Board()->go_failed->activeInHierarchy());
    EXPECT_FALSE(LoadingUI::isActive);

    net->down = false;
    // The retry is what a real pointer meets there, above the list it stands in for.
    auto pixel = lobby->camera_ui->WorldToScreen(Board()->btn_retry->position());
    EXPECT_EQ(ui::Camera::HitTest(pixel), Board()->btn_retry);
    Tap(Board()->btn_retry);
    Frames(10);
    EXPECT_FALSE(Board()->Failed());
    EXPECT_FALSE(Board()->go_failed->activeSelf());
    EXPECT_EQ(Board()->RowCount(), 3);
    EXPECT_FALSE(Board()->go_empty->activeSelf());
}

TEST_F(RankingTest, AnEmptyBoardSaysNoScoresYet) {
    StoreRecord([](UserData& r) { r.is_privacy = true; });
    StartOnline();
    TapRanking();
    Frames(10);
    EXPECT_EQ(Board()->RowCount(), 0);
    EXPECT_TRUE(Board()->go_empty->activeInHierarchy());
    EXPECT_FALSE(Board()->go_failed->activeSelf());
}

TEST_F(RankingTest, BackCancelsTheSpinnerOfABoardThatDoesNotAnswer) {
    StoreRecord([](UserData& r) { r.is_privacy = true; });
    ASSERT_NO_FATAL_FAILURE(StartOnlineLoosely());
    net->Hang(true);
    TapRanking();
    ASSERT_EQ(lobby->currentMenu, M::Menu_Ranking);
    ASSERT_TRUE(Board()->Waiting());
    EXPECT_TRUE(LoadingUI::isActive);
    Frames(30);
    EXPECT_TRUE(LoadingUI::isActive);  // nothing came

    Back();
    Frames(2);
    EXPECT_FALSE(LoadingUI::isActive);
    EXPECT_TRUE(Board()->Failed());
    EXPECT_EQ(lobby->currentMenu, M::Menu_Main);  // and back leaves as it always does
    net->Hang(false);
}
