/*
 * Draws walls, gaps, coin patterns and the cage from one random stream. Begin settles the cage's
 * character, Start places the first wall, and each MakeWall call yields at most one wall before
 * moving the next one on. The order and number of draws are part of the course: adding or swapping
 * one changes what a seed gives from there on.
 */
#include "flight/core/course_plan.h"

#include <algorithm>

namespace flight {
namespace {
constexpr Point kOne[] = {{0, -180}};
constexpr Point kTwo[] = {{20, -130}, {-20, -230}};
constexpr Point kThree[] = {{0, -130}, {-60, -230}, {60, -230}};
constexpr Point kFour[] = {{-60, -130}, {60, -130}, {-60, -230}, {60, -230}};
constexpr Point kFive[] = {{0, -130}, {-60, -180}, {60, -180}, {-40, -240}, {40, -240}};
}  // namespace

CoursePlan::CoursePlan(uint64_t run_seed, const CageSetup& cage) : own_(run_seed) {
    Begin(own_, cage);
}

void CoursePlan::Begin(engine::RandomStream& random, const CageSetup& cage) {
    random_ = &random;
    wall_x_ = 0;
    wave_count_ = 0;
    is_prison_ = false;
    // The draw happens only when a cage is possible at all.
    if (!cage.possible || random.Range(0, 5) == 0) return;
    // By now the one-in-five draw is already spent, unlike when no cage is possible.
    if (cage.candidates.empty()) return;
    prison_kind_ = cage.candidates[static_cast<size_t>(
        random.Range(0, static_cast<int>(cage.candidates.size())))];
    is_prison_ = true;
}

int CoursePlan::GapExtra(int walls_before) {
    // The first wall gets 50, the fiftieth 1, and later ones 0.
    return std::max(kNarrowingWalls - walls_before, 0);
}

CoinPattern CoursePlan::PatternFor(int w, engine::RandomStream& random) {
    if (w < 10) return CoinPattern::ONE;
    switch (w) {
        case 10:
            return CoinPattern::TWO;
        case 20:
            return CoinPattern::THREE;
        case 30:
            return CoinPattern::FOUR;
        case 40:
            return CoinPattern::FIVE;
        default:
            break;
    }
    // Each richer pattern, once unlocked, takes a third of what the poorer ones leave.
    if (random.Range(0, 3) == 0) return CoinPattern::TWO;
    if (w < 21) return CoinPattern::ONE;
    if (random.Range(0, 3) == 0) return CoinPattern::THREE;
    if (w < 31) return CoinPattern::ONE;
    if (random.Range(0, 3) == 0) return CoinPattern::FOUR;
    if (w < 41) return CoinPattern::ONE;
    if (random.Range(0, 3) == 0) return CoinPattern::FIVE;
    return CoinPattern::ONE;
}

std::span<const Point> CoursePlan::CoinOffsets(CoinPattern kind) {
    switch (kind) {
        case CoinPattern::TWO:
            return kTwo;
        case CoinPattern::THREE:
            return kThree;
        case CoinPattern::FOUR:
            return kFour;
        case CoinPattern::FIVE:
            return kFive;
        case CoinPattern::ONE:
            break;
    }
    return kOne;
}

void CoursePlan::Start(float camera_x, float width) {
    // Zero stands for "no wall placed yet", so a repeated call leaves the position alone.
    if (wall_x_ == 0) wall_x_ = camera_x + width;
}

std::optional<WallPlan> CoursePlan::MakeWall(float camera_x, float width) {
    if (wall_x_ == 0) wall_x_ = camera_x + width;
    if (camera_x < wall_x_ - width) return std::nullopt;

    WallPlan w;
    w.a = random_->Range(kGapLow, kGapHigh);
    const int e = GapExtra(wave_count_);
    // The gap's height is 2e - kGroundY: the draw only shifts it up or down, while e makes it
    // shrink by 2 with each of the first 50 walls.
    w.gap_top = static_cast<float>(w.a + e);
    w.gap_bottom = kGroundY + static_cast<float>(w.a - e);
    w.x = wall_x_;
    wave_count_ += 1;
    w.n = wave_count_;
    w.pattern = PatternFor(wave_count_, *random_);
    wall_x_ += kWallDistance;
    // Drawn afresh for each wall, giving 1 in 40 at walls 10 to 49, so the cage may be placed
    // never or more than once. The x has already moved on: for a wall at 1000 the next is at 1450
    // and the cage at 1675.
    if (is_prison_ && random_->Range(10, 50) == wave_count_)
        w.cage = Point{wall_x_ + kCageOffsetX, kCageY};
    return w;
}

}  // namespace flight
