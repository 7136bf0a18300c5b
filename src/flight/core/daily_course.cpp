/*
 * Converts Unix time to a UTC day name, and a day name to a course seed. DayOf and DayName go from
 * number to text, DayNumber parses and checks the text, and DailySeed builds on it, so the same
 * date gives the same seed everywhere.
 */
#include "flight/core/daily_course.h"

#include <fmt/format.h>

namespace flight {

namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian), and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years run from March here, so January and February belong to the year before and the leap
    // day comes last.
    y -= m <= 2;
    // Division truncates toward zero; subtracting 399 first rounds negative years down instead.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

bool Digits(std::string_view s, int& out) {
    out = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    // Empty text is refused. There is no overflow check, as callers pass four digits at most.
    return !s.empty();
}

// SplitMix64's finaliser: spreads consecutive day numbers over the whole seed range.
uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

}  // namespace

std::string DayOf(int64_t unix_seconds) {
    int64_t days = unix_seconds / 86400;
    // Rounds down before 1970: second -1 divides to day 0 and is corrected to -1, giving
    // 1969-12-31.
    if (unix_seconds % 86400 < 0) --days;
    return DayName(days);
}

std::optional<int64_t> DayNumber(std::string_view day) {
    // The length check comes first, since the indexing and the substr calls rely on ten
    // characters.
    if (day.size() != 10 || day[4] != '-' || day[7] != '-') return std::nullopt;
    int y = 0, m = 0, d = 0;
    if (!Digits(day.substr(0, 4), y) || !Digits(day.substr(5, 2), m) ||
        !Digits(day.substr(8, 2), d))
        return std::nullopt;
    if (y < 2000 || y > 2999 || m < 1 || m > 12 || d < 1) return std::nullopt;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The month must already be checked, as it indexes the table. February 29 passes in 2000 and
    // 2024 but not in 2100.
    if (d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return std::nullopt;
    return DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
}

std::string DayName(int64_t day_number) {
    int64_t y = 0;
    unsigned m = 0, d = 0;
    CivilFromDays(day_number, y, m, d);
    return fmt::format("{:04}-{:02}-{:02}", y, m, d);
}

uint64_t DailySeed(std::string_view day) {
    const auto n = DayNumber(day);
    if (!n) return 0;
    const uint64_t seed = Mix(0x4441494C59000000ull ^ static_cast<uint64_t>(*n));
    // Zero is the answer for an invalid day, so a valid day that mixes to zero gets 1.
    return seed == 0 ? 1 : seed;
}

}  // namespace flight
