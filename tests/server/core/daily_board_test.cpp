// The day's board: a run of a day's course counts on that day's board only when the day is a
// real one the service has reached (and not long gone) and the record flew that day's course;
// each day's board is a version of its own, read back by version, today's by default.
#include "flight/core/daily_course.h"
#include "flight/core/refly.h"
#include "flight/core/run_record.h"
#include "server/core/core_fixture.h"

namespace core_test {
namespace {

// A short real run on the course of `seed`: one press and a release, then the fall.
std::string RecordOn(uint64_t seed, int64_t release_step) {
    flight::RunRecord r;
    r.game_version = "1.0.0";
    r.run_seed = seed;
    r.events = {{30, false}, {release_step, true}};
    const flight::ReFlyResult flown = flight::ReFly(r);
    EXPECT_TRUE(flown.ok()) << flown.reason;
    r.claim = flown.outcome;
    return flight::RunToBase64(flight::EncodeRun(r));
}

class DailyBoard : public BothStores {
protected:
    // The fixture's clock: 2027-01-01, 00:00 UTC.
    static constexpr const char* kToday = "2027-01-01";

    json Submit(const Player& p, json param) {
        Answer a = Call("ExecuteCloudScript",
                        {{"FunctionName", "submitRun"}, {"FunctionParameter", std::move(param)}},
                        p.ticket);
        EXPECT_EQ(a.status, 200) << a.body.dump();
        return a.body.value("data", json::object()).value("FunctionResult", json::object());
    }
    json Daily(const Player& p, const std::string& day) {
        return Submit(p, {{"Record", RecordOn(flight::DailySeed(day), 60)}, {"Day", day}});
    }
    // The rows of a board as (player, score), and the version the answer names.
    std::pair<std::vector<std::pair<std::string, int>>, int64_t> Board(
        const Player& p, const std::string& stat, std::optional<int64_t> version,
        const char* call = "GetLeaderboard") {
        json body = {{"StatisticName", stat}, {"MaxResultsCount", 100}};
        if (version) body["Version"] = *version;
        Answer a = Call(call, body, p.ticket);
        EXPECT_EQ(a.status, 200) << a.body.dump();
        const json data = a.body.value("data", json::object());
        std::vector<std::pair<std::string, int>> rows;
        for (const json& row : data.value("Leaderboard", json::array()))
            rows.emplace_back(row["PlayFabId"].get<std::string>(), row["StatValue"].get<int>());
        return {rows, data.value("Version", int64_t{-1})};
    }
    static int64_t Day(const char* day) { return *flight::DayNumber(day); }
};

TEST_P(DailyBoard, OnlyTheDaysOwnCourseOnAnOpenDayCounts) {
    const Player alice = Login("alice");
    const std::string today_run = RecordOn(flight::DailySeed(kToday), 60);
    struct Case {
        const char* what;
        json param;
        const char* reason;  // nullptr: accepted
    };
    const std::vector<Case> cases = {
        {"malformed day", {{"Record", today_run}, {"Day", "2027-1-1"}}, "BadDay"},
        {"no such date", {{"Record", today_run}, {"Day", "2027-02-30"}}, "BadDay"},
        {"a number", {{"Record", today_run}, {"Day", 20270101}}, "BadDay"},
        {"empty", {{"Record", today_run}, {"Day", ""}}, "BadDay"},
        {"tomorrow",
         {{"Record", RecordOn(flight::DailySeed("2027-01-02"), 60)}, {"Day", "2027-01-02"}},
         "FutureDay"},
        {"eight days ago",
         {{"Record", RecordOn(flight::DailySeed("2026-12-24"), 60)}, {"Day", "2026-12-24"}},
         "DayClosed"},
        {"yesterday's course as today's",
         {{"Record", RecordOn(flight::DailySeed("2026-12-31"), 60)}, {"Day", kToday}},
         "OtherCourse"},
        {"a normal run as today's",
         {{"Record", RecordOn(12345, 60)}, {"Day", kToday}},
         "OtherCourse"},
        {"the day's board named",
         {{"Record", today_run}, {"StatisticName", "DailyScore"}},
         "UnknownStatistic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const json got = Submit(alice, c.param);
        EXPECT_EQ(got.value("Accepted", true), false) << got.dump();
        EXPECT_EQ(got.value("Reason", ""), c.reason) << got.dump();
        EXPECT_FALSE(got.value("Message", "").empty());
    }
    // Nothing refused reached any board.
    EXPECT_TRUE(Board(alice, "TopScore", std::nullopt).first.empty());
    for (const char* day : {kToday, "2026-12-31", "2027-01-02", "2026-12-24"})
        EXPECT_TRUE(Board(alice, "DailyScore", Day(day)).first.empty()) << day;

    // Today's course and one flown a week ago (waiting offline) both count, each on its day.
    const json today = Submit(alice, {{"Record", today_run}, {"Day", kToday}});
    ASSERT_TRUE(today.value("Accepted", false)) << today.dump();
    EXPECT_EQ(today["DayVersion"], Day(kToday));
    EXPECT_TRUE(today["DayBest"].get<bool>());
    const json week = Daily(alice, "2026-12-25");
    ASSERT_TRUE(week.value("Accepted", false)) << week.dump();
    const int score = today["Score"].get<int>();
    EXPECT_EQ(
        Board(alice, "DailyScore", std::nullopt),
        std::make_pair(std::vector<std::pair<std::string, int>>{{alice.id, score}}, Day(kToday)));
    EXPECT_EQ(Board(alice, "DailyScore", Day("2026-12-25")).first.size(), 1u);
    EXPECT_TRUE(Board(alice, "DailyScore", Day("2026-12-26")).first.empty());
    // A day's run is a run too: the best score takes it as ever.
    EXPECT_EQ(Board(alice, "TopScore", std::nullopt).first.size(), 1u);
}

TEST_P(DailyBoard, EachDayIsAVersionOfItsOwnReadableAfterTheDayAndARestart) {
    Player alice = Login("alice"), bob = Login("bob");
    ASSERT_TRUE(Daily(alice, kToday).value("Accepted", false));
    // A plain update cannot reach the day's board, under its name or the stored one.
    for (const std::string& name :
         {std::string("DailyScore"), "DailyScore@" + std::to_string(Day(kToday))}) {
        Answer a = Call("UpdatePlayerStatistics",
                        {{"Statistics", {{{"StatisticName", name}, {"Value", 9999}}}}}, bob.ticket);
        EXPECT_EQ(a.status, 400) << name;
    }
    Answer stats = Call("GetPlayerStatistics", {{"StatisticNames", {"DailyScore"}}}, alice.ticket);
    ASSERT_EQ(stats.data().value("Statistics", json::array()).size(), 1u) << stats.body.dump();
    EXPECT_EQ(stats.data()["Statistics"][0]["Version"], Day(kToday));

    // The next day starts empty; yesterday's board is still there at its version, also around
    // a player and among friends, and after the service opens again.
    Advance(std::chrono::hours(24));
    Open();
    alice = Login("alice");
    bob = Login("bob");
    ASSERT_TRUE(Daily(bob, "2027-01-02").value("Accepted", false));
    const auto [rows, version] = Board(alice, "DailyScore", std::nullopt);
    EXPECT_EQ(version, Day("2027-01-02"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].first, bob.id);
    for (const char* call :
         {"GetLeaderboard", "GetLeaderboardAroundPlayer", "GetFriendLeaderboard"}) {
        const auto [old_rows, old_version] = Board(alice, "DailyScore", Day(kToday), call);
        EXPECT_EQ(old_version, Day(kToday)) << call;
        ASSERT_EQ(old_rows.size(), 1u) << call;
        EXPECT_EQ(old_rows[0].first, alice.id) << call;
    }
    stats = Call("GetPlayerStatistics", {{"StatisticNames", {"DailyScore"}}}, alice.ticket);
    EXPECT_TRUE(stats.data().value("Statistics", json::array()).empty()) << stats.body.dump();
    // Other boards have one version.
    EXPECT_EQ(Call("GetLeaderboard", {{"StatisticName", "TopScore"}, {"Version", 1}}, alice.ticket)
                  .status,
              400);
    EXPECT_EQ(Board(alice, "TopScore", 0).second, 0);
    for (const json& bad : {json(-1), json("today"), json(1.5), json::array()}) {
        Answer a = Call("GetLeaderboard", {{"StatisticName", "DailyScore"}, {"Version", bad}},
                        alice.ticket);
        EXPECT_EQ(a.status, 400) << bad.dump();
        EXPECT_TRUE(a.body["errorDetails"].contains("Version")) << a.body.dump();
    }
}

CORE_TEST_ON_BOTH_STORES(DailyBoard);

}  // namespace
}  // namespace core_test
