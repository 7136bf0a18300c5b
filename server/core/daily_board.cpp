/*
 * Converts between day numbers, the stored names of their boards and Unix time.
 */
#include "server/core/daily_board.h"

#include <charconv>

namespace dorvik::server {
namespace {
constexpr std::string_view kPrefix = "DailyScore@";
}  // namespace

std::string DailyBoardName(int64_t day_number) {
    return std::string(kPrefix) + std::to_string(day_number);
}

std::optional<int64_t> DailyBoardDay(std::string_view stored_name) {
    if (!stored_name.starts_with(kPrefix)) return std::nullopt;
    const std::string_view digits = stored_name.substr(kPrefix.size());
    int64_t n = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // The digits must fill the rest of the name: "DailyScore@20000" gives 20000, while
    // "DailyScore@", "DailyScore@5x" and "DailyScore@-1" give nothing.
    if (ec != std::errc() || end != digits.data() + digits.size() || n < 0) return std::nullopt;
    return n;
}

int64_t DayNumberOfMs(int64_t unix_ms) {
    constexpr int64_t kDayMs = 86400000;
    // Division truncates toward zero, so negative times are shifted to round down: -1 ms gives day
    // -1, not 0.
    return unix_ms >= 0 ? unix_ms / kDayMs : (unix_ms - kDayMs + 1) / kDayMs;
}

}  // namespace dorvik::server
