#pragma once
// Checking a run before a verified statistic counts. The core knows no flight rules: a
// program that has them (dorvik-server, the game with its embedded service) registers a
// checker at start, before any service opens, and `submitRun` asks it. Without one, every run
// is refused, so a verified board never takes a score nobody flew.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dorvik::server {

struct RunVerdict {
    bool accepted = false;
    int32_t score = 0, coins = 0, rescues = 0;  // the run as flown again
    uint64_t run_seed = 0;                      // the course the record flew
    std::string reason;   // when refused, one word: Damaged, TooLarge, FutureVersion, ...
    std::string message;  // for people: what is wrong
};

// Called from any worker thread at once: it must keep no state between calls.
using RunChecker = std::function<RunVerdict(std::span<const uint8_t> record)>;

void RegisterRunChecker(RunChecker check);
// The registered checker's verdict; "NoChecker" when this program registered none.
RunVerdict CheckRun(std::span<const uint8_t> record);

// The day's course, from the same program: the number of a "YYYY-MM-DD" day (days since
// 1970-01-01; nothing for anything else) and that day's course seed. Without it no run counts
// as a day's run.
struct DailyCourseRule {
    std::function<std::optional<int64_t>(std::string_view day)> day_number;
    std::function<uint64_t(std::string_view day)> seed;
};
void RegisterDailyCourse(DailyCourseRule rule);
const DailyCourseRule& DailyCourse();

}  // namespace dorvik::server
