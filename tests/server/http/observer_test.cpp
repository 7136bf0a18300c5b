/*
 * Checks the two observers of finished requests: the access log, which turns a RequestRecord into
 * one line of JSON, and the metrics, which count records and render them as a text page. Both are
 * fed with records from Record(), without a server. The metrics tests look for exact lines in the
 * rendered page, so label order and number format are part of what they hold fixed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "server/http/access_log.h"
#include "server/http/metrics.h"

namespace dorvik::server::http {
namespace {

// The duration is fixed at 300 microseconds, which the tests below expect as 0.3 in the log and in
// the 0.0005 s bucket of the histogram.
RequestRecord Record(std::string_view target, int status, std::string_view answer) {
    RequestRecord r;
    r.peer = "127.0.0.1";
    r.method = "POST";
    r.target = target;
    r.status = status;
    r.answer = answer;
    r.took = std::chrono::microseconds(300);
    return r;
}

TEST(AccessLog, ALineIsOneJsonObjectWhateverThePeerSends) {
    // A forwarded address is the client's text: quotes, a newline and bytes that are no UTF-8.
    std::string peer = "1.2.3.4\"\n\xff\xfe";
    RequestRecord r =
        Record("/Client/GetTime?x=1", 429, R"({"error":"APIClientRequestRateLimitExceeded"})");
    r.peer = peer;
    // The time is in milliseconds since 1970: 1766649600 seconds is 08:00:00 on 25 December 2025,
    // and the last three digits become ".123".
    std::string line = AccessLine(r, 1766649600123LL);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    auto entry = nlohmann::json::parse(line);
    EXPECT_EQ(entry["time"], "2025-12-25T08:00:00.123Z");
    EXPECT_EQ(entry["call"], "GetTime");
    EXPECT_EQ(entry["status"], 429);
    EXPECT_EQ(entry["error"], "APIClientRequestRateLimitExceeded");
    EXPECT_EQ(entry["ms"], 0.3);
}

TEST(Metrics, NamesComeFromTheAnswerSoClientsCannotMakeUpSeries) {
    struct Case {
        const char* target;
        int status;
        const char* answer;
        const char* counted_as;
    };
    // Three rows ask for different made-up calls, and the error in their answers folds them into
    // one "unknown" series, hence the count of 3 below.
    const Case cases[] = {
        {"/Client/GetTime", 200, "{}", "GetTime"},
        {"/Client/MadeUp1", 404, R"({"error":"InvalidAPIEndpoint"})", "unknown"},
        {"/Client/MadeUp2", 404, R"({"error":"InvalidAPIEndpoint"})", "unknown"},
        {"/Client/a%22b", 404, R"({"error":"InvalidAPIEndpoint"})", "unknown"},
        {"/healthz", 200, "{}", "healthz"},
        {"/content/a/b.png", 404, R"({"error":"ContentNotFound"})", "content"},
        {"/../etc", 404, "{}", "other"},
    };
    Metrics metrics("9.9.9", "sqlite");
    for (const auto& c : cases) metrics.Request(Record(c.target, c.status, c.answer));
    std::string page = metrics.Render();
    EXPECT_NE(page.find("dorvik_requests_total{call=\"unknown\",status=\"404\"} 3\n"),
              std::string::npos)
        << page;
    for (const auto& c : cases) {
        EXPECT_NE(page.find(std::string("call=\"") + c.counted_as + "\""), std::string::npos)
            << c.target;
    }
    EXPECT_EQ(page.find("MadeUp"), std::string::npos);
    EXPECT_NE(page.find("dorvik_build_info{version=\"9.9.9\",store=\"sqlite\"} 1\n"),
              std::string::npos);
    EXPECT_NE(
        page.find("dorvik_request_duration_seconds_bucket{call=\"GetTime\",le=\"0.0005\"} 1\n"),
        std::string::npos)
        << page;
}

// Requests counted from several loop threads at once, by call and status, with statuses in
// order; a second Metrics made on the same threads starts from nothing.
TEST(Metrics, CountsFromManyThreadsAddUpAndStayWithTheirMetrics) {
    // Both rounds expect the same totals. The main thread counts the 999 in each round, so a count
    // it kept from the first Metrics would show as 2 in the second.
    for (int round = 0; round < 2; ++round) {
        auto metrics = std::make_unique<Metrics>("9.9.9", "sqlite");
        std::vector<std::thread> loops;
        // Four threads with 1000 turns each give 4000 answers of 200, 400 of 429 (every tenth
        // turn) and 40 of 503 (every hundredth).
        for (int t = 0; t < 4; ++t) {
            loops.emplace_back([&metrics] {
                for (int i = 0; i < 1000; ++i) {
                    metrics->Request(Record("/Client/GetTime", 200, "{}"));
                    if (i % 10 == 0) metrics->Request(Record("/Client/GetTime", 429, "{}"));
                    if (i % 100 == 0) metrics->Request(Record("/healthz", 503, "{}"));
                }
            });
        }
        for (auto& loop : loops) loop.join();
        metrics->Request(Record("/healthz", 999, "{}"));  // no status the front sends
        std::string page = metrics->Render();
        // The list holds two strings of two lines each, joined by the compiler. Each pair must
        // stand together in the page, which is what checks the order of the statuses.
        for (const char* line : {"dorvik_requests_total{call=\"GetTime\",status=\"200\"} 4000\n"
                                 "dorvik_requests_total{call=\"GetTime\",status=\"429\"} 400\n",
                                 "dorvik_requests_total{call=\"healthz\",status=\"503\"} 40\n"
                                 "dorvik_requests_total{call=\"healthz\",status=\"999\"} 1\n"}) {
            EXPECT_NE(page.find(line), std::string::npos) << round << "\n" << page;
        }
        // The duration series is not split by status: 4000 and 400 make 4400.
        EXPECT_NE(page.find("dorvik_request_duration_seconds_count{call=\"GetTime\"} 4400\n"),
                  std::string::npos)
            << page;
    }
}

}  // namespace
}  // namespace dorvik::server::http
