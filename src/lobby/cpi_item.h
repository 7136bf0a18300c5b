#pragma once
// One promoted app in the cross-promotion popup: icon, name, reward, and the state: the
// reward still to earn, or paid. Tapping asks whether the app is installed: not installed
// opens its store page; installed and unpaid pays the reward; paid launches it.
#include "engine/component.h"
#include "lobby/zelm_cpi.h"

namespace engine {
class GameObject;
}
namespace ui {
class Label;
class Texture;
}  // namespace ui

class CPIItem : public engine::Component {
public:
    ui::Texture* tex_icon = nullptr;
    ui::Label* lb_name = nullptr;
    ui::Label* lb_reward = nullptr;
    engine::GameObject* go_active = nullptr;
    engine::GameObject* go_deactive = nullptr;
    engine::GameObject* btn_get = nullptr;
    engine::GameObject* btn_play = nullptr;
    CPIAppData data;
    bool has_data = false;

    void Start() override;
    bool WantsUpdate() const override { return false; }

    void SetItem(const CPIAppData* app);
    void Ask();
    void OnResult(const std::string& package_id, bool installed);

private:
    void UpdateButtons();
};
