#pragma once
// FieldManager: lays the course out ahead of the camera while a run is on: one wall pair
// per wall_distance with a gap at a random height, a coin pattern in each gap, and now and
// then the cage. Walls and coins come from pools and go back once they are behind the view.
//
// Difficulty grows with the walls made: the gap narrows from 470 to 370 over the first fifty
// walls, and every ten walls a richer coin pattern becomes possible. Where things go is the
// flight core's CoursePlan, drawn from the run's own stream seeded with the run seed, so the
// seed fixes the course whatever the frame rate, and a re-fly lays out the same course.
#include <array>
#include <span>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/random.h"
#include "events/event_manager.h"
#include "flight/char_body.h"
#include "flight/core/course_plan.h"

namespace engine {
class GameObject;
class RandomStream;
}  // namespace engine
namespace ui {
class Camera;
}
class PoolManager;
class PrisonItem;

class FieldManager : public engine::Component {
public:
    enum class COIN_KIND { ONE = 0, TWO = 1, THREE = 2, FOUR = 3, FIVE = 4 };

    static constexpr float kGroundY = flight::CoursePlan::kGroundY;  // where bottom walls stand
    static constexpr float kMinGap = flight::CoursePlan::kMinGap;    // gap from the 51st wall on
    static constexpr int kNarrowingWalls = flight::CoursePlan::kNarrowingWalls;
    static constexpr int kGapLow = flight::CoursePlan::kGapLow,
                         kGapHigh = flight::CoursePlan::kGapHigh;
    static constexpr float kCageOffsetX = flight::CoursePlan::kCageOffsetX,
                           kCageY = flight::CoursePlan::kCageY;
    static constexpr float kBehindView = -200;  // pooled objects return this far left of the view

    ui::Camera* camera = nullptr;
    engine::GameObject* pos_left = nullptr;
    engine::GameObject* pos_right = nullptr;
    PoolManager* pool_wall_top = nullptr;
    PoolManager* pool_wall_bot = nullptr;
    PoolManager* pool_coin = nullptr;
    PrisonItem* prison_item = nullptr;

    // Mirrors of the plan, for readers of the course.
    float wall_x = 0;
    float wall_distance = flight::CoursePlan::kWallDistance;
    float width = 0;
    bool is_pause = true;
    int wave_count = 0;
    bool is_prison = false;
    CharBody::KIND prison_kind = CharBody::KIND::char_9;

    void SetPause(bool pause) { is_pause = pause; }
    // The first wall stands one view width ahead of the camera as it is now. The first frame
    // after unpausing calls it; a replay calls it at the recorded step.
    void StartCourse();
    bool CourseStarted() const { return plan_.NextWallX() != 0; }
    // The run's seed and who may sit in the cage, as the run began (for its record).
    uint64_t RunSeed() const { return run_seed_; }
    const flight::CageSetup& Cage() const { return cage_; }
    float StartWidth() const { return start_width_; }
    void RemoveCoin(engine::GameObject* go);

    void Awake() override;
    void Start() override;
    void LateUpdate() override;

    // The course rules, free of scene state so they can be checked on their own.
    // Extra half-gap of the wall made after `walls_before` walls: max(50 - walls_before, 0).
    static int GapExtra(int walls_before);
    // The coin pattern of wall number w (1-based, counted after it is made).
    static COIN_KIND GetCoinKind(int w, engine::RandomStream& random);
    // The coin offsets (dx, dy) of a pattern, from (wall_x, a).
    static std::span<const engine::Vec2> CoinOffsets(COIN_KIND kind);

private:
    void SetPrison();
    void Mirror();
    void MakeWall();
    void ReturnBehindView(PoolManager* pool, float limit_x);
    float CameraX() const;

    flight::CoursePlan plan_;
    engine::RandomStream random_;
    uint64_t run_seed_ = 0;
    flight::CageSetup cage_;
    float start_width_ = 0;
};

DORVIK_ENUM_NAMES(FieldManager::COIN_KIND, ONE, TWO, THREE, FOUR, FIVE)
