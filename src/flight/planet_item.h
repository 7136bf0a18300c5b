#pragma once
// PlanetItem: a pooled planet picture of the backdrop, near or (twice as large, further
// back) far.
#include <string>

#include "engine/component.h"
#include "events/event_manager.h"

namespace ui {
class Sprite;
}

class PlanetItem : public engine::Component {
public:
    enum class KIND { FAR = 0, NEAR = 1 };
    static constexpr int kPictures = 5;

    ui::Sprite* img = nullptr;

    // index: the picture, 1 to kPictures.
    void SetItem(KIND kind, int index);
    static const std::string& LongestSpriteName();
    bool WantsUpdate() const override { return false; }
};

DORVIK_ENUM_NAMES(PlanetItem::KIND, FAR, NEAR)
