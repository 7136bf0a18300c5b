#pragma once
// CoursePlan: where the course puts its walls, coins and cage, drawn from the run's own
// random stream. A seed and the cage's candidates fix the whole course, whatever the frame
// rate: walls come at fixed x, in order, however late a frame makes them.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/random.h"
#include "flight/core/flight_rules.h"

namespace flight {

enum class CoinPattern { ONE = 0, TWO = 1, THREE = 2, FOUR = 3, FIVE = 4 };

// Who may sit in the cage this run: the rescue characters of the table (in table order) that
// the player has not freed yet. `possible` is false when the table has none at all.
struct CageSetup {
    bool possible = false;
    std::vector<int> candidates;
};

struct WallPlan {
    int n = 0;          // walls made so far, this one included
    float x = 0;        // the pair's x
    int a = 0;          // the gap's reference height
    float gap_top = 0;  // lower edge of the top wall
    float gap_bottom = 0;
    CoinPattern pattern = CoinPattern::ONE;
    std::optional<Point> cage;  // the cage moves here (ahead of the next wall)
};

class CoursePlan {
public:
    static constexpr float kGroundY = geometry::kGroundTop;
    static constexpr float kMinGap = 370;
    static constexpr int kNarrowingWalls = 50;
    static constexpr int kGapLow = 150, kGapHigh = 550;
    static constexpr float kCageOffsetX = 225, kCageY = -320;
    static constexpr float kWallDistance = 450;

    CoursePlan() = default;
    // Chooses the cage's character: one run in five (when a cage is possible at all) has none.
    CoursePlan(uint64_t run_seed, const CageSetup& cage);
    // As above on a stream the caller keeps.
    void Begin(engine::RandomStream& random, const CageSetup& cage);

    bool HasCage() const { return is_prison_; }
    int CageKind() const { return prison_kind_; }
    int WaveCount() const { return wave_count_; }
    float NextWallX() const { return wall_x_; }

    // The run starts: the first wall stands one view width ahead of the camera.
    void Start(float camera_x, float width);
    // The next wall once the camera is within one view width of it, else nothing.
    std::optional<WallPlan> MakeWall(float camera_x, float width);

    static int GapExtra(int walls_before);
    static CoinPattern PatternFor(int w, engine::RandomStream& random);
    static std::span<const Point> CoinOffsets(CoinPattern kind);

private:
    engine::RandomStream own_;
    engine::RandomStream* random_ = &own_;
    float wall_x_ = 0;
    int wave_count_ = 0;
    bool is_prison_ = false;
    int prison_kind_ = 9;
};

}  // namespace flight
