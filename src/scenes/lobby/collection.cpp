// "Menu_Character": the character collection. Back, coins, free coins and settings at the
// top; the title and the index; a horizontal list of characters that snaps the focused one
// to the spotlight; its name; and under it exactly one action for the focused character
// (choose, in use, buy, or the hint to rescue it in a run).
#include "engine/object.h"
#include "flight/char_body.h"
#include "framework/pool_manager.h"
#include "lobby/character_item.h"
#include "lobby/character_list.h"
#include "lobby/lobby_menu_character.h"
#include "scenes/lobby/lobby_screens.h"
#include "ui/button.h"
#include "ui/camera.h"
#include "ui/panel.h"
#include "ui/scroll_view.h"
#include "ui/sprite.h"
#include "ui/table.h"

namespace scenes::lobby {
namespace {

using engine::GameObject;

constexpr float kTitleY = 470, kIndexY = 405, kListY = 130, kNameY = -110, kActionY = -290;
constexpr int kListClipW = 2400, kListClipH = 380, kCellW = 230, kCellH = 330;
constexpr int kActionW = 380, kBuyW = 440, kActionH = 120, kRescueW = 560, kRescueH = 130;
constexpr float kCageScale = 1.35f;

PoolTemplate CharacterTemplate(ui::CenterOnChild* center) {
    return PoolTemplate{
        "character", [center](GameObject* parent) {
            GameObject* go = GameObject::Create("character", parent);
            auto* hit = go->AddComponent<ui::Widget>();
            hit->SetDimensions(kCellW, kCellH);
            AddCollider(go, kCellW, kCellH);
            go->AddComponent<ui::DragScrollView>();
            // A tap on a side entry brings it to the middle.
            auto* tap = go->AddComponent<ui::Button>();
            tap->pressedScale = 1;
            tap->onClick.push_back([center, go] { center->CenterOn(go); });
            auto* item = go->AddComponent<CharacterItem>();
            item->char_body = AddCharBody(go, kDepthBody);
            item->char_body->UpdateMotion(CharBody::MOTION::FLY);
            ui::Sprite* cage = AddSprite(go, "prison", "cage", kDepthBody + 2, {0, 4, 0});
            cage->gameObject()->SetLocalScale({kCageScale, kCageScale, 1});
            item->prison = cage->gameObject();
            ui::SetLayerRecursively(go, ui::kLayerUI);
            return go;
        }};
}

// The scrolling list: a drag band across it, the clipped scroll view, the table of cells
// and their pool.
void BuildList(GameObject* go, CharacterList* list) {
    // Drags anywhere across the band scroll the list, also between entries.
    GameObject* band = AddNode(go, "drag_area", {0, kListY, 0});
    band->AddComponent<ui::Widget>()->SetDimensions(kListClipW, kListClipH);
    AddCollider(band, kListClipW, kListClipH);
    auto* band_drag = band->AddComponent<ui::DragScrollView>();

    ui::ScrollView* sv = AddScrollView(go, "scroll_view", {0, kListY, 0}, kListClipW, kListClipH, 1,
                                       ui::ScrollView::Movement::Horizontal);
    sv->restrictWithinPanel = false;
    GameObject* sv_go = sv->gameObject();
    band_drag->scrollView = sv;

    // The table lays its row out downwards.
    GameObject* table_go = AddNode(sv_go, "table", {0, kCellH / 2.0f, 0});
    auto* table = table_go->AddComponent<ui::Table>();
    table->sorting = ui::Table::Sorting::Alphabetic;
    table->cellWidth = kCellW;
    table->cellHeight = kCellH;
    auto* center = table_go->AddComponent<ui::CenterOnChild>();
    sv->centerOnChild = center;
    auto* pool = AddPool(go, "pool_character", CharacterTemplate(center), 0);
    pool->parent = table_go;

    list->scroll_view = sv;
    list->table = table;
    list->center = center;
    list->pool = pool;
}

// The actions under the name; exactly one shows for the focused character.
void BuildActions(GameObject* go, CharacterList* list) {
    const engine::Vec3 at{0, kActionY, 0};
    ui::Button* select =
        AddButton(go, "go_select", {.skin = "button_green", .w = kActionW, .h = kActionH}, at);
    AddText(select->gameObject(), "lb_select", "Lobby_Select", {.size = 50}, {0, 4, 0},
            kActionW - 60);
    list->go_select = select->gameObject();

    ui::Sprite* in_use =
        AddSliced(go, "go_selected", "panel_light", kActionW, kActionH - 20, kDepthBox, at);
    in_use->color = palette::kPill;
    AddSprite(in_use->gameObject(), "icon", "icon_check", kDepthIcon,
              {-kActionW / 2.0f + 58, 0, 0});
    AddText(in_use->gameObject(), "lb_selected", "Lobby_Selected",
            {.size = 46, .color = palette::kGold}, {30, 0, 0}, kActionW - 140);
    list->go_selected = in_use->gameObject();

    ui::Button* buy = AddButton(go, "go_buy", {.skin = "button", .w = kBuyW, .h = kActionH}, at);
    AddText(buy->gameObject(), "lb_buy", "Lobby_Buy", {.size = 44}, {-100, 4, 0}, 210);
    AddSprite(buy->gameObject(), "icon_coin", "icon_coin", kDepthIcon, {45, 4, 0});
    list->lb_price =
        AddLabel(buy->gameObject(), "lb_price", "",
                 {.size = 46, .alignment = ui::Label::Alignment::Left}, {150, 4, 0}, 130);
    list->go_buy = buy->gameObject();

    ui::Sprite* rescue =
        AddSliced(go, "go_rescue", "panel_purple", kRescueW, kRescueH, kDepthBox, at);
    AddSprite(rescue->gameObject(), "icon", "icon_lock", kDepthIcon, {-kRescueW / 2.0f + 56, 0, 0});
    AddText(rescue->gameObject(), "lb_rescue", "Lobby_Rescue", {.size = 36}, {36, 0, 0},
            kRescueW - 140, kRescueH - 20);
    list->go_rescue = rescue->gameObject();
}

}  // namespace

void BuildCollection(GameObject* menu_root, ui::Camera* cam) {
    GameObject* go = AddMenu(menu_root, "Menu_Character");
    auto* menu = go->AddComponent<LobbyMenu_Character>();

    menu->btn_main = AddCornerButton(go, "btn_main", "icon_back", cam, ui::Anchor::Side::TopLeft,
                                     kTopBarInset, -kTopBarInset)
                         ->gameObject();
    AddCoinPill(go, cam, ui::Anchor::Side::Top, 0, -kTopBarInset);
    menu->btn_option = AddCornerButton(go, "btn_option", "icon_settings", cam,
                                       ui::Anchor::Side::TopRight, -kTopBarInset, -kTopBarInset)
                           ->gameObject();
    menu->btn_cpi = AddCornerButton(go, "btn_cpi", "icon_video", cam, ui::Anchor::Side::TopRight,
                                    -kTopBarInset - 110, -kTopBarInset)
                        ->gameObject();

    AddText(go, "lb_title", "Lobby_Characters", {.size = 60}, {0, kTitleY, 0}, 560);
    auto* list = go->AddComponent<CharacterList>();
    list->lb_index = AddLabel(go, "lb_index", "", {.size = 40, .color = palette::kCaption},
                              {0, kIndexY, 0}, 300);

    // The spotlight marks the middle, where the list snaps.
    ui::Sprite* spot = AddSprite(go, "spotlight", "particle_soft", kDepthBack, {0, kListY, 0});
    spot->SetDimensions(420, 420);
    spot->color = palette::kGlow;
    list->icon_select =
        AddSprite(go, "icon_select", "icon_check", kDepthText, {95, kListY + 120, 0})->gameObject();

    BuildList(go, list);
    list->lb_name = AddLabel(go, "lb_name", "", {.size = 64}, {0, kNameY, 0}, 600);
    BuildActions(go, list);
    // Hidden until a character has the focus: an empty table shows no action at all.
    for (GameObject* action :
         {list->go_select, list->go_selected, list->go_buy, list->go_rescue, list->icon_select})
        action->SetActive(false);

    menu->character_list = list;
    go->SetActive(false);
}

}  // namespace scenes::lobby
