#pragma once
// A coin-balance label; every CoinUI refreshes on CoinUI::EVENT::UPDATE, which the lobby
// broadcasts after each change of the balance.
#include "engine/component.h"
#include "events/event_manager.h"

namespace ui {
class Label;
}

class CoinUI : public engine::Component {
public:
    enum class EVENT { UPDATE = 0 };

    ui::Label* lb_coin = nullptr;

    void Start() override;
    void UpdateCoin();
    bool WantsUpdate() const override { return false; }
};

DORVIK_ENUM_NAMES(CoinUI::EVENT, UPDATE)
