#pragma once
// The start hint: the chosen character shown before the first tap.
#include "engine/component.h"
#include "flight/char_body.h"

namespace ui {
class Sprite;
}

class GuideUI : public engine::Component {
public:
    ui::Sprite* spr_char = nullptr;

    // Shows the kind's third flying frame at its own pixel size.
    void SetKind(CharBody::KIND kind);
    bool WantsUpdate() const override { return false; }
};
