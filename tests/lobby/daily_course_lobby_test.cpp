// The day's course from the lobby, against a service whose clock is set far from the device's:
// the day is the service's, asked at the tap; with the service gone it is the device's. The
// ranking's day switch reads the day's boards and walks the days within its bounds.
#include "flight/core/daily_course.h"
#include "flight/game_config.h"
#include "lobby/lobby_menu_ranking.h"
#include "lobby/popup_privacy.h"
#include "lobby/ranking_best_score.h"
#include "lobby_online_fixture.h"

namespace {

// 2031-05-04, 12:00 UTC: no device running these tests is on that day.
constexpr int64_t kServiceSeconds = 1935662400;
// Must name the same day as kServiceSeconds; the tests compare it with what the game derives from
// the service's clock.
constexpr const char* kServiceDay = "2031-05-04";

// Replaces the base fixture's service with one whose clock stands still at kServiceSeconds, so a
// day taken from the service can be told from the device's.
class DailyLobbyTest : public LobbyOnlineTest {
protected:
    void SetUp() override {
        LobbyOnlineTest::SetUp();
        // The base fixture's service is let go before another is opened, and UseClient runs only
        // once the new one is in place.
        service.reset();
        dorvik::server::Options o;
        o.db_url = "sqlite:" + (dir_ / "backend.sqlite").string();
        o.title_id = dorvik::server::kGameTitleId;
        o.title_json_path = std::string(DORVIK_TEST_ASSETS) + "/backend/title.json";
        o.throttle = false;
        o.log = [](const std::string&) {};
        o.now = [] {
            return std::chrono::system_clock::time_point(std::chrono::seconds(kServiceSeconds));
        };
        service = std::shared_ptr<dorvik::server::Service>(dorvik::server::Service::Open(o));
        UseClient(true);
        // The chosen day and the remembered service time are static and outlive a test. Both are
        // cleared here and again in TearDown, so no test starts with another's day.
        GameConfig::daily_day.clear();
        LobbyMenu_Main::ForgetBackendTime();
    }
    void TearDown() override {
        GameConfig::daily_day.clear();
        LobbyMenu_Main::ForgetBackendTime();
        LobbyOnlineTest::TearDown();
    }
    void WaitForStartButtons() {
        // Six seconds at 60 frames a second, because the start button appears only after about
        // five.
        Frames(6 * 60);
        ASSERT_TRUE(main_menu->btn_daily->activeSelf());
        ASSERT_TRUE(main_menu->btn_start->activeSelf());
    }
};

TEST_F(DailyLobbyTest, TheDaysCourseIsTheServicesDayAskedAtTheTap) {
    StartOnline();
    WaitForStartButtons();
    Tap(main_menu->btn_daily);
    Frames(5);
    EXPECT_EQ(GameConfig::daily_day, kServiceDay);
    // Checked before back() is called, which is undefined on an empty list.
    ASSERT_FALSE(Events("daily_run").empty());
    EXPECT_EQ(Events("daily_run").back()["day"], kServiceDay);
    EXPECT_EQ(main_menu->lb_daily_day->text(), kServiceDay);
}

TEST_F(DailyLobbyTest, WithTheServiceGoneTheDeviceDayIsFlownAfterABoundedWait) {
    StartOnline();
    WaitForStartButtons();
    net->down = true;
    // A stale value on purpose: if the tap kept it, the comparison with the device's day at the
    // end would fail.
    GameConfig::daily_day = "2000-01-01";  // left from an earlier run
    Tap(main_menu->btn_daily);
    Frames(2);
    EXPECT_TRUE(Events("daily_run").empty());  // waiting for the clock
    // kTimeWait is in seconds, hence the 60 frames for each, with ten more as margin. The run must
    // then have started exactly once.
    Frames(static_cast<int>(LobbyMenu_Main::kTimeWait * 60) + 10);
    ASSERT_EQ(Events("daily_run").size(), 1u);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // DayOf takes whole seconds since the epoch, so the clock's finer duration is cut down first.
    const std::string device_day =
        flight::DayOf(std::chrono::duration_cast<std::chrono::seconds>(now).count());
    EXPECT_EQ(GameConfig::daily_day, device_day);
}

TEST_F(DailyLobbyTest, TheRankingsDaySwitchReadsEachDaysBoardWithinItsBounds) {
    StoreRecord([](UserData& r) { r.is_privacy = true; });
    StartOnline();
    Tap(main_menu->btn_ranking);
    Frames(5);
    auto* menu = Find("Menu_Ranking")->GetComponent<LobbyMenu_Ranking>();
    // The same board object serves both modes; only its leaderboard_name changes with the switch
    // and the day.
    RankingBestScore* board = menu->ranking;
    EXPECT_EQ(board->leaderboard_name, "TopScore");
    EXPECT_FALSE(menu->btn_prev_day->activeSelf());
    EXPECT_FALSE(menu->btn_next_day->activeSelf());

    Tap(menu->btn_board);
    Frames(5);
    // Daily boards are named by day number, not by date text, so the tests can step through them
    // with plain subtraction.
    const int64_t today = *flight::DayNumber(kServiceDay);
    EXPECT_EQ(board->leaderboard_name, "DailyScore@" + std::to_string(today));
    EXPECT_EQ(menu->lb_day->text(), kServiceDay);
    EXPECT_TRUE(menu->btn_prev_day->activeSelf());
    EXPECT_FALSE(menu->btn_next_day->activeSelf());  // no day after today
    EXPECT_FALSE(board->Failed());

    // One tap goes back one day, so kDaysBack taps end exactly on the oldest day offered. The
    // frames after each tap give its board time to load.
    for (int i = 0; i < LobbyMenu_Ranking::kDaysBack; ++i) {
        Tap(menu->btn_prev_day);
        Frames(3);
    }
    EXPECT_EQ(board->leaderboard_name,
              "DailyScore@" + std::to_string(today - LobbyMenu_Ranking::kDaysBack));
    EXPECT_FALSE(menu->btn_prev_day->activeSelf());  // the switch goes no further back
    EXPECT_TRUE(menu->btn_next_day->activeSelf());
    EXPECT_FALSE(board->Failed());
    Tap(menu->btn_next_day);
    Frames(3);
    // One step forward from the oldest day: DaysAgo falls from kDaysBack to kDaysBack - 1.
    EXPECT_EQ(menu->DaysAgo(), LobbyMenu_Ranking::kDaysBack - 1);

    // The second press of the switch returns to the all-time board and must hide the day's label
    // and arrows again.
    Tap(menu->btn_board);
    Frames(5);
    EXPECT_EQ(board->leaderboard_name, "TopScore");
    EXPECT_FALSE(menu->btn_prev_day->activeSelf());
    EXPECT_FALSE(menu->lb_day->gameObject()->activeSelf());
    EXPECT_TRUE(menu->lb_all_time->activeSelf());
}

}  // namespace
