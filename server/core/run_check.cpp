/*
 * Holds the run checker and the daily course rule that a program registers, each in a static made
 * on first use; registering again replaces the earlier one. No lock guards them, so registration
 * must be over before other threads call.
 */
#include "server/core/run_check.h"

#include <utility>

namespace dorvik::server {
namespace {
RunChecker& Checker() {
    static RunChecker checker;
    return checker;
}
}  // namespace

void RegisterRunChecker(RunChecker check) {
    Checker() = std::move(check);
}

RunVerdict CheckRun(std::span<const uint8_t> record) {
    if (const RunChecker& check = Checker()) return check(record);
    return {false, 0, 0, 0, 0, "NoChecker", "this service cannot fly runs, so it takes none"};
}

namespace {
DailyCourseRule& Daily() {
    static DailyCourseRule rule;
    return rule;
}
}  // namespace

void RegisterDailyCourse(DailyCourseRule rule) {
    Daily() = std::move(rule);
}

const DailyCourseRule& DailyCourse() {
    return Daily();
}

}  // namespace dorvik::server
