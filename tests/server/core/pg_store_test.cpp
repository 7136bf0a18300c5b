// The PostgreSQL store, against a throwaway cluster started for these tests on loopback (skipped
// with a clear line when the PostgreSQL server programs are not installed): the service on it,
// two services on one database acting as one, and two servers migrating one schema at once.
#include "server/core/pg_store.h"

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "server/core/core_fixture.h"

namespace core_test {
namespace {

namespace fs = std::filesystem;

std::string PgBin() {
    if (!fs::exists("/usr/lib/postgresql")) return "";
    for (auto& v : fs::directory_iterator("/usr/lib/postgresql"))
        if (fs::exists(v.path() / "bin" / "initdb")) return (v.path() / "bin").string();
    return "";
}

int FreePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

// One cluster for the whole suite; each test gets a database of its own.
class PgCluster {
public:
    static PgCluster& Get() {
        static PgCluster cluster;
        return cluster;
    }
    bool ok() const { return !url_.empty(); }
    const std::string& why() const { return why_; }
    std::string NewDatabase(const std::string& name) {
        PGconn* c = PQconnectdb((url_ + "/postgres").c_str());
        PQsetNoticeProcessor(
            c, [](void*, const char*) {}, nullptr);
        PQclear(PQexec(c, ("DROP DATABASE IF EXISTS " + name).c_str()));
        PGresult* r = PQexec(c, ("CREATE DATABASE " + name).c_str());
        bool made = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        PQfinish(c);
        return made ? url_ + "/" + name : "";
    }
    ~PgCluster() {
        if (!dir_.empty()) {
            Run(As() + bin_ + "/pg_ctl -D " + (dir_ / "data").string() + " -m immediate stop");
            fs::remove_all(dir_);
        }
    }

private:
    PgCluster() {
        bin_ = PgBin();
        if (bin_.empty()) {
            why_ = "the PostgreSQL server programs are not installed (postgresql)";
            return;
        }
        dir_ = fs::temp_directory_path() / ("dorvik_pg_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        if (geteuid() == 0 && std::system(("chown postgres " + dir_.string()).c_str()) != 0) {
            why_ = "cannot hand the cluster folder to the postgres user";
            return;
        }
        int port = FreePort();
        std::string data = (dir_ / "data").string();
        if (Run(As() + bin_ + "/initdb -D " + data + " -A trust -U dorvik --no-sync") != 0 ||
            Run(As() + bin_ + "/pg_ctl -D " + data + " -l " + (dir_ / "log").string() +
                " -w -o \"-p " + std::to_string(port) + " -k " + dir_.string() +
                " -c listen_addresses=127.0.0.1 -c fsync=off\" start") != 0) {
            why_ = "the throwaway PostgreSQL cluster did not start (see " + dir_.string() + "/log)";
            return;
        }
        url_ = "postgresql://dorvik@127.0.0.1:" + std::to_string(port);
    }
    static std::string As() { return geteuid() == 0 ? "runuser -u postgres -- " : ""; }
    static int Run(const std::string& cmd) {
        return std::system((cmd + " >/dev/null 2>&1").c_str());
    }

    std::string bin_, url_, why_;
    fs::path dir_;
};

class PgStore : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        if (!PgCluster::Get().ok())
            GTEST_SKIP() << "PostgreSQL tests skipped: " << PgCluster::Get().why();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (auto& ch : name) ch = static_cast<char>(std::tolower(ch));
        url_ = PgCluster::Get().NewDatabase("t_" + name);
        ASSERT_FALSE(url_.empty());
    }
    Options PgOptions() {
        Options o = MakeOptions();
        o.db_url = url_;
        return o;
    }
    Answer On(Service& s, const std::string& call, const json& body, const std::string& ticket) {
        Response r = s.Handle(Request{call, body.dump(), ticket, "application/json", ""});
        return Answer{r.status, json::parse(r.body), r.retry_after_seconds};
    }
    std::string url_;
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

TEST_F(PgStore, ServersStartingTogetherMigrateOnce) {
    std::atomic<int> opened{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            try {
                auto store = dorvik::server::OpenPgStore(url_);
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

}  // namespace
}  // namespace core_test
