// The PostgreSQL store, against a throwaway cluster started for these tests on loopback (skipped
// with a clear line when the PostgreSQL server programs are not installed): the service on it,
// two services on one database acting as one, two servers migrating one schema at once, and a
// database of the first schema migrated with its data.
#include "server/remote/pg_store.h"

#include <libpq-fe.h>

#include <atomic>
#include <thread>

#include "server/core/core_fixture.h"

namespace core_test {
namespace {

class PgStore : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        if (!PgCluster::Get().ok())
            GTEST_SKIP() << "PostgreSQL tests skipped: " << PgCluster::Get().why();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (auto& ch : name) ch = static_cast<char>(std::tolower(ch));
        pg_url_ = PgCluster::Get().NewDatabase("t_" + name);
        ASSERT_FALSE(pg_url_.empty());
    }
    Options PgOptions() {
        Options o = MakeOptions();
        o.db_url = pg_url_;
        return o;
    }
    Answer On(Service& s, const std::string& call, const json& body, const std::string& ticket) {
        Response r = s.Handle(Request{call, body.dump(), ticket, "application/json", ""});
        return Answer{r.status, json::parse(r.body), r.retry_after_seconds};
    }
    std::string pg_url_;
};

TEST_F(PgStore, TheServiceKeepsItsDataInPostgres) {
    Open(PgOptions());
    Player a = Login("a"), b = Login("b");
    Call("UpdateUserData",
         {{"Data", {{"REAL_SAVE", "{\"save_version\":4}"}}}, {"Permission", "Public"}}, a.ticket);
    SetScore(a, "TopScore", 300);
    SetScore(a, "TopScore", 100);
    SetScore(b, "TopScore", 300);
    ASSERT_EQ(Call("UpdateUserTitleDisplayName", {{"DisplayName", "Ada"}}, a.ticket).status, 200);
    EXPECT_EQ(Call("UpdateUserTitleDisplayName", {{"DisplayName", "Ada"}}, b.ticket).code(), 1058);
    EXPECT_EQ(Call("RedeemCoupon", {{"CouponCode", "WELCOME500"}}, a.ticket).status, 200);
    EXPECT_EQ(Call("RedeemCoupon", {{"CouponCode", "WELCOME500"}}, a.ticket).code(), 1226);
    service().admin().SetContent("k", std::string("\0\xff", 2), "application/octet-stream");

    Open(PgOptions());  // a restart: everything comes back, ranks rebuilt from the database
    EXPECT_EQ(Login("a").id, a.id);
    EXPECT_EQ(
        Call("GetUserData", {{"PlayFabId", a.id}}, b.ticket).data()["Data"]["REAL_SAVE"]["Value"],
        "{\"save_version\":4}");
    json board =
        Call("GetLeaderboard", {{"StatisticName", "TopScore"}}, b.ticket).data()["Leaderboard"];
    ASSERT_EQ(board.size(), 2u);
    EXPECT_EQ(board[0]["PlayFabId"], a.id);  // reached 300 first, and kept it
    EXPECT_EQ(board[0]["DisplayName"], "Ada");
    EXPECT_EQ(service().admin().GetContent("k")->data, std::string("\0\xff", 2));
    EXPECT_FALSE(Call("GetTitleNews", json::object(), a.ticket).data()["News"].empty());
}

