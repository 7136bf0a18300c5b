#pragma once
// The lobby's screens, each built in a file of its own, and the pieces they share.
#include <string>

#include "scenes/kit.h"

namespace ui {
class Input;
}

namespace scenes::lobby {

// Draw depths inside a menu's panel.
constexpr int kDepthBack = 0, kDepthBox = 5, kDepthIcon = 8, kDepthText = 10, kDepthBody = 20;
// From the view's top and side edges to a corner button's centre.
constexpr int kTopBarInset = 70;
constexpr int kCornerButton = 92;
constexpr int kCoinPillW = 260, kCoinPillH = 76;

// A menu under the menu root: a panel of its own.
engine::GameObject* AddMenu(engine::GameObject* menu_root, const std::string& name);
// A round icon button held at a corner of the view.
ui::Button* AddCornerButton(engine::GameObject* menu, const std::string& name,
                            const std::string& icon, ui::Camera* cam, ui::Anchor::Side side,
                            float x, float y);
// The coin balance in a dark pill, held at a side of the view and refreshed by CoinUI.
engine::GameObject* AddCoinPill(engine::GameObject* menu, ui::Camera* cam, ui::Anchor::Side side,
                                float x, float y);

// The lobby popups' look: a popup's own panel depth (overlap popups draw above the others),
// its text, and a wide button with a localised caption (and an icon when given).
constexpr int kPopupDepth = 50, kOverlapDepth = 56;
inline TextStyle PopupTextStyle(int size, engine::Color color = palette::kWhite) {
    return {.size = size, .color = color, .depth = 5, .linePad = 20};
}
ui::Button* AddCaptionButton(engine::GameObject* parent, const std::string& name,
                             const std::string& skin, const std::string& key, engine::Vec3 pos,
                             int w, int h, const std::string& icon = {});
// A one-line text field on a light plate; the label inside shows the value or placeholder.
ui::Input* AddInputField(engine::GameObject* parent, const std::string& name, engine::Vec3 pos,
                         int w, int h);

// "Menu_Main": best score, the chosen character, the info row and the start button.
void BuildMainMenu(engine::GameObject* menu_root, ui::Camera* cam);
// "Menu_Character": the character collection with its actions.
void BuildCollection(engine::GameObject* menu_root, ui::Camera* cam);
// "Menu_Ranking": the best-score list, the player's own row, back, settings and name change.
void BuildRanking(engine::GameObject* menu_root, ui::Camera* cam);

// The popups, inactive, under the popup root.
void BuildOptionPopup(engine::GameObject* popup_root);
void BuildLanguagePopup(engine::GameObject* popup_root);
void BuildComfortPopup(engine::GameObject* popup_root);
void BuildPrivacyPopup(engine::GameObject* popup_root);
void BuildChangeNamePopup(engine::GameObject* popup_root);
void BuildCouponPopup(engine::GameObject* popup_root);
// Also the lobby's Zelm_CPI and ZelmAOS_Utility, beside the popup root.
void BuildCpiPopup(engine::GameObject* popup_root);

}  // namespace scenes::lobby
