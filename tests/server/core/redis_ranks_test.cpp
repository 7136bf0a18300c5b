// Ranks shared by several servers: in Redis (against a throwaway redis-server on loopback) and,
// without Redis, straight from PostgreSQL. Each index must answer exactly as the in-memory one
// does, two services on one database must agree at once, and a Redis that dies mid-run costs
// no write and no wrong rank.
#include "server/remote/redis_ranks.h"

#include <hiredis/hiredis.h>

#include <random>
#include <thread>

#include "server/core/core_fixture.h"
#include "server/core/redis_server.h"
#include "server/core/util.h"
#include "server/remote/pg_store.h"

namespace core_test {
namespace {

using dorvik::server::RankEntry;
using dorvik::server::RankIndex;
using dorvik::server::RedisPool;

bool Same(const std::vector<RankEntry>& a, const std::vector<RankEntry>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].player != b[i].player || a[i].value != b[i].value || a[i].seq != b[i].seq)
            return false;
    return true;
}

class SharedRanks : public CoreTest {
protected:
    void SetUp() override {
        store_ = "postgresql";
        CoreTest::SetUp();
        if (IsSkipped()) return;
        if (!redis_.available())
            GTEST_SKIP() << "Redis tests skipped: redis-server is not installed";
        ASSERT_TRUE(redis_.Start()) << "redis-server did not start";
    }
    Options Shared(bool with_redis) {
        Options o = MakeOptions();
        if (with_redis) o.redis_url = redis_.url();
        return o;
    }
    Answer On(Service& s, const std::string& call, const json& body, const std::string& ticket) {
        auto r = s.Handle(Request{call, body.dump(), ticket, "application/json", ""});
        return Answer{r.status, json::parse(r.body), r.retry_after_seconds};
    }
    std::string LoginOn(Service& s, const std::string& custom) {
        return On(s, "LoginWithCustomID",
                  {{"TitleId", s.TitleId()}, {"CustomId", custom}, {"CreateAccount", true}}, "")
            .data()["SessionTicket"];
    }
    json Board(Service& s, const std::string& ticket) {
        Answer a = On(s, "GetLeaderboard",
                      {{"StatisticName", "TopScore"}, {"MaxResultsCount", 100}}, ticket);
        EXPECT_EQ(a.status, 200) << a.body.dump();
        return a.data()["Leaderboard"];
    }
    // Waits (bounded) until Redis holds the boards again.
    bool WaitReady() {
        RedisPool pool(dorvik::server::ParseRedisUrl(redis_.url()));
        for (int i = 0; i < 100; ++i) {
            try {
                if (pool.Command({"EXISTS", "dorvik:ranks-ready"}).get()->integer == 1) return true;
            } catch (const dorvik::server::RedisError&) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    RedisServer redis_;
};

// A random sequence of writes with many ties, older rows arriving late, and every query kind:
// the Redis index (memory as its fallback, never asked while Redis is up) and PostgreSQL's own
// index must answer exactly what the in-memory index answers.
TEST_F(SharedRanks, EveryIndexAnswersLikeTheMemoryOne) {
    auto store = dorvik::server::OpenStore(pg_url_);
    auto memory = dorvik::server::MakeMemoryRanks();
    auto pool = std::make_shared<RedisPool>(dorvik::server::ParseRedisUrl(redis_.url()));
    auto redis = dorvik::server::MakeRedisRanks(pool, dorvik::server::MakeMemoryRanks(), nullptr);
    auto pg = store->SharedRanks();
    ASSERT_TRUE(pg);
    redis->Load(*store);
    ASSERT_TRUE(WaitReady());

    std::mt19937 rng(7);
    std::vector<std::string> ids;
    for (int i = 0; i < 60; ++i) ids.push_back(dorvik::server::NewPlayerId());
    for (int i = 0; i < 400; ++i) {
        const std::string& id = ids[rng() % ids.size()];
        int value = static_cast<int>(rng() % 12) - 3;  // few values: many ties
        auto rows = store->UpdateStatistics(id, {{"TopScore", value}}, 1000 + i);
        uint64_t player = *dorvik::server::ParsePlayerId(id);
        for (auto* index : {memory.get(), redis.get()})
            index->Set("TopScore", player, rows[0].value, rows[0].seq);
        // A row older than what the index holds (a late commit) changes nothing.
        if (i % 50 == 49) redis->Set("TopScore", player, 99999, 1);
        if (i % 50 == 49) memory->Set("TopScore", player, 99999, 1);
    }
    std::vector<uint64_t> some;
    for (int i = 0; i < 10; ++i) some.push_back(*dorvik::server::ParsePlayerId(ids[i * 5]));
    some.push_back(some[0]);
    some.push_back(12345);  // never played
    for (RankIndex* index : {redis.get(), pg.get()}) {
        for (auto& id : ids) {
            uint64_t p = *dorvik::server::ParsePlayerId(id);
            EXPECT_EQ(index->Rank("TopScore", p), memory->Rank("TopScore", p));
            for (size_t count : {0, 1, 7, 100}) {
                size_t want_start = 0, got_start = 0;
                auto want = memory->Around("TopScore", p, count, &want_start);
                auto got = index->Around("TopScore", p, count, &got_start);
                EXPECT_TRUE(Same(got, want)) << "around, count " << count;
                if (!want.empty()) {
                    EXPECT_EQ(got_start, want_start) << "around start, count " << count;
                }
            }
        }
        for (size_t start : {0, 5, 59, 60, 200})
            EXPECT_TRUE(
                Same(index->Range("TopScore", start, 10), memory->Range("TopScore", start, 10)))
                << "range from " << start;
        EXPECT_TRUE(Same(index->Among("TopScore", some), memory->Among("TopScore", some)));
        EXPECT_FALSE(index->Rank("Nothing", some[0]));
        EXPECT_TRUE(index->Range("Nothing", 0, 10).empty());
    }
}

// Without Redis, two servers on one database: a score or a name written through one shows
// through the other at once (no index or name cache in either process may go stale).
TEST_F(SharedRanks, TwoServersWithoutRedisAgreeAtOnce) {
    auto a = Service::Open(Shared(false));
    auto b = Service::Open(Shared(false));
    std::vector<std::string> tickets;
    for (int i = 0; i < 6; ++i)
        tickets.push_back(LoginOn(i % 2 ? *a : *b, "p" + std::to_string(i)));
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(On(i % 2 ? *b : *a, "UpdatePlayerStatistics",
                     {{"Statistics", {{{"StatisticName", "TopScore"}, {"Value", 10 * (i % 3)}}}}},
                     tickets[i])
                      .status,
                  200);
    EXPECT_EQ(Board(*a, tickets[0]), Board(*b, tickets[0]));
    json before = Board(*a, tickets[0]);  // also fills whatever a keeps of names
    ASSERT_EQ(On(*b, "UpdateUserTitleDisplayName", {{"DisplayName", "Renamed"}}, tickets[2]).status,
              200);
    ASSERT_EQ(On(*b, "UpdatePlayerStatistics",
                 {{"Statistics", {{{"StatisticName", "TopScore"}, {"Value", 1000}}}}}, tickets[2])
                  .status,
              200);
    json after = Board(*a, tickets[0]);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after[0]["StatValue"], 1000);
    EXPECT_EQ(after[0]["DisplayName"], "Renamed");
    EXPECT_EQ(after, Board(*b, tickets[0]));
}

// Redis dies mid-run: writes still succeed and ranks still answer, exactly, from the database;
// Redis comes back empty and the boards are rebuilt (by the servers, and by the operator's
// rebuild), after which Redis answers with every write, those made while it was down included.
TEST_F(SharedRanks, RedisStoppedMidRunCostsNothing) {
    auto a = Service::Open(Shared(true));
    auto b = Service::Open(Shared(true));
    ASSERT_TRUE(WaitReady());
    std::vector<std::string> tickets;
    for (int i = 0; i < 8; ++i)
        tickets.push_back(LoginOn(i % 2 ? *a : *b, "r" + std::to_string(i)));
    auto score = [&](Service& s, int i, int value) {
        Answer r =
            On(s, "UpdatePlayerStatistics",
               {{"Statistics", {{{"StatisticName", "TopScore"}, {"Value", value}}}}}, tickets[i]);
        EXPECT_EQ(r.status, 200) << r.body.dump();
    };
    for (int i = 0; i < 4; ++i) score(i % 2 ? *a : *b, i, 100 + i);
    json up = Board(*a, tickets[0]);
    ASSERT_EQ(up.size(), 4u);

    redis_.Stop();
    for (int i = 4; i < 8; ++i) score(i % 2 ? *a : *b, i, 50 * i);  // 200..350: new leaders
    score(*a, 0, 1000);
    json down = Board(*b, tickets[1]);
    ASSERT_EQ(down.size(), 8u);
    EXPECT_EQ(down[0]["StatValue"], 1000);
    EXPECT_EQ(down, Board(*a, tickets[1]));
    Answer around = On(*a, "GetLeaderboardAroundPlayer",
                       {{"StatisticName", "TopScore"}, {"MaxResultsCount", 3}}, tickets[7]);
    EXPECT_EQ(around.status, 200);
    EXPECT_EQ(On(*a, "UpdateUserData", {{"Data", {{"k", "v"}}}}, tickets[0]).status, 200);

    ASSERT_TRUE(redis_.Start());  // empty: the servers notice and rebuild
    ASSERT_TRUE(WaitReady());
    RedisPool pool(dorvik::server::ParseRedisUrl(redis_.url()));
    auto store = dorvik::server::OpenStore(pg_url_);
    EXPECT_EQ(dorvik::server::RebuildRedisRanks(pool, *store), 8u);
    EXPECT_EQ(pool.Command({"ZCARD", "dorvik:z:TopScore"}).get()->integer, 8);
    EXPECT_EQ(Board(*a, tickets[0]), down);
    EXPECT_EQ(Board(*b, tickets[0]), down);
}

// The throttling counters are one count across servers.
TEST_F(SharedRanks, ThrottlingCountsAcrossServers) {
    auto pool = std::make_shared<RedisPool>(dorvik::server::ParseRedisUrl(redis_.url()));
    dorvik::server::RedisThrottle one(pool), two(pool);
    int64_t now = 1'000'000;
    int allowed = 0;
    for (int i = 0; i < 10; ++i)
        if ((i % 2 ? one : two).Hit("p:X", 6, 60, now) == 0) ++allowed;
    EXPECT_EQ(allowed, 6);
    EXPECT_GT(one.Hit("p:X", 6, 60, now), 0);
    EXPECT_EQ(one.Hit("p:Y", 6, 60, now), 0);          // another key
    EXPECT_EQ(two.Hit("p:X", 6, 60, now + 60000), 0);  // the next window
    redis_.Stop();
    EXPECT_EQ(one.Hit("p:X", 6, 60, now), 0);  // Redis gone: counted in this process alone
}

TEST(RedisUrl, TakesHostPortAndDatabaseAndNamesWhatIsWrong) {
    struct Good {
        const char* url;
        const char* host;
        int port, db;
    };
    for (auto& g :
         {Good{"redis://cache:6380", "cache", 6380, 0}, Good{"redis://cache", "cache", 6379, 0},
          Good{"redis://127.0.0.1:7000/3", "127.0.0.1", 7000, 3}}) {
        auto a = dorvik::server::ParseRedisUrl(g.url);
        EXPECT_EQ(a.host, g.host) << g.url;
        EXPECT_EQ(a.port, g.port) << g.url;
        EXPECT_EQ(a.db, g.db) << g.url;
    }
    for (const char* bad : {"http://cache:6379", "redis://:6379", "redis://cache:0",
                            "redis://cache:x", "redis://cache:6379/x", "cache:6379"})
        EXPECT_THROW(dorvik::server::ParseRedisUrl(bad), dorvik::server::RedisError) << bad;
}

}  // namespace
}  // namespace core_test
