#pragma once
// The day's course: every player flies the same course on the same UTC day, so its seed comes
// from the date alone. The game (to lay the course) and the service (to tell a day's run from
// any other) derive it the same way.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace flight {

// The day's board is one statistic; its version is the day number, so each day starts empty
// and earlier days stay readable.
inline constexpr const char* kDailyStatistic = "DailyScore";

// "YYYY-MM-DD" of the UTC day holding this Unix time.
std::string DayOf(int64_t unix_seconds);
// Days since 1970-01-01 of a "YYYY-MM-DD" date; nothing for anything else (a real calendar
// date, years 2000-2999).
std::optional<int64_t> DayNumber(std::string_view day);
// "YYYY-MM-DD" of a day number (the inverse of DayNumber).
std::string DayName(int64_t day_number);
// The course seed of that day; never 0 for a valid day, 0 for anything else.
uint64_t DailySeed(std::string_view day);

}  // namespace flight
