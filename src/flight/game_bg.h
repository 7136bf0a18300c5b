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

    // Next picture number (1..5) of a kind: each shows once, shuffled, before any repeats.
    int GetPlanetIndex(PlanetItem::KIND kind);

private:
    void UpdateField();
    void RePosition(ui::Widget* bg, ui::Widget* before, ui::Widget* after);
    void MakePlanet();
    void MakeStar();
    void ReturnFirstBehind(PoolManager* pool, float limit_x);
    float CameraWorldX() const;
};
