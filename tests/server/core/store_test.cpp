// The store on disk: what survives a restart, migrating an older schema with its data, and
// refusing files that are not (or no longer) a usable store with a clear message.
#include <sqlite3.h>

#include <fstream>

#include "server/core/core_fixture.h"
#include "server/core/sqlite_store.h"

namespace core_test {
namespace {

using dorvik::server::StoreError;

class Store : public CoreTest {
protected:
    void Sql(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(DbPath().c_str(), &db), SQLITE_OK);
        char* err = nullptr;
        int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
        EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
        sqlite3_free(err);
        sqlite3_close(db);
    }
    std::string OpenError() {
        try {
            Open();
        } catch (const StoreError& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(Store, EverythingAcknowledgedIsThereAfterARestart) {
    Player p = Login("a");
    Call("UpdateUserData", {{"Data", {{"REAL_SAVE", "{\"save_version\":9}"}}}}, p.ticket);
    SetScore(p, "TopScore", 77);
    Call("RedeemCoupon", {{"CouponCode", "WELCOME500"}}, p.ticket);
    size_t news = Call("GetTitleNews", json::object(), p.ticket).data()["News"].size();
    Open();
    EXPECT_EQ(Login("a").id, p.id);
    EXPECT_EQ(Call("GetUserData", json::object(), p.ticket).data()["Data"]["REAL_SAVE"]["Value"],
              "{\"save_version\":9}");
    EXPECT_EQ(Call("GetLeaderboard", {{"StatisticName", "TopScore"}}, p.ticket)
                  .data()["Leaderboard"][0]["StatValue"],
              77);
    EXPECT_EQ(Call("RedeemCoupon", {{"CouponCode", "WELCOME500"}}, p.ticket).code(), 1226);
    // The title content is seeded once, not again at every start.
    EXPECT_EQ(Call("GetTitleNews", json::object(), p.ticket).data()["News"].size(), news);
}

TEST_F(Store, AnOlderSchemaIsMigratedWithItsData) {
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(DbPath().c_str(), &db), SQLITE_OK);
        dorvik::server::MigrateSqlite(db, 1);
        sqlite3_close(db);
    }
    // Rows as the first schema wrote them: statistics without their order of reaching.
    Sql("INSERT INTO players(id, created, last_login) VALUES('00000000000000A1', 1000, 1000),"
        "('00000000000000B2', 1000, 1000);"
        "INSERT INTO identities VALUES('custom', 'old-a', '00000000000000A1'),"
        "('custom', 'old-b', '00000000000000B2');"
        "INSERT INTO statistics(player_id, name, value, updated) VALUES"
        "('00000000000000B2', 'TopScore', 50, 2000), ('00000000000000A1', 'TopScore', 50, 3000);"
        "INSERT INTO user_data VALUES('00000000000000A1', 'REAL_SAVE', 'kept', 1, 1000);"
        "PRAGMA user_version = 1;");
    Open();
    Player a = Login("old-a");
    EXPECT_EQ(a.id, "00000000000000A1");
    EXPECT_EQ(Call("GetUserData", json::object(), a.ticket).data()["Data"]["REAL_SAVE"]["Value"],
              "kept");
    json board =
        Call("GetLeaderboard", {{"StatisticName", "TopScore"}}, a.ticket).data()["Leaderboard"];
    ASSERT_EQ(board.size(), 2u);
    EXPECT_EQ(board[0]["PlayFabId"], "00000000000000B2");  // reached 50 first
    // New writes rank after the migrated ones and the new tables work.
    Player c = Login("new-c");
    SetScore(c, "TopScore", 50);
    EXPECT_EQ(Call("GetLeaderboardAroundPlayer",
                   {{"StatisticName", "TopScore"}, {"MaxResultsCount", 1}}, c.ticket)
                  .data()["Leaderboard"][0]["Position"],
              2);
    EXPECT_EQ(Call("WriteTitleEvent", {{"EventName", "e"}}, c.ticket).status, 200);
    EXPECT_EQ(service_->admin().ContentRevision() >= 0, true);
}

TEST_F(Store, FilesThatAreNotAUsableStoreAreRefusedClearly) {
    std::ofstream(DbPath()) << "these are the player's notes, not a database\n";
    std::string error = OpenError();
    EXPECT_NE(error.find("not a database"), std::string::npos) << error;
    EXPECT_NE(error.find(DbPath()), std::string::npos) << error;

    // A real store whose pages were overwritten in the middle.
    std::filesystem::remove(DbPath());
    Open();
    for (int i = 0; i < 50; ++i) Login("player-" + std::to_string(i));
    service_.reset();
    {
        std::fstream f(DbPath(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4096 + 100);
        std::string junk(8000, '\x5a');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    EXPECT_FALSE(OpenError().empty());

    // A store made by a newer program is left alone.
    std::filesystem::remove(DbPath());
    Open();
    service_.reset();
    Sql("PRAGMA user_version = 99;");
    error = OpenError();
    EXPECT_NE(error.find("newer"), std::string::npos) << error;
}

TEST_F(Store, AnUnusableTitleDocumentIsReportedAndTriedAgainAtTheNextStart) {
    std::ofstream(dir_ / "title.json") << "{\"coupons\": 5}";
    Options o = MakeOptions();
    o.title_json_path = (dir_ / "title.json").string();
    Open(o);
    ASSERT_FALSE(log_.empty());
    EXPECT_NE(log_.back().find("coupons"), std::string::npos) << log_.back();
    Player p = Login("a");  // the service runs on its built-in configuration
    SetScore(p, "TopScore", 9);
    SetScore(p, "TopScore", 3);
    EXPECT_EQ(Call("GetLeaderboard", {{"StatisticName", "TopScore"}}, p.ticket)
                  .data()["Leaderboard"][0]["StatValue"],
              9);
    std::ofstream(dir_ / "title.json") << R"({"title_data": {"Video": "{\"kind\":[0]}"}})";
    Open(o);
    EXPECT_TRUE(Call("GetTitleData", json::object(), p.ticket).data()["Data"].contains("Video"));
}

}  // namespace
}  // namespace core_test
