#pragma once
// wall_bot_item: the standing half of a wall pair. Its pivot is its lower edge.
#include "engine/component.h"

namespace ui {
class Widget;
}

class wall_bot_item : public engine::Component {
public:
    ui::Widget* widget = nullptr;

    void SetHeight(float height);
    bool WantsUpdate() const override { return false; }
};

namespace engine {
class GameObject;
}
namespace wall_detail {
// The wall's art: the pillar fills the middle 96 of the picture's 120 units (only the cap
// juts out past it), and the cap ends 5 units short of the picture's end at the gap. The
// collider keeps to what is drawn, so a flyer dies only on touching the wall.
constexpr float kPillarShare = 0.8f;
constexpr float kCapInset = 5;
enum class GapEnd { Bottom, Top };  // which end of the picture faces the gap
// Sizes the wall's widget and its collider (both measured up from the pivot).
void SetWallHeight(engine::GameObject* wall, ui::Widget* widget, float height, GapEnd gap);
}  // namespace wall_detail
