#pragma once
// The lobby's screens, each built in a file of its own, and the pieces they share.
#include <string>

#include "scenes/kit.h"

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

// "Menu_Main": best score, the chosen character, the info row and the start button.
void BuildMainMenu(engine::GameObject* menu_root, ui::Camera* cam);
// "Menu_Character": the character collection with its actions.
void BuildCollection(engine::GameObject* menu_root, ui::Camera* cam);

}  // namespace scenes::lobby
