#pragma once
// RunRecord: a run as a few hundred bytes: who flew, on which course, when the jump was
// pressed and released (in physics steps since the game scene began), and what the run is
// claimed to have scored. The course and every contact follow from these, so the record can
// be flown again (flight/core/refly.h).
//
// Wire form, little-endian, varints are LEB128:
//   "DRUN" | varint format | varint n, n bytes game version | varint run seed | varint character
//   | f32 fixed step | f32 view width | u8 cage possible | varint n, n varint cage candidates
//   | varint course delay (steps from the first press to the frame that placed the first wall)
//   | varint n, n varint events (steps since the last event << 1 | 1 for a release)
//   | varint score | varint coins | varint rescues | varint end step | u32 end check | u32 CRC-32
// The reader is for records from anywhere: it checks size, every field and the checksum, and
// says why it refuses.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace flight {

struct JumpEvent {
    int64_t step = 0;  // physics steps flown before the press or release
    bool release = false;
};

struct RunOutcome {
    int32_t score = 0;
    int32_t coins = 0;
    int32_t rescues = 0;
    int64_t end_step = 0;    // the step in which the flyer reached the ground
    uint32_t end_check = 0;  // where it lay then (see refly.h)
    bool operator==(const RunOutcome&) const = default;
};

struct RunRecord {
    static constexpr uint32_t kFormat = 1;
    uint32_t format = kFormat;
    std::string game_version;
    uint64_t run_seed = 0;
    int character = 0;
    float fixed_step = 0.02f;
    float view_width = 720;
    bool cage_possible = false;
    std::vector<int> cage_candidates;
    int64_t course_delay = 0;
    std::vector<JumpEvent> events;
    RunOutcome claim;
};

enum class Refusal {
    None,
    TooLarge,            // over kMaxRecordBytes
    Damaged,             // truncated, bad checksum, a field out of range
    FutureVersion,       // a newer format than this build reads
    UnknownGameVersion,  // a game version whose rules this build does not have
    UnsupportedStep,     // a physics step the rules were not made for
    ImpossibleInput,     // two presses in one step, a release with nothing pressed, ...
    TooLong,             // the run does not end within the longest run we fly
    Differs,             // flown again, the run does not end where the record says
};
std::string_view RefusalName(Refusal r);

constexpr size_t kMaxRecordBytes = 64 * 1024;
constexpr int kCharacterKinds = 20;
constexpr int64_t kMaxCourseDelay = 64;  // a frame holds at most 16 steps

std::vector<uint8_t> EncodeRun(const RunRecord& record);

struct DecodedRun {
    RunRecord record;
    Refusal refusal = Refusal::None;
    std::string reason;  // for people: what is wrong and where
    bool ok() const { return refusal == Refusal::None; }
};
DecodedRun DecodeRun(std::span<const uint8_t> bytes);

// The record as text for a JSON member (standard base64 with padding).
std::string RunToBase64(std::span<const uint8_t> bytes);
// And back; nothing for text that is not standard base64 with padding, or that decodes to more
// than a record may hold.
std::optional<std::vector<uint8_t>> RunFromBase64(std::string_view text);

}  // namespace flight
