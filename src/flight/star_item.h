#pragma once
// StarItem: a pooled star of the backdrop.
#include "engine/component.h"

namespace ui {
class Sprite;
}

class StarItem : public engine::Component {
public:
    ui::Sprite* img = nullptr;

    // One of the two star pictures, the rarer one time in five.
    void RandomItem();
    bool WantsUpdate() const override { return false; }
};
