#pragma once
// CoinItem: one pooled coin. Bobs while it waits; once collected it jumps off and falls
// away, and only then does the heads-up display take the new totals.
#include "engine/component.h"
#include "events/event_manager.h"

namespace ui {
class Sprite;
}

class CoinItem : public engine::Component {
public:
    enum class KIND { NORMAL = 0, BIG = 1 };

    KIND kind = KIND::NORMAL;
    bool is_live = true;
    ui::Sprite* icon = nullptr;
    float gravity = 100;
    float jump_power = 1000;
    float fly = 0;
    float remove_gravity = -10;
    float t = 0;
    bool is_active = false;

    void SetKind(KIND kind);
    void OnHit();
    void Update() override;
};

DORVIK_ENUM_NAMES(CoinItem::KIND, NORMAL, BIG)
