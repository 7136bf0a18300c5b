#pragma once
// wall_top_item: the hanging half of a wall pair. Its pivot is its lower edge; it reaches up
// to the game camera's upper edge, whatever the gap.
#include "engine/component.h"

namespace ui {
class Widget;
class Camera;
}  // namespace ui

class wall_top_item : public engine::Component {
public:
    ui::Widget* widget = nullptr;
    ui::Camera* camera = nullptr;  // the game camera whose upper edge it reaches

    void UpdateAnchor();
    bool WantsUpdate() const override { return false; }
};
