/*
 * Flies a run record again step by step and works out where it ends. Verify decodes the bytes,
 * ReFly drives a RunStepper until Advance returns false, and Verify compares the result with the
 * record's claim. Within Advance the input of the current step goes first; then the flyer moves,
 * its contacts are found and a wall may be placed. Contacts marks the run as over, and the
 * following Advance turns that into a result. A refusal ends the stepper early through Finish.
 */
#include "flight/core/refly.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <vector>

#include "flight/core/course_plan.h"
#include "flight/core/flight_rules.h"

namespace flight {
namespace {

using namespace geometry;

constexpr std::string_view kVersions[] = {"1.0.0"};

ReFlyResult Refuse(Refusal r, std::string reason) {
    ReFlyResult out;
    out.refusal = r;
    out.reason = std::move(reason);
    return out;
}

// What no run can hold, found before flying a step.
ReFlyResult Check(const RunRecord& record) {
    if (!IsSupportedGameVersion(record.game_version))
        return Refuse(Refusal::UnknownGameVersion,
                      fmt::format("no rules for game version '{}'", record.game_version));
    // Compared exactly, because another step length would round differently along the way. NaN is
    // unequal to everything, so it is refused as well.
    if (record.fixed_step != 0.02f)
        return Refuse(Refusal::UnsupportedStep,
                      fmt::format("the rules fly a 0.02 s step, not {}", record.fixed_step));
    if (record.events.empty() || record.events.front().release)
        return Refuse(Refusal::ImpossibleInput, "the run never starts: it has no first press");
    for (size_t i = 1; i < record.events.size(); ++i)
        if (record.events[i].step < record.events[i - 1].step)
            return Refuse(Refusal::ImpossibleInput, "events out of order");
    // The events are known to be in order here, so the last one has the highest step.
    if (record.events.back().step > kMaxSteps)
        return Refuse(Refusal::TooLong, fmt::format("input after step {}", kMaxSteps));
    return {};
}

}  // namespace

// plan_ is built from record_ because r has already been moved from; this needs record_ to be
// declared before plan_ in the class.
RunStepper::RunStepper(RunRecord r)
    : record_(std::move(r)),
      plan_(record_.run_seed, CageSetup{record_.cage_possible, record_.cage_candidates}) {
    StartDemo(flyer_);
    // Contacts walks things_ in order and MakeWall appends to it, so these two must go in first to
    // stay in front.
    things_.push_back({Thing::Ground, {}, true, false});
    things_.push_back({Thing::Ceiling, {}, true, false});
    // A refused record is finished at once: the first Advance returns false and result() holds the
    // reason.
    if (ReFlyResult refused = Check(record_); !refused.ok()) Finish(std::move(refused));
}

int64_t RunStepper::FirstPressStep() const {
    return record_.events.empty() ? -1 : record_.events.front().step;
}

void RunStepper::Finish(ReFlyResult result) {
    done_ = true;
    result_ = std::move(result);
}

bool RunStepper::Advance() {
    if (done_) return false;
    const int64_t step = step_;
    const auto& events = record_.events;
    // Input noted at this step acts before the step is flown. held_ counts the open presses, so
    // two may overlap as long as they begin in different steps.
    for (; next_ < events.size() && events[next_].step == step; ++next_) {
        const JumpEvent& e = events[next_];
        if (e.release) {
            if (held_ == 0) {
                Finish(Refuse(Refusal::ImpossibleInput,
                              fmt::format("a release at step {} with nothing pressed", step)));
                return false;
            }
            --held_;
            continue;
        }
        if (last_press_ == step) {
            Finish(Refuse(Refusal::ImpossibleInput, fmt::format("two presses in step {}", step)));
            return false;
        }
        last_press_ = step;
        ++held_;
        Press(step);
    }
    // Tested after the input, so events noted at the end step itself still pass. If the ground is
    // met in step 501, an event at 501 has been taken above, while one at 502 is refused.
    if (over_) {
        if (next_ < events.size()) {
            Finish(Refuse(Refusal::ImpossibleInput,
                          fmt::format("input at step {}, after the run ended at step {}",
                                      events[next_].step, end_step_)));
            return false;
        }
        ReFlyResult out;
        out.outcome = {score_, coins_, rescues_, end_step_,
                       EndCheck(end_step_, place_.x, place_.y)};
        Finish(std::move(out));
        return false;
    }
    // Comes after the over_ test, so a run that lands exactly in step kMaxSteps still counts.
    if (step >= kMaxSteps) {
        Finish(Refuse(Refusal::TooLong,
                      fmt::format("the run has not ended after {} steps", kMaxSteps)));
        return false;
    }
    if (next_ < events.size() && events[next_].step < step) {
        Finish(Refuse(Refusal::ImpossibleInput, "events out of order"));
        return false;
    }
    // A step's number is the count of steps flown once it is done: input at step 0 precedes step
    // 1.
    Step(step + 1);
    ++step_;
    return true;
}

void RunStepper::Press(int64_t step) {
    if (!started_) {
        started_ = true;
        first_press_ = step;
        // Must come before Jump, which does nothing until is_control is set.
        StartRun(flyer_);
        Jump(flyer_, record_.fixed_step);
        // A delay of 0 places the course before this step moves the camera; a longer one is
        // awaited in Step. With the press at step 10 and a delay of 3, the course starts after the
        // move of step 13.
        if (record_.course_delay == 0) StartCourse();
        return;
    }
    Jump(flyer_, record_.fixed_step);
}

// The first wall stands one view width ahead of the camera of the frame that placed it.
void RunStepper::StartCourse() {
    course_started_ = true;
    plan_.Start(camera_x_, record_.view_width);
    MakeWall();
}

void RunStepper::Step(int64_t step) {
    if (!playing_) return;
    rising_ = StepFlyer(flyer_, place_, record_.fixed_step);
    camera_x_ = FollowCamera(camera_x_, place_.x);
    // Contacts runs before the wall is placed below, so a wall made in this step is first tested
    // in the next one.
    Contacts(step);
    if (course_started_)
        MakeWall();
    else if (started_ && step - first_press_ >= record_.course_delay)
        StartCourse();
}

void RunStepper::MakeWall() {
    const auto wall = plan_.MakeWall(camera_x_, record_.view_width);
    if (!wall) return;
    // Things far behind the flyer can never be touched again.
    const float behind = place_.x - 2 * record_.view_width;
    // The cage is kept even when far behind, because its live flag must carry over when the code
    // below moves it ahead.
    std::erase_if(things_, [&](const Thing& t) {
        return t.kind != Thing::Ground && t.kind != Thing::Ceiling && t.kind != Thing::Cage &&
               t.box.x + t.box.w < behind;
    });
    // With gap_top at 200 the height is 440; the cap inset leaves a collider of 435, spanning y
    // from 205 to 640.
    const float top_h = kViewTop - wall->gap_top;
    const WallCollider top = WallColliderFor(top_h, kWallWidth, GapEnd::Bottom);
    things_.push_back(
        {Thing::Wall, Box::At({wall->x, wall->gap_top}, {0, top.offset_y}, top.w, top.h)});
    // This half stands on the ground with its gap end up, so the inset comes off its top and the
    // collider starts at kGroundTop.
    const WallCollider bot = WallColliderFor(
        static_cast<float>(wall->a - CoursePlan::GapExtra(wall->n - 1)), kWallWidth, GapEnd::Top);
    things_.push_back(
        {Thing::Wall, Box::At({wall->x, kGroundTop}, {0, bot.offset_y}, bot.w, bot.h)});
    for (const Point d : CoursePlan::CoinOffsets(wall->pattern))
        things_.push_back({Thing::Coin, Box::At({wall->x + d.x, static_cast<float>(wall->a) + d.y},
                                                {}, kCoinSize, kCoinSize)});
    if (wall->cage) {
        auto cage = std::find_if(things_.begin(), things_.end(),
                                 [](const Thing& t) { return t.kind == Thing::Cage; });
        const Box box = Box::At(*wall->cage, {}, kCageW, kCageH);
        if (cage == things_.end())
            things_.push_back({Thing::Cage, box});
        else
            cage->box = box;  // moved ahead; a freed cage stays freed
    }
}

void RunStepper::Contacts(int64_t step) {
    // The box runs from place_.y - 26 to place_.y + 30, so the ground at -370 is met once y is
    // below -344 and the ceiling at 576 once y is above 546. Edges that merely meet do not
    // overlap.
    const Box me = Box::At(place_, kFlyerOffset, kFlyerW, kFlyerH);
    const float edge_w = record_.view_width * 6;
    // Nothing may be added to or erased from things_ inside this loop, as t refers into it.
    for (Thing& t : things_) {
        if (t.kind == Thing::Ground)
            t.box = Box::At({camera_x_, 0}, {0, kGroundTop - kEdgeThick / 2}, edge_w, kEdgeThick);
        else if (t.kind == Thing::Ceiling)
            t.box = Box::At({camera_x_, 0}, {0, kViewTop - kCeilingHeight + kEdgeThick / 2}, edge_w,
                            kEdgeThick);
        const bool now = me.Overlaps(t.box);
        const bool begin = now && !t.touching;
        const bool stay = now && t.touching;
        t.touching = now;
        if (!begin && !stay) continue;
        switch (t.kind) {
            case Thing::Ceiling:
                // The first step of contact only sets touching; from the second on, a flyer still
                // in play and rising is turned down.
                if (stay) StayAtCeiling(flyer_);
                break;
            case Thing::Wall:
                if (begin) HitWall(flyer_);
                break;
            case Thing::Ground:
                if (!begin) break;
                HitGround(flyer_);
                // The loop goes on after the landing, so a coin or cage first met in this same
                // step still counts.
                if (playing_) {
                    playing_ = false;
                    over_ = true;
                    end_step_ = step;
                }
                break;
            case Thing::Coin:
                // live outlasts the contact, so leaving a coin and touching it again does not
                // score twice.
                if (begin && t.live) {
                    t.live = false;
                    score_ += 1;
                    coins_ += 1;
                }
                break;
            case Thing::Cage:
                if (begin && t.live) {
                    t.live = false;
                    rescues_ += 1;
                }
                break;
        }
    }
}

std::span<const std::string_view> SupportedGameVersions() {
    return kVersions;
}

bool IsSupportedGameVersion(std::string_view version) {
    return std::find(std::begin(kVersions), std::end(kVersions), version) != std::end(kVersions);
}

// Mixes the values byte by byte from the low end, so the result does not depend on the machine's
// byte order. The floats go in as raw bits, so even a difference in the last bit enters the sum.
// The upper half is folded in before the cut to 32 bits.
uint32_t EndCheck(int64_t end_step, float x, float y) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) {
        for (int i = 0; i < 8; ++i) h = (h ^ ((v >> (8 * i)) & 0xff)) * 1099511628211ull;
    };
    mix(static_cast<uint64_t>(end_step));
    mix(std::bit_cast<uint32_t>(x));
    mix(std::bit_cast<uint32_t>(y));
    return static_cast<uint32_t>(h ^ (h >> 32));
}

ReFlyResult ReFly(const RunRecord& record) {
    RunStepper flight(record);
    while (flight.Advance()) {
    }
    return flight.result();
}

// A refusal from decoding or flying is passed on as it is. On a mismatch the outcome keeps the
// values that were flown, not the claimed ones, so callers must look at ok() before counting the
// score.
ReFlyResult Verify(std::span<const uint8_t> bytes) {
    DecodedRun d = DecodeRun(bytes);
    if (!d.ok()) return Refuse(d.refusal, d.reason);
    ReFlyResult r = ReFly(d.record);
    if (!r.ok()) return r;
    const RunOutcome& c = d.record.claim;
    if (!(r.outcome == c)) {
        r.refusal = Refusal::Differs;
        r.reason = fmt::format(
            "flown again the run ends with score {}, coins {}, rescues {} at step {}; the record "
            "says score {}, coins {}, rescues {} at step {}",
            r.outcome.score, r.outcome.coins, r.outcome.rescues, r.outcome.end_step, c.score,
            c.coins, c.rescues, c.end_step);
    }
    return r;
}

}  // namespace flight
