#pragma once
// Stands in for a scene controller's close listener: records every popup asked to close.
#include <vector>

#include "engine/component.h"
#include "events/event_manager.h"
#include "flight/game_manager.h"
#include "framework/popup_base.h"

class CloseListener : public engine::Component {
public:
    std::vector<PopupBase*> closed;
    void Awake() override {
        EventManager::AddListener(GameManager::EVENT::POPUP_CLOSE, this, &CloseListener::OnClose);
    }
    void OnClose(PopupBase* popup) { closed.push_back(popup); }
};
