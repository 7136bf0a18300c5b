#pragma once
// wall_bot_item: the standing half of a wall pair. Its pivot is its lower edge.
#include "engine/component.h"
#include "flight/core/flight_rules.h"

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
// The wall's art and collider sizes are the flight core's (flight/core/flight_rules.h).
constexpr float kPillarShare = flight::geometry::kPillarShare;
constexpr float kCapInset = flight::geometry::kCapInset;
using GapEnd = flight::GapEnd;
// Sizes the wall's widget and its collider (both measured up from the pivot).
void SetWallHeight(engine::GameObject* wall, ui::Widget* widget, float height, GapEnd gap);
}  // namespace wall_detail
