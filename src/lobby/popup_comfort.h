#pragma once
// The comfort popup (it opens over the settings): reduce motion, high contrast, the ghost of
// the best run and the game speed, each a tile showing its state; a tap changes it and it is stored
// at once.
#include "framework/popup_base.h"

namespace engine {
class GameObject;
}
namespace ui {
class Label;
}

class PopupComfort : public PopupBase {
public:
    engine::GameObject* btn_close = nullptr;
    engine::GameObject* btn_motion = nullptr;
    engine::GameObject* btn_contrast = nullptr;
    engine::GameObject* btn_ghost = nullptr;
    engine::GameObject* btn_speed = nullptr;
    ui::Label* lb_motion = nullptr;
    ui::Label* lb_contrast = nullptr;
    ui::Label* lb_ghost = nullptr;
    ui::Label* lb_speed = nullptr;
    ui::Label* lb_speed_note = nullptr;  // below 100 %: the run stays off the world board

    void Start() override;
    void OpenPopup() override;
    void UpdateLabels();
    void OnButton(engine::GameObject* clicked);
};
