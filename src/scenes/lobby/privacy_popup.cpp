// "Popup_Privacy": why the ranking needs the player's consent, the terms and the accept
// button, on a purple plate.
#include "engine/object.h"
#include "lobby/popup_privacy.h"
#include "scenes/lobby/lobby_screens.h"
#include "ui/button.h"

namespace scenes::lobby {
namespace {
// Builds the ranking consent popup: an explanation, a button for the details and a larger one to
// accept. PopupPrivacy receives the root and the three buttons, and the text needs no pointer
// because its key is fixed. The popup is left hidden.
constexpr int kW = 600, kH = 720;
constexpr float kTitleY = 290, kTextY = 80, kDetailY = -130, kOkY = -250;
}  // namespace

void BuildPrivacyPopup(engine::GameObject* popup_root) {
    // Uses the ordinary popup depth, so an overlap popup opened at the same time draws above this
    // one.
    PopupFrame f = AddPopupFrame(popup_root, "Popup_Privacy",
                                 {.panelDepth = kPopupDepth,
                                  .box = "panel_purple",
                                  .w = kW,
                                  .h = kH,
                                  .titleKey = "Lobby_Privacy_Title",
                                  .titlePos = {0, kTitleY, 0},
                                  .closeButton = true});
    auto* p = f.popup->AddComponent<PopupPrivacy>();
    p->root = f.root;
    p->btn_close = f.close->gameObject();
    // The box is 500 by 300, centred at 80, so it reaches from 230 down to -70. The details button
    // starts at -130 + 45 = -85, so a longer text has just 15 to spare before it touches the
    // button.
    AddText(f.root, "lb_text", "Lobby_Privacy_Text", PopupTextStyle(34), {0, kTextY, 0}, 500, 300);
    p->btn_detail = AddCaptionButton(f.root, "btn_detail", "button_blue", "Base_Detail",
                                     {0, kDetailY, 0}, 320, 90, "icon_info")
                        ->gameObject();
    // Spans -195 to -305, 20 below the details button and 55 above the plate's lower edge at -360.
    p->btn_ok = AddCaptionButton(f.root, "btn_ok", "button_green", "Lobby_Privacy_Accept",
                                 {0, kOkY, 0}, 380, 110, "icon_check")
                    ->gameObject();
    f.popup->SetActive(false);
}

}  // namespace scenes::lobby
