/*
 * Runs service calls in-process and turns each response into an Answer a test can query. SetUp
 * prepares the scratch folder, the database and the clock, MakeOptions binds them into Options,
 * and Open starts a Service from those. Login, SetScore and Call all go through Raw, which opens
 * the service on first use; a test wanting other options passes them to Open itself. The clock and
 * the log are shared with the service through callbacks, under one mutex.
 */
#pragma once
// A fresh service per test: its own store in a scratch folder, a clock the test moves, and the
// log lines kept so a test can check what reached them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "server/core/admin.h"
#include "server/core/pg_cluster.h"
#include "server/core/service.h"

#ifndef DORVIK_TEST_ASSETS
#define DORVIK_TEST_ASSETS "assets"
#endif

namespace core_test {

using dorvik::server::Options;
using dorvik::server::Request;
using dorvik::server::Response;
using dorvik::server::Service;
using nlohmann::json;

// data() needs a body that has "data", because the const operator[] cannot insert a missing key;
// error() and code() fall back to "" and 0.
struct Answer {
    int status = 0;
    json body;
    int retry_after = 0;
    const json& data() const { return body["data"]; }
    std::string error() const { return body.value("error", ""); }
    int code() const { return body.value("errorCode", 0); }
};

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Suite, test and process id keep parallel runs apart. A parameterized name contains
        // slashes, so the path nests, which create_directories copes with.
        dir_ = std::filesystem::temp_directory_path() /
               (std::string("dorvik_core_") + info->test_suite_name() + "_" + info->name() + "_" +
                std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        if (store_ == "postgresql") {
            if (!PgCluster::Get().ok())
                GTEST_SKIP() << "PostgreSQL tests skipped: " << PgCluster::Get().why();
            std::string name = std::string(info->test_suite_name()) + "_" + info->name();
            std::string db = "t_";
            // Keeps lower-case letters and digits until the name is 40 long, so it can stand
            // unquoted in SQL. The hash of the full name tells apart tests whose first 40
            // characters agree; with it the name has at most 51 characters, under PostgreSQL's
            // limit of 63.
            for (char ch : name)
                if (std::isalnum(static_cast<unsigned char>(ch)) && db.size() < 40)
                    db.push_back(static_cast<char>(std::tolower(ch)));
            db += "_" + std::to_string(std::hash<std::string>{}(name) % 1000000007);
            pg_url_ = PgCluster::Get().NewDatabase(db);
            ASSERT_FALSE(pg_url_.empty()) << "no database " << db;
        }
        now_ =
            std::chrono::system_clock::time_point(std::chrono::seconds(1798761600));  // 2027-01-01
    }
    void TearDown() override {
        // The service goes first, so that it no longer uses the folder when that is deleted.
        service_.reset();
        std::filesystem::remove_all(dir_);
    }

    std::string DbPath() const { return (dir_ / "backend.sqlite").string(); }
    // The game's title content, with the best-score board taking plain numbers: these tests
    // work the boards' machinery with any values they like. GameTitleJson() is the title as
    // shipped, whose best-score board takes only checked runs.
    static std::string GameTitleJson() {
        return std::string(DORVIK_TEST_ASSETS) + "/backend/title.json";
    }
    std::string TitleJson() const {
        const std::filesystem::path plain = dir_ / "title_plain_best.json";
        // Written once per test, then reused by later Open calls. The temporary stream closes at
        // the end of its statement, so the file is complete before its path is returned.
        if (!std::filesystem::exists(plain)) {
            std::ifstream in(GameTitleJson());
            nlohmann::json title = nlohmann::json::parse(in);
            title["statistics"]["TopScore"].erase("verified");
            std::ofstream(plain) << title.dump();
        }
        return plain.string();
    }

    Options MakeOptions(bool with_title = true) {
        Options o;
        o.db_url = store_ == "postgresql" ? pg_url_ : "sqlite:" + DbPath();
        o.title_json_path = with_title ? TitleJson() : "";
        // Both callbacks capture the fixture, so a service opened with these options must not
        // outlive it.
        o.now = [this] {
            std::lock_guard lock(clock_mu_);
            return now_;
        };
        o.log = [this](const std::string& line) {
            std::lock_guard lock(clock_mu_);
            log_.push_back(line);
        };
        return o;
    }
    Service& Open(Options o) {
        // The old service closes before the new one opens on the same data, which makes a second
        // Open act as a restart. References from an earlier Open are dead afterwards.
        service_.reset();
        service_ = Service::Open(o);
        return *service_;
    }
    Service& Open() { return Open(MakeOptions()); }
    Service& service() {
        if (!service_) Open();
        return *service_;
    }
    void Advance(std::chrono::milliseconds d) {
        std::lock_guard lock(clock_mu_);
        now_ += d;
    }

    // Takes the body as text, so a test can send malformed JSON. An answer that is not JSON makes
    // parse throw, which fails the test.
    Answer Raw(const std::string& call, const std::string& body, const std::string& ticket = "",
               const std::string& type = "application/json", const std::string& remote = "") {
        Response r = service().Handle(Request{call, body, ticket, type, remote});
        Answer a;
        a.status = r.status;
        a.body = json::parse(r.body);
        a.retry_after = r.retry_after_seconds;
        return a;
    }
    Answer Call(const std::string& call, const json& body, const std::string& ticket = "") {
        return Raw(call, body.dump(), ticket);
    }

    struct Player {
        std::string id;
        std::string ticket;
    };
    Player Login(const std::string& custom_id) {
        Answer a = Call(
            "LoginWithCustomID",
            {{"TitleId", service().TitleId()}, {"CustomId", custom_id}, {"CreateAccount", true}});
        // EXPECT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(a.status, 200) << a.body.dump();
        return {a.data().value("PlayFabId", ""), a.data().value("SessionTicket", "")};
    }
    void SetScore(const Player& p, const std::string& stat, int value) {
        Answer a = Call("UpdatePlayerStatistics",
                        {{"Statistics", {{{"StatisticName", stat}, {"Value", value}}}}}, p.ticket);
        // A failure here ends only this helper; the calling test goes on.
        ASSERT_EQ(a.status, 200) << a.body.dump();
    }

    std::string store_ = "sqlite";  // or "postgresql"
    std::string pg_url_;
    std::filesystem::path dir_;
    std::mutex clock_mu_;
    std::chrono::system_clock::time_point now_;
    std::vector<std::string> log_;
    // Declared last, so it is destroyed before the clock, log and mutex its callbacks use.
    std::unique_ptr<Service> service_;
};

// A suite that runs each of its tests on both stores.
class BothStores : public CoreTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        // Must come before CoreTest::SetUp, which reads store_ to decide whether to create a
        // database.
        store_ = GetParam();
        CoreTest::SetUp();
    }
};

#define CORE_TEST_ON_BOTH_STORES(suite)                                                \
    INSTANTIATE_TEST_SUITE_P(Stores, suite, ::testing::Values("sqlite", "postgresql"), \
                             [](const auto& info) { return info.param; })

}  // namespace core_test
