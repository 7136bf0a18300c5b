#include "server/core/util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

// The plain formatting, for comparison with the one that keeps the last second.
std::string Expected(int64_t ms) {
    int64_t secs = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms - secs * 1000));
    return buf;
}

// Same second again, the next millisecond, the next second, back in time, before 1970, a leap
// day, another year: each call answers its own time, never the one kept from the last.
TEST(IsoTimeTest, EveryCallFormatsItsOwnTime) {
    const int64_t day = 1767225600000;  // 2026-01-01T00:00:00.000Z
    const std::vector<int64_t> times = {
        day, day,   day + 1, day + 999,    day + 1000, day - 1,       day + 999,     0,
        -1,  -1000, -1001,   951782400123, day,        4102444799999, day + 86400000};
    for (int64_t ms : times) EXPECT_EQ(dorvik::server::IsoTime(ms), Expected(ms)) << ms;
    EXPECT_EQ(dorvik::server::IsoTime(day + 61001), "2026-01-01T00:01:01.001Z");
    EXPECT_EQ(dorvik::server::IsoTime(-1), "1969-12-31T23:59:59.999Z");
}

TEST(IsoTimeTest, ThreadsDoNotShareTheKeptSecond) {
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int64_t i = 0; i < 5000; ++i) {
                int64_t ms = 1767225600000 + t * 3600000 + i * 7;
                if (dorvik::server::IsoTime(ms) != Expected(ms)) ++wrong[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[t], 0) << t;
}

}  // namespace
