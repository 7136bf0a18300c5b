// Watching a ranking row's run, against the service core: a row whose player has no run to
// watch, or whose kept run the game cannot fly, says so in a notice and the ranking stays.
// (A row's run played to its end, pause and back: tests/e2e/watch_run.sh.)
#include "lobby/rank_watch.h"

#include "flight/core/run_record.h"
#include "flight/watch.h"
#include "lobby/lobby_menu_ranking.h"
#include "lobby/rank_item.h"
#include "lobby/ranking_best_score.h"
#include "lobby_online_fixture.h"
#include "ui/camera.h"
#include "ui/list_view.h"

namespace {
using M = LobbyManager::MENU_LIST;

class RankWatchTest : public LobbyOnlineTest {
protected:
    // A finger on the row's middle: it gets there only if a touch would.
    void FingerTap(engine::GameObject* go) {
        const ui::Camera::Aim aim = ui::Camera::AimAt(go);
        ASSERT_TRUE(aim.reaches) << "a touch does not reach " << go->name();
        ui::Camera::Touch({engine::PointerEvent::Type::Down, aim.pixels});
        Frames(1);
        ui::Camera::Touch({engine::PointerEvent::Type::Up, aim.pixels});
        Frames(1);
    }
};
}  // namespace

TEST_F(RankWatchTest, ARowWithoutARunToWatchOrWithADamagedOneGetsTheNoticeAndStays) {
    SeedPlayers(
        4, [](int i) { return 400 - i; }, [](int) { return std::string(); });
    StoreRecord([](UserData& r) { r.is_privacy = true; });
    StartOnline();
    Tap(main_menu->btn_ranking);
    Frames(10);
    ASSERT_EQ(lobby->currentMenu, M::Menu_Ranking);
    auto* board = Find("Menu_Ranking")->GetComponent<LobbyMenu_Ranking>()->ranking;
    ASSERT_GE(board->m_ListView->rowObjects(), 4);

    flight::RunRecord other_rules;
    other_rules.game_version = "0.1.0";
    other_rules.events = {{30, false}};
    struct Case {
        const char* what;
        std::optional<std::string> best_run;
    } cases[] = {
        {"no run kept", std::nullopt},
        {"not base64", std::string("not a record!")},
        {"a record cut short", std::string("RFJVTgE=")},
        {"rules this game does not have", flight::RunToBase64(flight::EncodeRun(other_rules))},
    };
    const std::string notice = ZelmDefines::GetLocalization("Lobby_Ranking_NoReplay");
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        engine::GameObject* row = board->m_ListView->RowObject(static_cast<int>(i));
        const std::string id = row->GetComponent<RankItem>()->PlayerId();
        ASSERT_FALSE(id.empty());
        if (c.best_run)
            service->admin().SetReadOnlyData(id, RankWatch::kBestRunKey, *c.best_run, true);
        FingerTap(row);
        Frames(5);
        EXPECT_EQ(NoticeText(), notice);
        EXPECT_FALSE(watch::Active());
        EXPECT_EQ(lobby->currentMenu, M::Menu_Ranking);
        EXPECT_FALSE(LoadingUI::isActive) << "the spinner stayed";
        ASSERT_FALSE(Events("watch_refused").empty());
        CloseNotice();
    }
    EXPECT_EQ(Events("watch_refused").size(), std::size(cases));
    EXPECT_TRUE(Events("watch_start").empty());
}
