#pragma once
// The cross-promotion popup: the promoted apps (unpaid ones first), the coupon popup and a
// rewarded video for free coins, which does not wait for the collection's cool-down.
#include "engine/coroutine.h"
#include "framework/popup_base.h"

namespace engine {
class GameObject;
}
namespace ui {
class ScrollView;
class Table;
class Label;
}  // namespace ui
class PoolManager;

class PopupCPI : public PopupBase {
public:
    engine::GameObject* btn_close = nullptr;
    engine::GameObject* btn_coupon = nullptr;
    engine::GameObject* btn_video = nullptr;
    ui::ScrollView* sv = nullptr;
    ui::Table* table = nullptr;
    PoolManager* pool = nullptr;
    engine::GameObject* go_empty = nullptr;  // shown when no app is listed

    void Start() override;
    void OpenPopup() override;

    void OnVideo();
    void OnVideoResult(bool result);

private:
    engine::Co ResetScroll();
};
