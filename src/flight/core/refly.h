#pragma once
// ReFly: a run record flown again with no scene, no window and no clock: the course from the
// record's seed, the flyer stepped and its contacts found exactly as the game's engine does.
// It holds no global state, so any thread may fly any number of records at once.
//
// The work per record is bounded: the reader takes at most 64 KB, and a run that has not
// reached the ground after kMaxSteps physics steps (an hour at 50 steps a second) is refused.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "flight/core/run_record.h"

namespace flight {

constexpr int64_t kMaxSteps = 60 * 60 * 50;

// The game versions whose rules this build flies; a record from any other version is refused,
// never scored with rules it was not flown with.
std::span<const std::string_view> SupportedGameVersions();
bool IsSupportedGameVersion(std::string_view version);

// Where the flyer lies at the end, in four bytes: a record moved by one press rarely ends
// with the same bits.
uint32_t EndCheck(int64_t end_step, float x, float y);

struct ReFlyResult {
    RunOutcome outcome;
    Refusal refusal = Refusal::None;
    std::string reason;
    bool ok() const { return refusal == Refusal::None; }
};

// Flies a decoded record; refuses impossible input and runs that do not end.
ReFlyResult ReFly(const RunRecord& record);
// Reads, flies and compares with the claim: ok only when the run ends where the record says.
ReFlyResult Verify(std::span<const uint8_t> bytes);

}  // namespace flight
