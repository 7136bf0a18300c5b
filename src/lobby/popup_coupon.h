#pragma once
// The coupon popup (it opens over other popups). Codes are read without the spaces around
// them and in any case. A code the title data lists is redeemed on the device, once per
// player record (kept upper-cased in use_coupon); every other code, and
// a local one used already, goes to the backend, whose granted item decides the reward:
// "couponN" pays N coins up to kMaxItemReward, a shop product pays nothing here.
#include <optional>
#include <string>

#include "framework/popup_base.h"

namespace engine {
class GameObject;
}
namespace ui {
class Input;
}

class PopupCoupon : public PopupBase {
public:
    static constexpr int kMaxItemReward = 5000;
    static constexpr int kInputLimit = 32;

    engine::GameObject* btn_close = nullptr;
    engine::GameObject* btn_ok = nullptr;
    ui::Input* input_name = nullptr;

    void Start() override;
    void OpenPopup() override;

    void OnOk();
    void CheckCoupon(const std::string& code);
    void OnSuccess(const std::string& item_id);
    void OnFail(const std::string& error);

    // The coins an item id such as coupon500 pays; nullopt when it pays nothing.
    static std::optional<int> ItemReward(const std::string& item_id);

private:
    void Pay(int amount);
};
