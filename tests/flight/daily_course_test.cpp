/*
 * Checks how seconds, day numbers and day names turn into one another, and the seed made from a
 * name. One test takes each day from 2000 to 2100 from number to name, back again and on to its
 * seed. The other feeds in names that must give no day number and seed zero.
 */
#include "flight/core/daily_course.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(DailyCourse, DaysRoundTripAndEveryDayHasItsOwnSeed) {
    EXPECT_EQ(flight::DayOf(0), "1970-01-01");
    EXPECT_EQ(flight::DayOf(1798156800 - 1), "2026-12-24");  // the second before midnight UTC
    EXPECT_EQ(flight::DayOf(1798156800), "2026-12-25");
    // Needs rounding down: plain integer division would put -1 on day 0.
    EXPECT_EQ(flight::DayOf(-1), "1969-12-31");
    const int64_t first = *flight::DayNumber("2000-01-01");
    const int64_t last = *flight::DayNumber("2100-12-31");
    std::set<uint64_t> seeds;
    for (int64_t n = first; n <= last; ++n) {
        const std::string day = flight::DayName(n);
        ASSERT_EQ(flight::DayNumber(day), n) << day;
        const uint64_t seed = flight::DailySeed(day);
        // Zero is the answer for a name that is no day.
        ASSERT_NE(seed, 0u) << day;
        seeds.insert(seed);
    }
    // The set drops duplicates, so a full count means no two days share a seed.
    EXPECT_EQ(seeds.size(), static_cast<size_t>(last - first + 1));
    EXPECT_EQ(flight::DailySeed("2026-12-25"), flight::DailySeed("2026-12-25"));
}

TEST(DailyCourse, OnlyRealDatesAreDays) {
    for (const char* bad :
         {"", "2026-12-32", "2026-02-29", "1999-12-31", "3000-01-01", "2026-1-05", "2026/12/25",
          "2026-12-25 ", "２026-12-25", "abcd-ef-gh", "2026-00-10", "2026-13-01", "+026-12-25"}) {
        EXPECT_FALSE(flight::DayNumber(bad)) << bad;
        EXPECT_EQ(flight::DailySeed(bad), 0u) << bad;
    }
    EXPECT_TRUE(flight::DayNumber("2024-02-29"));
    EXPECT_FALSE(flight::DayNumber("2100-02-29"));
    EXPECT_TRUE(flight::DayNumber("2000-02-29"));
}

}  // namespace
