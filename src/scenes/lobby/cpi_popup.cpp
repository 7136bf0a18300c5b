// "Popup_CPI": free coins on an orange plate. A scrolling list of promoted apps (icon, name,
// reward, and Get or Play), a line for when there is none, and at the bottom the coupon and
// the rewarded video. Also the lobby's cross-promotion list (Zelm_CPI) and the desktop's
// package check (ZelmAOS_Utility), which live with the lobby.
#include "engine/object.h"
#include "framework/pool_manager.h"
#include "lobby/cpi_item.h"
#include "lobby/popup_cpi.h"
#include "lobby/zelm_aos_utility.h"
#include "lobby/zelm_cpi.h"
#include "scenes/lobby/lobby_screens.h"
#include "ui/button.h"
#include "ui/scroll_view.h"
#include "ui/sprite.h"
#include "ui/table.h"
#include "ui/texture.h"

namespace scenes::lobby {
namespace {

using engine::GameObject;

// Builds the promoted-apps popup as a tree of objects, hands the pointers to the PopupCPI
// component and leaves the popup switched off. No list row is built directly here: EntryTemplate
// supplies a factory, the pool holds it, and the rows belong under the table inside the scroll
// view. Texts that depend on an app are created empty, with their labels stored on the row's
// CPIItem. The last step adds two components on an object outside the popup, so they don't share
// its hidden state.
constexpr int kW = 640, kH = 1000;
constexpr float kTitleY = 430, kHintY = 350, kListY = 40, kButtonsY = -400;
// The list shows four whole rows, 4 * 140 = 560, so a change to kEntryH calls for a new kListH.
// Rows are 20 narrower than the list, which leaves 10 at each side.
constexpr int kListW = 580, kListH = 560, kEntryW = 560, kEntryH = 140, kIcon = 110;

// Pairs the name "cpi" with a function that builds one complete row under the parent it is given.
// The function captures nothing and uses file constants, so it can still run after this call has
// returned.
PoolTemplate EntryTemplate() {
    return PoolTemplate{
        "cpi", [](GameObject* parent) {
            GameObject* go = GameObject::Create("cpi", parent);
            // The plate is 10 shorter than the 140 row pitch, which leaves a gap of 10 between
            // neighbouring rows. The collider below has the same size, so the gap belongs to no
            // row.
            ui::Sprite* bg = AddSliced(go, "bg", "panel_light", kEntryW, kEntryH - 10, 2);
            bg->color = palette::kPill;
            AddCollider(go, kEntryW, kEntryH - 10);
            go->AddComponent<ui::DragScrollView>();
            auto* item = go->AddComponent<CPIItem>();
            // A Texture rather than a sprite from the skin: it gets a size and a depth here but no
            // image, since the picture differs from app to app. Its centre is at -280 + 75 = -205,
            // so it spans -260 to -150.
            auto* icon =
                AddNode(go, "tex_icon", {-kEntryW / 2.0f + 75, 0, 0})->AddComponent<ui::Texture>();
            icon->SetDimensions(kIcon, kIcon);
            icon->depth = 4;
            item->tex_icon = icon;
            item->lb_name =
                AddLabel(go, "lb_name", "",
                         {.size = 36, .depth = 4, .alignment = ui::Label::Alignment::Left},
                         {-20, 26, 0}, 250);
            // Still to earn: the reward and Get; paid: a check and Play.
            GameObject* active = AddNode(go, "go_active");
            // Both state nodes are left active here, and their contents overlap on purpose. The
            // CPIItem holds both pointers, and exactly one node should be showing once the row has
            // its data.
            GameObject* done = AddNode(go, "go_deactive");
            GameObject* reward = AddNode(active, "reward", {-20, -30, 0});
            AddSprite(reward, "icon_coin", "icon_coin", 4, {-105, 0, 0})->SetDimensions(44, 44);
            item->lb_reward = AddLabel(reward, "lb_reward", "",
                                       {.size = 34,
                                        .color = palette::kGold,
                                        .depth = 4,
                                        .alignment = ui::Label::Alignment::Left},
                                       {20, 0, 0}, 200);
            // Sits exactly where the coin does: the coin is at -20 - 105 = -125 through its reward
            // node, and both are at height -30. Moving the reward node means moving this too.
            AddSprite(done, "icon_check", "icon_check", 4, {-125, -30, 0})->SetDimensions(44, 44);
            // Get and Play share this spot, so the button stays put when the state changes. The
            // centre is 280 - 90 = 190, and a width of 150 spans 115 to 265, inside the row's edge
            // at 280.
            const engine::Vec3 at{kEntryW / 2.0f - 90, 0, 0};
            item->btn_get =
                AddCaptionButton(active, "btn_get", "button_green", "Lobby_CPI_Get", at, 150, 86)
                    ->gameObject();
            item->btn_play =
                AddCaptionButton(done, "btn_play", "button_blue", "Lobby_CPI_Play", at, 150, 86)
                    ->gameObject();
            item->go_active = active;
            item->go_deactive = done;
            // Has to stay after the last child is added: it walks the row as it stands, and
            // anything attached later would keep its own layer.
            ui::SetLayerRecursively(go, ui::kLayerUI);
            return go;
        }};
}

}  // namespace

void BuildCpiPopup(GameObject* popup_root) {
    PopupFrame f = AddPopupFrame(popup_root, "Popup_CPI",
                                 {.panelDepth = kPopupDepth,
                                  .box = "panel_orange",
                                  .w = kW,
                                  .h = kH,
                                  .titleKey = "Lobby_CPI_Title",
                                  .titlePos = {0, kTitleY, 0},
                                  .closeButton = true});
    auto* p = f.popup->AddComponent<PopupCPI>();
    p->root = f.root;
    p->btn_close = f.close->gameObject();
    AddText(f.root, "lb_hint", "Lobby_CPI_Hint", PopupTextStyle(30), {0, kHintY, 0}, 560);

    ui::Sprite* back =
        AddSliced(f.root, "list_bg", "panel_light", kListW + 16, kListH + 16, 1, {0, kListY, 0});
    back->color = engine::Color::RGBA(40, 20, 10, 120);
    // The scroll view's panel is at depth 50 + 2 = 52, above the popup's own panel and below the
    // overlap popups at 56. The offset must stay under 6 to keep that order.
    ui::ScrollView* sv = AddScrollView(f.root, "scroll_view", {0, kListY, 0}, kListW, kListH,
                                       kPopupDepth + 2, ui::ScrollView::Movement::Vertical);
    // Covers the whole visible area, including the gaps between rows and the space under a short
    // list, where no row collider lies.
    AddCollider(sv->gameObject(), kListW, kListH);
    // The table lays its cells out from its origin rightwards: start at the list's left.
    GameObject* table_go =
        AddNode(sv->gameObject(), "table", {-kEntryW / 2.0f, kListH / 2.0f - kEntryH / 2.0f, 0});
    // One column with cells of the full row size; the cell height of 140, not the plate's 130,
    // sets the pitch. The origin above is half a row below the list's top edge: 280 - 70 = 210.
    auto* table = table_go->AddComponent<ui::Table>();
    table->columns = 1;
    table->sorting = ui::Table::Sorting::Alphabetic;
    table->cellWidth = kEntryW;
    table->cellHeight = kEntryH;
    auto* pool = AddPool(f.root, "pool_cpi", EntryTemplate(), 0);
    // Rows go under the table's node, not under the pool's, because the table is what arranges
    // them.
    pool->parent = table_go;
    p->sv = sv;
    p->table = table;
    p->pool = pool;
    // Centred on the list and left active here. PopupCPI gets the object itself, so the line can
    // be shown or hidden as a whole.
    p->go_empty = AddText(f.root, "lb_empty", "Lobby_CPI_Empty",
                          PopupTextStyle(34, palette::kCaption), {0, kListY, 0}, 520)
                      ->gameObject();

    // The two buttons mirror each other at -140 and 140. With a width of 260 they leave 20 between
    // them and end at -270 and 270, inside the plate's 320.
    p->btn_coupon = AddCaptionButton(f.root, "btn_coupon", "button_blue", "Base_Coupon",
                                     {-140, kButtonsY, 0}, 260, 100, "icon_plus")
                        ->gameObject();
    p->btn_video = AddCaptionButton(f.root, "btn_video", "button_green", "Lobby_CPI_Video",
                                    {140, kButtonsY, 0}, 260, 100, "icon_video")
                       ->gameObject();
    f.popup->SetActive(false);

    // The promoted apps and the package check live with the lobby.
    GameObject* cpi = GameObject::Create("Zelm_CPI", popup_root->parent());
    // The object hangs from the popup root's parent, so hiding the popup, or the popup root
    // itself, leaves these components alone. The popup root must therefore already have its parent
    // when this builder runs.
    cpi->AddComponent<Zelm_CPI>();
    cpi->AddComponent<ZelmAOS_Utility>();
}

}  // namespace scenes::lobby
