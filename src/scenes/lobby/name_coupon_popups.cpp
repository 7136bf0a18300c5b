// "Popup_ChangeName" and "Popup_Coupon": two small plates with a text field and one action,
// both opening over other popups.
#include "engine/object.h"
#include "lobby/popup_change_name.h"
#include "lobby/popup_coupon.h"
#include "scenes/lobby/lobby_screens.h"
#include "ui/button.h"
#include "ui/input.h"

namespace scenes::lobby {
namespace {
// Builds two popups with the same layout: a hint, a text field and one action button.
// AddFieldPopup makes the shared frame and hint, then each builder adds its own component, field
// and button and hides the popup. Sizes and heights are shared, so a change to them moves both
// popups. From top to bottom the field spans 35 to -55 and the button -105 to -215, above the
// plate's lower edge at -280.
constexpr int kW = 600, kH = 560, kFieldW = 480, kFieldH = 90;
constexpr float kTitleY = 210, kHintY = 100, kFieldY = -10, kActionY = -160;

// Returns the frame still active and without a popup component; the caller must add the component,
// store the root and close button on it, and switch the popup off.
PopupFrame AddFieldPopup(engine::GameObject* popup_root, const std::string& name,
                         const std::string& title, const std::string& hint) {
    // Overlap depth 56 puts these plates above a popup at the usual 50, including its scroll view
    // at 52.
    PopupFrame f = AddPopupFrame(popup_root, name,
                                 {.panelDepth = kOverlapDepth,
                                  .box = "panel_blue",
                                  .w = kW,
                                  .h = kH,
                                  .titleKey = title,
                                  .titlePos = {0, kTitleY, 0},
                                  .closeButton = true});
    AddText(f.root, "lb_hint", hint, PopupTextStyle(30, palette::kCaption), {0, kHintY, 0}, 520);
    return f;
}
}  // namespace

void BuildChangeNamePopup(engine::GameObject* popup_root) {
    PopupFrame f = AddFieldPopup(popup_root, "Popup_ChangeName", "Lobby_ChangeName_Title",
                                 "Lobby_ChangeName_Detail");
    auto* p = f.popup->AddComponent<PopupChangeName>();
    p->root = f.root;
    p->btn_close = f.close->gameObject();
    p->input_name = AddInputField(f.root, "input_name", {0, kFieldY, 0}, kFieldW, kFieldH);
    // The limit comes from the popup's own class, so the field and the code behind it share one
    // number. AddInputField leaves it unset, so it has to be set here.
    p->input_name->characterLimit = PopupChangeName::kInputLimit;
    p->btn_change =
        AddCaptionButton(f.root, "btn_change", "button_green", "Lobby_ChangeName_Button",
                         {0, kActionY, 0}, 360, 110, "icon_check")
            ->gameObject();
    f.popup->SetActive(false);
}

// Follows the same steps as the name popup. The field is also called input_name here, though it
// takes a coupon; the two don't clash, as each is under its own popup's root.
void BuildCouponPopup(engine::GameObject* popup_root) {
    PopupFrame f = AddFieldPopup(popup_root, "Popup_Coupon", "Base_Coupon", "Lobby_Coupon_Hint");
    auto* p = f.popup->AddComponent<PopupCoupon>();
    p->root = f.root;
    p->btn_close = f.close->gameObject();
    p->input_name = AddInputField(f.root, "input_name", {0, kFieldY, 0}, kFieldW, kFieldH);
    p->input_name->characterLimit = PopupCoupon::kInputLimit;
    p->btn_ok = AddCaptionButton(f.root, "btn_ok", "button_green", "Base_OK", {0, kActionY, 0}, 300,
                                 110, "icon_check")
                    ->gameObject();
    f.popup->SetActive(false);
}

}  // namespace scenes::lobby
