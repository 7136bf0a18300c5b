// The store on disk: what survives a restart, migrating an older schema with its data,
// refusing files that are not (or no longer) a usable store with a clear message, and the
// SQLite write path (deferred flushes, a WAL that stays bounded).
#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <thread>

#include "server/core/call_threads.h"
#include "server/core/core_fixture.h"
#include "server/core/sqlite_store.h"
#include "wire/calls.h"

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
    ASSERT_TRUE(service_->admin().SetReadOnlyData(a.id, "Rank", std::string("gold"), true));
    EXPECT_EQ(Call("GetUserReadOnlyData", json::object(), a.ticket).data()["Data"].size(), 1u);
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

    // A version below 0 (no program writes one) is a damaged header, not a step to migrate from.
    Sql("PRAGMA user_version = -1;");
    error = OpenError();
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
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

// A server's service returns from writes once committed and tells the front which answers wait
// for the sync: a writing call's answer carries the mark of its commit, a read's none, and the
// calls listed as reads commit nothing (else their writes would be acknowledged too early).
TEST_F(Store, WritingAnswersCarryTheirSyncMarkAndReadsCommitNothing) {
    Options o = MakeOptions();
    o.hold_write_answers = true;
    Open(o);
    Player p = Login("a");
    auto write = [&] {
        Response r = service().Handle(Request{"UpdateUserData", json{{"Data", {{"K", "v"}}}}.dump(),
                                              p.ticket, "application/json", ""});
        EXPECT_EQ(r.status, 200) << r.body;
        return r.durable_mark;
    };
    const std::uint64_t first = write();
    ASSERT_GT(first, 0u);
    std::promise<bool> durable;
    service().WhenDurable(first, [&](bool ok) { durable.set_value(ok); });
    EXPECT_TRUE(durable.get_future().get());

    const std::map<dorvik::wire::Call, json> reads = {
        {dorvik::wire::Call::GetAccountInfo, json::object()},
        {dorvik::wire::Call::GetUserData, json::object()},
        {dorvik::wire::Call::GetLeaderboard, {{"StatisticName", "TopScore"}}},
        {dorvik::wire::Call::GetLeaderboardAroundPlayer, {{"StatisticName", "TopScore"}}},
        {dorvik::wire::Call::GetFriendLeaderboard, {{"StatisticName", "TopScore"}}},
        {dorvik::wire::Call::GetTitleData, json::object()},
        {dorvik::wire::Call::GetTitleNews, json::object()},
        {dorvik::wire::Call::GetTime, json::object()},
        {dorvik::wire::Call::GetContentDownloadUrl, {{"Key", "cpi/mines.png"}}},
        {dorvik::wire::Call::GetFriendsList, json::object()},
        {dorvik::wire::Call::GetPlayerProfile, json::object()},
        {dorvik::wire::Call::GetPlayerStatistics, json::object()},
        {dorvik::wire::Call::GetPlayerCombinedInfo,
         {{"InfoRequestParameters", {{"GetUserAccountInfo", true}, {"GetUserData", true}}}}},
        {dorvik::wire::Call::GetCatalogItems, json::object()},
        {dorvik::wire::Call::GetUserInventory, json::object()},
        {dorvik::wire::Call::GetUserReadOnlyData, json::object()},
    };
    for (int i = 0; i < dorvik::wire::kCallCount; ++i) {
        const auto& call = dorvik::wire::Info(static_cast<dorvik::wire::Call>(i));
        if (dorvik::server::Writes(call.call)) continue;
        SCOPED_TRACE(std::string(call.name));
        auto body = reads.find(call.call);
        ASSERT_NE(body, reads.end()) << "a read without a request here";
        Response r = service().Handle(
            Request{std::string(call.name), body->second.dump(), p.ticket, "application/json", ""});
        EXPECT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.durable_mark, 0u);
    }
    EXPECT_EQ(write(), first + 1);  // no commit in between
}

}  // namespace
}  // namespace core_test

