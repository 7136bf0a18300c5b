#pragma once
// The day's board: one statistic whose version is the UTC day number, so each day starts empty
// and earlier days stay readable. The stores know nothing of versions: a day's rows are kept
// under a name of their own, which no player can post to (it is no statistic of the title).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dorvik::server {

inline constexpr const char* kDailyStatistic = "DailyScore";
// A day's run may wait this many days for the service (flown offline); older ones are refused.
inline constexpr int64_t kDailyDaysKept = 7;

// The stored name of that day's rows, and back (nothing for any other name).
std::string DailyBoardName(int64_t day_number);
std::optional<int64_t> DailyBoardDay(std::string_view stored_name);
// The UTC day number of a Unix time in milliseconds.
int64_t DayNumberOfMs(int64_t unix_ms);

}  // namespace dorvik::server
