// The achievements screen of the local game service: a purple plate over every scene with
// the earned count, one row per achievement (trophy, title, what earns it, the date) and a
// close button.
#include "engine/object.h"
#include "scenes/services/services_screens.h"
#include "services/achievements_popup.h"
#include "ui/button.h"
#include "ui/label.h"
#include "ui/sprite.h"

namespace scenes::services_ui {
namespace {

using engine::GameObject;

constexpr int kBoxW = 680, kBoxH = 1220;
// A row takes 66 + 4 = 70 units, so row i is centred at 430 - 70 * i. Fifteen fit: row 14 lies at
// -550 and ends at -583, inside the box's edge at -610. Nothing here scrolls, so more rows need a
// taller box or a smaller pitch.
constexpr int kRowW = 620, kRowH = 66, kRowGap = 4;
constexpr float kTitleY = 555, kProgressY = 495, kFirstRowY = 430;

}  // namespace

// Makes the rows up front with blank labels; BuildServices passes the number of configured
// achievements, and the game service later hands the list to Show.
AchievementsPopup* BuildAchievementsScreen(GameObject* root, int rows) {
    GameObject* go = AddNode(root, "Popup_Achievements");
    GameObject* panel = AddNode(go, "panel");
    AddPanel(panel, kDepthAchievements);
    AddCover(panel, palette::kPopupDim, 0);
    auto* popup = go->AddComponent<AchievementsPopup>();
    popup->panel = panel;
    AddPlate(panel, "box", "panel_purple", kBoxW, kBoxH, 2);
    AddSprite(panel, "icon_trophy", "icon_trophy", 6, {-230, kTitleY, 0});
    AddText(panel, "lb_title", "Service_Achievements_Title", {.size = 50, .depth = 10},
            {0, kTitleY, 0}, 380);
    popup->lb_progress =
        AddLabel(panel, "lb_progress", "", {.size = 32, .color = palette::kGold, .depth = 10},
                 {0, kProgressY, 0}, 480);
    ui::Button* close = AddIconButton(panel, "btn_close", "icon_close", RoundButton(84, 12),
                                      {kBoxW / 2.0f - 56, kBoxH / 2.0f - 56, 0}, {}, 14);
    popup->btn_close = close->gameObject();

    const TextStyle title{.size = 28, .depth = 10, .alignment = ui::Label::Alignment::Left};
    const TextStyle small{.size = 21,
                          .color = palette::kCaption,
                          .depth = 10,
                          .effect = ui::Label::Effect::None,
                          .bold = false,
                          .alignment = ui::Label::Alignment::Left};
    TextStyle date = small;
    date.alignment = ui::Label::Alignment::Right;
    date.color = palette::kGold;
    for (int i = 0; i < rows; ++i) {
        AchievementsPopup::Row row;
        const float y = kFirstRowY - i * static_cast<float>(kRowH + kRowGap);
        row.root = AddNode(panel, "row_" + std::to_string(i), {0, y, 0});
        row.plate = AddSliced(row.root, "plate", "panel_light", kRowW, kRowH, 3);
        row.plate->color = palette::kPill;
        row.icon = AddSprite(row.root, "icon", "icon_trophy", 5, {-kRowW / 2.0f + 38, 0, 0});
        row.icon->gameObject()->SetLocalScale({0.55f, 0.55f, 1});
        // Positions are label centres, so title and description both start at -240. The
        // description ends at 120 and the date starts at 130 on the same line, so widening either
        // by much makes them meet.
        row.title =
            AddLabel(row.root, "lb_title", "", title, {-kRowW / 2.0f + 270, 13, 0}, 400, 34);
        row.description =
            AddLabel(row.root, "lb_desc", "", small, {-kRowW / 2.0f + 250, -17, 0}, 360, 26);
        row.date = AddLabel(row.root, "lb_date", "", date, {kRowW / 2.0f - 95, -17, 0}, 170, 26);
        // The row is copied here, so its pointers must all be set before this line.
        popup->rows.push_back(row);
    }
    // Only the panel is hidden: the popup component sits on the node above it, which stays active.
    panel->SetActive(false);
    return popup;
}

}  // namespace scenes::services_ui
