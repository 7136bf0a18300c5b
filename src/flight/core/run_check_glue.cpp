#include "flight/core/run_check_glue.h"

#include "flight/core/daily_course.h"
#include "flight/core/refly.h"
#include "server/core/run_check.h"

namespace flight {

void RegisterServiceRunChecker() {
    dorvik::server::RegisterRunChecker([](std::span<const uint8_t> record) {
        const ReFlyResult r = Verify(record);
        dorvik::server::RunVerdict v;
        v.accepted = r.ok();
        v.score = r.outcome.score;
        v.coins = r.outcome.coins;
        v.rescues = r.outcome.rescues;
        // Decoding again costs nothing beside the flight; it keeps the flight's answer lean.
        if (v.accepted) v.run_seed = DecodeRun(record).record.run_seed;
        if (!r.ok()) {
            v.reason = std::string(RefusalName(r.refusal));
            v.message = r.reason;
        }
        return v;
    });
    dorvik::server::RegisterDailyCourse({DayNumber, DailySeed});
}

// A program that links the checker's objects gets it registered before main(): the server
// hosts a service without including the game's folders.
namespace {
[[maybe_unused]] const bool registered = (RegisterServiceRunChecker(), true);
}  // namespace

}  // namespace flight
