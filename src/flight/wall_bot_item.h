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
// Sizes the wall's widget and its collider (both measured up from the pivot).
void SetWallHeight(engine::GameObject* wall, ui::Widget* widget, float height);
}  // namespace wall_detail