// The SQLite store's write path itself: a write that returns once committed is seen by every
// read at once and reported durable after the flush that covers it; under steady writes with
// readers always active, the WAL still starts over instead of growing without bound.
class SqliteWal : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("dorvik_sqlite_wal_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Path() const { return (dir_ / "s.sqlite").string(); }

    static std::string NewPlayer(dorvik::server::Store& store, int n) {
        char id[17];
        std::snprintf(id, sizeof id, "%016X", n + 1);
        store.LoginWith("custom", "p" + std::to_string(n), true, id, "hash" + std::to_string(n), 1,
                        1);
        return id;
    }
    static dorvik::server::UserDataWrite Record(const std::string& value) {
        dorvik::server::UserDataWrite w;
        w.set["REAL_SAVE"] = value;
        return w;
    }
    static std::string Read(dorvik::server::Store& store, const std::string& id) {
        int64_t version = 0;
        auto rows = store.GetUserData(id, {"REAL_SAVE"}, false, &version);
        return rows.empty() ? std::string() : rows[0].value;
    }

    std::filesystem::path dir_;
};

TEST_F(SqliteWal, AWriteIsVisibleAtOnceAndReportedDurableByItsFlush) {
    std::string id;
    std::uint64_t mark = 0;
    {
        auto store = dorvik::server::OpenSqliteStore(Path());
        id = NewPlayer(*store, 0);
        store->SetWriteReturn(dorvik::server::WriteReturn::Committed);
        const std::uint64_t before = store->CommitMark();
        store->UpdateUserData(id, Record("v1"), 2);
        mark = store->CommitMark();
        EXPECT_EQ(Read(*store, id), "v1");  // visible before it is acknowledged
        ASSERT_GT(mark, before);
        std::promise<bool> durable;
        store->WhenDurable(mark, [&](bool ok) { durable.set_value(ok); });
        auto outcome = durable.get_future();
        ASSERT_EQ(outcome.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_TRUE(outcome.get());
        // A mark already flushed is reported at once; a read commits nothing.
        bool at_once = false;
        store->WhenDurable(mark, [&](bool ok) { at_once = ok; });
        EXPECT_TRUE(at_once);
        Read(*store, id);
        EXPECT_EQ(store->CommitMark(), mark);
    }
    auto reopened = dorvik::server::OpenSqliteStore(Path());
    EXPECT_EQ(Read(*reopened, id), "v1");
}

TEST_F(SqliteWal, StaysBoundedUnderSteadyWritesAndReads) {
    dorvik::server::SqliteTuning tuning;
    tuning.checkpoint_frames = 50;
    tuning.restart_frames = 400;
    auto store = dorvik::server::OpenSqliteStore(Path(), tuning);
    std::vector<std::string> ids;
    for (int i = 0; i < 40; ++i) ids.push_back(NewPlayer(*store, i));
    store->SetWriteReturn(dorvik::server::WriteReturn::Committed);

    std::atomic<bool> writing{true};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&, r] {
            for (size_t i = static_cast<size_t>(r); writing; ++i) Read(*store, ids[i % ids.size()]);
        });
    }
    // Several writers back to back, as the server's event loops write: each commit lands
    // while the checkpoint is still copying the ones before.
    std::atomic<std::uint64_t> last{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < 3; ++w) {
        writers.emplace_back([&, w] {
            for (int k = 0; k < 1500; ++k) {
                store->UpdateUserData(ids[static_cast<size_t>(w * 13 + k % 13)],
                                      Record(std::string(2048, static_cast<char>('a' + k % 26))),
                                      k);
            }
            std::uint64_t mine = store->CommitMark();
            for (auto seen = last.load(); seen < mine && !last.compare_exchange_weak(seen, mine);) {
            }
        });
    }
    for (auto& t : writers) t.join();
    writing = false;
    for (auto& t : readers) t.join();
    std::promise<bool> durable;
    store->WhenDurable(last.load(), [&](bool ok) { durable.set_value(ok); });
    ASSERT_TRUE(durable.get_future().get());

    // The writes put about 55 MB through the WAL (three pages each); one that never started
    // over holds all of it. Starting over every 400 frames keeps it well under that, however
    // far the writers get ahead of the checkpointer on this machine (about 18 MB here).
    auto wal = std::filesystem::file_size(Path() + "-wal");
    EXPECT_LT(wal, 40u << 20) << "the WAL grew to " << wal << " bytes";
    // Each writer's players end with its last record.
    for (int w = 0; w < 3; ++w)
        EXPECT_EQ(Read(*store, ids[static_cast<size_t>(w * 13 + 1499 % 13)]),
                  std::string(2048, 'a' + 1499 % 26));
}
