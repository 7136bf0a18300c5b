#pragma once
// The busy indicator: blocks touches, with or without a spinner, driven only by the bus.
// Nobody is left stuck behind it: it takes itself down after loading_time_out seconds.
#include "engine/component.h"
#include "events/event_manager.h"

namespace engine {
class GameObject;
}

class LoadingUI : public engine::Component {
public:
    enum class EVENT { SHOW = 0, ACTIVE = 1, HIDE = 2, DELAY_HIDE = 3 };

    static inline bool isActive = false;

    engine::GameObject* panel = nullptr;
    engine::GameObject* show = nullptr;  // the spinner
    engine::GameObject* wall = nullptr;
    float loading_time_out = 10;
    float loading_time = 0;
    float spin_speed = 360;  // degrees a second

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    void Show();    // spinner and touch block
    void Active();  // touch block only
    void Hide();

private:
    void SetUp(bool spinner);
};

DORVIK_ENUM_NAMES(LoadingUI::EVENT, SHOW, ACTIVE, HIDE, DELAY_HIDE)
