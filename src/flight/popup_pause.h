#pragma once
// The pause popup: time stands still while it is open; continue resumes, out leaves the run.
// The game controller sets both callbacks and makes it an overlapping popup.
#include <functional>

#include "framework/popup_base.h"

namespace ui {
class Button;
class TweenScale;
}  // namespace ui

class PopupPause : public PopupBase {
public:
    std::function<void(bool)> ActionPause;  // true when it opens, false when it closes
    std::function<void()> ActionOut;        // leave the run
    ui::Button* btn_out = nullptr;
    ui::Button* btn_continue = nullptr;
    ui::TweenScale* tween = nullptr;  // played when the popup opens

    void Awake() override;
    void OnEnable() override;
    void OpenPopup() override;
    void Close() override;

    void ClickContinue();
    void ClickOut();
};
