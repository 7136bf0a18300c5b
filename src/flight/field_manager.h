#pragma once
// FieldManager: lays the course out ahead of the camera while a run is on: one wall pair
// per wall_distance with a gap at a random height, a coin pattern in each gap, and now and
// then the cage. Walls and coins come from pools and go back once they are behind the view.
//
// Difficulty grows with the walls made: the gap narrows from 470 to 370 over the first fifty
// walls, and every ten walls a richer coin pattern becomes possible. All random draws come
// from the "course" stream, so a seed fixes the course whatever the frame rate.
#include <array>
#include <span>

#include "engine/component.h"
#include "engine/math.h"
#include "events/event_manager.h"
#include "flight/char_body.h"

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

    static constexpr float kGroundY = -370;              // where bottom walls stand
    static constexpr float kMinGap = 370;                // gap from the 51st wall on
    static constexpr int kNarrowingWalls = 50;           // walls over which the gap narrows
    static constexpr int kGapLow = 150, kGapHigh = 550;  // Range of the gap's reference height
    static constexpr float kCageOffsetX = 225, kCageY = -320;
    static constexpr float kBehindView = -200;  // pooled objects return this far left of the view

    ui::Camera* camera = nullptr;
    engine::GameObject* pos_left = nullptr;
    engine::GameObject* pos_right = nullptr;
    PoolManager* pool_wall_top = nullptr;
    PoolManager* pool_wall_bot = nullptr;
    PoolManager* pool_coin = nullptr;
    PrisonItem* prison_item = nullptr;

    float wall_x = 0;
    float wall_distance = 450;
    float width = 0;
    bool is_pause = true;
    int wave_count = 0;
    bool is_prison = false;
    CharBody::KIND prison_kind = CharBody::KIND::char_9;

    void SetPause(bool pause) { is_pause = pause; }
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
    void MakeWall();
    void ReturnBehindView(PoolManager* pool, float limit_x);
    float CameraX() const;
};

DORVIK_ENUM_NAMES(FieldManager::COIN_KIND, ONE, TWO, THREE, FOUR, FIVE)
