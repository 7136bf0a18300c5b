/*
 * Reports the pause through ActionPause, true on enabling and false in Close, and binds the
 * buttons in Awake with a watch that drops clicks once the popup is gone.
 */
#include "flight/popup_pause.h"

#include "framework/zelm_defines.h"
#include "ui/button.h"
#include "ui/tweening.h"

void PopupPause::Awake() {
    PopupBase::Awake();
    auto watch = Watch();
    if (btn_continue)
        btn_continue->onClick.push_back([this, watch] {
            if (watch.Alive()) ClickContinue();
        });
    if (btn_out)
        btn_out->onClick.push_back([this, watch] {
            if (watch.Alive()) ClickOut();
        });
}

void PopupPause::OnEnable() {
    PopupBase::OnEnable();
    if (ActionPause) ActionPause(true);
}

void PopupPause::OpenPopup() {
    PopupBase::OpenPopup();
    if (tween) {
        // Rewound first, so a reopened popup plays the tween from its start again.
        tween->ResetToBeginning();
        tween->PlayForward();
    }
}

void PopupPause::Close() {
    if (ActionPause) ActionPause(false);
    PopupBase::Close();
}

void PopupPause::ClickContinue() {
    ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::Button);
    ClosePopup();
}

void PopupPause::ClickOut() {
    ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::PopupClose);
    ClosePopup();
    // Called last, after the popup was told to close.
    if (ActionOut) ActionOut();
}
