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
#include <vector>

#include "flight/core/course_plan.h"
#include "flight/core/flight_rules.h"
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

// A record flown one physics step at a time, for whoever wants to watch it fly (the game's
// ghost of the best run). ReFly is this stepper run to its end, so both fly the same run.
class RunStepper {
public:
    // The record is copied: the stepper may outlive it.
    explicit RunStepper(RunRecord record);
    // The course plan points into itself: a stepper stays where it was made.
    RunStepper(const RunStepper&) = delete;
    RunStepper& operator=(const RunStepper&) = delete;

    // The input of the current step, then its physics step. False once the run has ended (or
    // was refused): result() says which, and nothing moves any more.
    bool Advance();
    bool Done() const { return done_; }
    const ReFlyResult& result() const { return result_; }

    // Physics steps flown; the next Advance handles the input noted at this step.
    int64_t StepCount() const { return step_; }
    // The step of the first press (the run's start), -1 for a record without one.
    int64_t FirstPressStep() const;
    Point Place() const { return place_; }
    const FlyerState& Flyer() const { return flyer_; }
    bool Rising() const { return rising_; }  // the last step rose: the flying look
    bool Started() const { return started_; }

private:
    // What the flyer can touch. Contacts of one step are handled in the engine's order: the
    // ground and the ceiling (made with the scene) before the course's walls, coins and cage.
    struct Thing {
        enum Kind { Ground, Ceiling, Wall, Coin, Cage } kind;
        Box box;
        bool live = true;  // coins and the cage: can still be taken
        bool touching = false;
    };

    void Finish(ReFlyResult result);
    void Press(int64_t step);
    void StartCourse();
    void Step(int64_t step);
    void MakeWall();
    void Contacts(int64_t step);

    RunRecord record_;
    CoursePlan plan_;
    FlyerState flyer_;
    Point place_{0, geometry::kFlyerStartY};
    float camera_x_ = geometry::kCameraLead;
    std::vector<Thing> things_;
    bool started_ = false;
    bool course_started_ = false;
    int64_t first_press_ = 0;
    bool playing_ = true;  // the scene's run flag: on from the demo until the ground
    bool over_ = false;
    int64_t end_step_ = 0;
    int32_t score_ = 0, coins_ = 0, rescues_ = 0;
    bool rising_ = false;
    // The input loop's place.
    int64_t step_ = 0;
    size_t next_ = 0;
    int held_ = 0;
    int64_t last_press_ = -1;
    bool done_ = false;
    ReFlyResult result_;
};

// Flies a decoded record; refuses impossible input and runs that do not end.
ReFlyResult ReFly(const RunRecord& record);
// Reads, flies and compares with the claim: ok only when the run ends where the record says.
ReFlyResult Verify(std::span<const uint8_t> bytes);

}  // namespace flight
