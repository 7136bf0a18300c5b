#pragma once
// GameBG: the space behind the course. Three coloured panels leapfrog each other so the
// camera always sees a continuous backdrop, and planets and stars are placed ahead of the
// camera and taken back behind it. Purely decorative; it draws from the "backdrop" random
// stream so it never disturbs the course.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/component.h"
#include "flight/planet_item.h"

namespace engine {
class GameObject;
}
namespace ui {
class Camera;
class Widget;
}  // namespace ui
class PoolManager;

class GameBG : public engine::Component {
public:
    static constexpr uint32_t kColors[3] = {0x1e2a3bffu, 0x362923ffu, 0x172d37ffu};

    ui::Camera* camera = nullptr;
    bool is_pause = false;
    bool is_random_color = false;
    ui::Widget* field_0 = nullptr;
    ui::Widget* field_1 = nullptr;
    ui::Widget* field_2 = nullptr;
    engine::GameObject* pos_left = nullptr;
    engine::GameObject* pos_right = nullptr;
    PoolManager* pool_planet = nullptr;
    PoolManager* pool_star = nullptr;

    float planet_x = 0;
    float star_x = 0;
    float width = 0;
    bool isForward = true;
    float camera_old_x = 0;
    std::vector<int> planet_far;
    std::vector<int> planet_near;

    void SetColor(uint32_t rgba);
    static uint32_t RandomColor();
    int move_distance() const;

    void Awake() override;
    void Start() override;
    void Update() override;

    // The most planets or stars on hand at once with a view view_w wide (layout units): they
    // are laid from half a view behind its left edge to half a view past its right edge, at
    // least kPlanetGap or kStarGap apart, and taken back one a frame.
    static constexpr int kPlanetGap = 200, kPlanetGapMax = 300, kStarGap = 10, kStarGapMax = 50;
    static int MostPlanets(float view_w);
    static int MostStars(float view_w);

    // Next picture number (1..5) of a kind: each shows once, shuffled, before any repeats.
    int GetPlanetIndex(PlanetItem::KIND kind);

private:
    // What a pool's handed-out copies were last seen to be: at or right of min_x (a lower
    // bound, which a take-back keeps true), while the pool and its object's transform are as
    // they were. The copies are moved only here, when handed out.
    struct Seen {
        uint64_t version = UINT64_MAX;
        uint64_t stamp = 0;
        float min_x = 0;
    };
    void UpdateField();
    void RePosition(ui::Widget* bg, ui::Widget* before, ui::Widget* after);
    void MakePlanet();
    void MakeStar();
    void ReturnFirstBehind(PoolManager* pool, float limit_x, Seen& seen);
    // A copy just handed out and placed: its place joins what is known of the pool.
    static void NoteHandedOut(PoolManager* pool, engine::GameObject* go, bool known, Seen& seen);
    float CameraWorldX() const;
    Seen planets_seen_, stars_seen_;
};