TEST_F(PgStore, TwoServicesOnOneDatabaseActAsOne) {
    auto one = Service::Open(PgOptions());
    auto two = Service::Open(PgOptions());
    Answer login =
        On(*one, "LoginWithCustomID",
           {{"TitleId", one->TitleId()}, {"CustomId", "shared"}, {"CreateAccount", true}}, "");
    std::string ticket = login.data()["SessionTicket"];
    // A ticket issued by one is good at the other; a write through one is read through the other.
    ASSERT_EQ(On(*one, "UpdateUserData", {{"Data", {{"k", "v"}}}}, ticket).status, 200);
    EXPECT_EQ(On(*two, "GetUserData", json::object(), ticket).data()["Data"]["k"]["Value"], "v");

    std::vector<std::string> tickets;
    for (int i = 0; i < 20; ++i)
        tickets.push_back(On(i % 2 ? *one : *two, "LoginWithCustomID",
                             {{"TitleId", one->TitleId()},
                              {"CustomId", "p" + std::to_string(i)},
                              {"CreateAccount", true}},
                             "")
                              .data()["SessionTicket"]);
    std::atomic<int> names{0}, coupons{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 20; ++i)
        threads.emplace_back([&, i] {
            Service& s = i % 2 ? *one : *two;
            if (On(s, "UpdateUserTitleDisplayName", {{"DisplayName", "OnlyOne"}}, tickets[i])
                    .status == 200)
                ++names;
            if (On(s, "RedeemCoupon", {{"CouponCode", "WELCOME500"}}, ticket).status == 200)
                ++coupons;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(names.load(), 1);
    EXPECT_EQ(coupons.load(), 1);

    // The same new identity logging in through both at once makes one account.
    std::string ids[2];
    std::thread x([&] {
        ids[0] =
            On(*one, "LoginWithCustomID",
               {{"TitleId", one->TitleId()}, {"CustomId", "twin"}, {"CreateAccount", true}}, "")
                .data()["PlayFabId"];
    });
    ids[1] = On(*two, "LoginWithCustomID",
                {{"TitleId", one->TitleId()}, {"CustomId", "twin"}, {"CreateAccount", true}}, "")
                 .data()["PlayFabId"];
    x.join();
    EXPECT_EQ(ids[0], ids[1]);
}

// No server may answer a top page from before another server's write: a score and a name set
// through one show through the other at once, however often it read the page before.
TEST_F(PgStore, ATopPageShowsTheOtherServersWritesAtOnce) {
    auto one = Service::Open(PgOptions());
    auto two = Service::Open(PgOptions());
    auto login = [&](Service& s, const char* who) {
        return On(s, "LoginWithCustomID",
                  {{"TitleId", s.TitleId()}, {"CustomId", who}, {"CreateAccount", true}}, "")
            .data()["SessionTicket"]
            .get<std::string>();
    };
    const std::string a = login(*one, "a"), b = login(*two, "b");
    const json top = {{"StatisticName", "Coin"}, {"MaxResultsCount", 10}};
    ASSERT_EQ(On(*one, "UpdatePlayerStatistics",
                 {{"Statistics", {{{"StatisticName", "Coin"}, {"Value", 10}}}}}, a)
                  .status,
              200);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(On(*one, "GetLeaderboard", top, a).data()["Leaderboard"].size(), 1u);
    ASSERT_EQ(On(*two, "UpdatePlayerStatistics",
                 {{"Statistics", {{{"StatisticName", "Coin"}, {"Value", 20}}}}}, b)
                  .status,
              200);
    json rows = On(*one, "GetLeaderboard", top, a).data()["Leaderboard"];
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(On(*two, "UpdateUserTitleDisplayName", {{"DisplayName", "Bee"}}, b).status, 200);
    EXPECT_EQ(On(*one, "GetLeaderboard", top, a).data()["Leaderboard"][0].value("DisplayName", ""),
              "Bee");
}

TEST_F(PgStore, ServersStartingTogetherMigrateOnce) {
    std::atomic<int> opened{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            try {
                auto store = dorvik::server::OpenPgStore(pg_url_);
                if (store->SchemaVersion() == dorvik::server::kPgSchemaVersion) ++opened;
            } catch (const dorvik::server::StoreError& e) {
                ADD_FAILURE() << e.what();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(opened.load(), 4);
    // A database nobody listens on is a clear StoreError, not a crash or a hang.
    EXPECT_THROW(dorvik::server::OpenPgStore("postgresql://dorvik@127.0.0.1:1/none"),
                 dorvik::server::StoreError);
}

// A database made by the first release (schema 1, without the database functions and read-only
// data) is brought up to date on start with its players, scores and data, and the calls that now
// use those functions and tables work on it.
TEST_F(PgStore, AStoreOfTheFirstSchemaIsMigratedWithItsData) {
    Open(PgOptions());
    Player a = Login("a");
    SetScore(a, "TopScore", 120);
    Call("UpdateUserData", {{"Data", {{"REAL_SAVE", "{\"save_version\":2}"}}}}, a.ticket);
    service_.reset();
    {
        PGconn* db = PQconnectdb(pg_url_.c_str());
        ASSERT_EQ(PQstatus(db), CONNECTION_OK) << PQerrorMessage(db);
        PGresult* r = PQexec(db,
                             "DROP FUNCTION dorvik_update_statistic; DROP FUNCTION dorvik_login; "
                             "DROP FUNCTION dorvik_drop_tickets; DROP TABLE read_only_data; "
                             "UPDATE schema_version SET version = 1");
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(db);
        PQclear(r);
        PQfinish(db);
    }

    Open(PgOptions());
    EXPECT_EQ(dorvik::server::OpenPgStore(pg_url_)->SchemaVersion(),
              dorvik::server::kPgSchemaVersion);
    Player again = Login("a");  // a known identity: dorvik_login
    EXPECT_EQ(again.id, a.id);
    SetScore(again, "TopScore", 90);  // dorvik_update_statistic keeps the best
    json board =
        Call("GetLeaderboard", {{"StatisticName", "TopScore"}}, again.ticket).data()["Leaderboard"];
    ASSERT_EQ(board.size(), 1u);
    EXPECT_EQ(board[0]["StatValue"], 120);
    EXPECT_EQ(
        Call("GetUserData", json::object(), again.ticket).data()["Data"]["REAL_SAVE"]["Value"],
        "{\"save_version\":2}");
    ASSERT_TRUE(service_->admin().SetReadOnlyData(a.id, "Rank", std::string("gold"), true));
    EXPECT_EQ(
        Call("GetUserReadOnlyData", json::object(), again.ticket).data()["Data"]["Rank"]["Value"],
        "gold");
}

}  // namespace
}  // namespace core_test
