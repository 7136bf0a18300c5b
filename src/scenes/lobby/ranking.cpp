// "Menu_Ranking": back, the title and settings at the top; the first 100 of the best-score
// board in a clipped, recycling list of rows (rank, name, score); the player's own row on a
// gold-edged plate under it, always shown; and the name-change button at the bottom. A window
// narrower than the layout's 9:16 shrinks the whole menu so the rows keep all three columns. A
// board that could not be loaded says so in the list's place, with a retry. Over the list, the
// day switch: the best scores or a day's board, with the previous and next day beside it.
#include "engine/object.h"
#include "framework/zelm_defines.h"
#include "lobby/lobby_menu_ranking.h"
#include "lobby/rank_item.h"
#include "lobby/rank_watch.h"
#include "lobby/ranking_best_score.h"
#include "scenes/lobby/lobby_screens.h"
#include "ui/button.h"
#include "ui/fit_width.h"
#include "ui/label.h"
#include "ui/list_view.h"
#include "ui/scroll_view.h"
#include "ui/sprite.h"

namespace scenes::lobby {
namespace {

using engine::GameObject;

constexpr float kTitleY = 470, kListTopY = 320, kOwnRowY = -330, kNameButtonY = -460;
constexpr int kListW = 640, kListH = 550, kRowW = 620, kRowH = 84, kRowPitch = 92;
constexpr float kSwitchY = 382, kDayArrowX = 230;
constexpr int kSwitchW = 320, kSwitchH = 72, kDayArrow = 72;
constexpr float kRankX = -255, kNameX = -45, kScoreX = 205;
// The title starts right of its icon, so a long translation shrinks instead of running under it.
constexpr float kTitleIconX = -170, kTitleX = 62;
constexpr int kTitleW = 376;
constexpr int kRankW = 90, kNameW = 290, kScoreW = 190;
constexpr float kMenuW = 700;                      // the list's plate and a margin on each side
constexpr float kFailedTextY = 60, kRetryY = -90;  // from the list's centre

// Names are the players' own text: one line, never markup.
constexpr auto kOneLine = ui::Label::Overflow::ShrinkLine;

// Rank, name and score across one row plate.
RankItem* AddRankRow(GameObject* row, engine::Color plate, engine::Color name_color) {
    ui::Sprite* bg = AddSliced(row, "bg", "panel_light", kRowW, kRowH, 2);
    bg->color = plate;
    auto* item = row->AddComponent<RankItem>();
    item->lb_rank = AddLabel(
        row, "lb_rank", "", {.size = 38, .color = palette::kGold, .depth = 4, .overflow = kOneLine},
        {kRankX, 0, 0}, kRankW);
    item->lb_name = AddLabel(row, "lb_name", "",
                             {.size = 36,
                              .color = name_color,
                              .depth = 4,
                              .alignment = ui::Label::Alignment::Left,
                              .overflow = kOneLine},
                             {kNameX, 0, 0}, kNameW);
    item->lb_name->supportEncoding = false;
    item->lb_score = AddLabel(
        row, "lb_score", "",
        {.size = 38, .depth = 4, .alignment = ui::Label::Alignment::Right, .overflow = kOneLine},
        {kScoreX, 0, 0}, kScoreW);
    return item;
}

}  // namespace

void BuildRanking(GameObject* menu_root, ui::Camera* cam) {
    GameObject* go = AddMenu(menu_root, "Menu_Ranking");
    auto* menu = go->AddComponent<LobbyMenu_Ranking>();
    go->AddComponent<ui::FitWidth>()->width = kMenuW;

    menu->btn_main = AddCornerButton(go, "btn_main", "icon_back", cam, ui::Anchor::Side::TopLeft,
                                     kTopBarInset, -kTopBarInset)
                         ->gameObject();
    menu->btn_option = AddCornerButton(go, "btn_option", "icon_settings", cam,
                                       ui::Anchor::Side::TopRight, -kTopBarInset, -kTopBarInset)
                           ->gameObject();
    AddSprite(go, "icon_title", "icon_ranking", kDepthIcon, {kTitleIconX, kTitleY, 0});
    AddText(go, "lb_title", "Lobby_Ranking_Title", {.size = 60, .overflow = kOneLine},
            {kTitleX, kTitleY, 0}, kTitleW)
        ->lineShrinkFloor = 0.4f;

    // The day switch: the board's name (or day) on a button that swaps the boards.
    ui::Button* board = AddButton(go, "btn_board",
                                  {.skin = "button_blue", .w = kSwitchW, .h = kSwitchH, .depth = 4},
                                  {0, kSwitchY, 0});
    menu->btn_board = board->gameObject();
    menu->lb_all_time =
        AddText(board->gameObject(), "lb_all_time", "Lobby_Ranking_AllTime",
                {.size = 34, .depth = 7, .overflow = kOneLine}, {0, 4, 0}, kSwitchW - 40)
            ->gameObject();
    menu->lb_day = AddLabel(board->gameObject(), "lb_day", "",
                            {.size = 34, .color = palette::kGold, .depth = 7, .overflow = kOneLine},
                            {0, 4, 0}, kSwitchW - 40);
    menu->lb_day->gameObject()->SetActive(false);
    menu->btn_prev_day = AddIconButton(go, "btn_prev_day", "icon_back", RoundButton(kDayArrow, 4),
                                       {-kDayArrowX, kSwitchY, 0}, {}, 6)
                             ->gameObject();
    ui::Button* next =
        AddButton(go, "btn_next_day", RoundButton(kDayArrow, 4), {kDayArrowX, kSwitchY, 0});
    AddIcon(next, "icon_back", 6)->flip_x = true;  // the back arrow turned round
    menu->btn_next_day = next->gameObject();
    menu->btn_prev_day->SetActive(false);
    menu->btn_next_day->SetActive(false);

    // The list: a dark plate, the clipped scroll view and the recycling rows inside it.
    const float list_centre = kListTopY - kListH / 2.0f;
    ui::Sprite* back = AddSliced(go, "list_bg", "panel_light", kListW + 20, kListH + 20, kDepthBack,
                                 {0, list_centre, 0});
    back->color = palette::kPill;
    ui::ScrollView* sv = AddScrollView(go, "scroll_view", {0, list_centre, 0}, kListW, kListH, 1,
                                       ui::ScrollView::Movement::Vertical);
    AddCollider(sv->gameObject(), kListW, kListH);
    GameObject* rows = AddNode(sv->gameObject(), "rows", {0, kListH / 2.0f - kRowPitch / 2.0f, 0});
    auto* list_view = rows->AddComponent<ui::ListView>();
    list_view->itemSize = kRowPitch;
    list_view->makeRow = [](GameObject* parent) {
        GameObject* row = GameObject::Create("rank_row", parent);
        AddRankRow(row, engine::Color::RGBA(60, 72, 140, 200), palette::kWhite);
        AddCollider(row, kRowW, kRowH);
        // A tap plays the player's best run (RankItem); the row keeps still under a dragging
        // finger.
        row->AddComponent<ui::Button>()->pressedScale = 1;
        row->AddComponent<ui::DragScrollView>();
        ui::SetLayerRecursively(row, ui::kLayerUI);
        return row;
    };

    auto* ranking = go->AddComponent<RankingBestScore>();
    ranking->leaderboard_name = ZelmDefines::StatisticName(ZelmDefines::LEADER_BOARD::TopScore);
    ranking->sv = sv;
    ranking->m_ListView = list_view;
    menu->ranking = ranking;
    ranking->go_empty = AddText(go, "lb_empty", "Lobby_Ranking_Empty",
                                {.size = 36, .color = palette::kCaption, .depth = 3},
                                {0, list_centre, 0}, kListW - 80, 200)
                            ->gameObject();
    // A page that did not come says so, with a retry, in the list's place.
    GameObject* failed = AddNode(go, "go_failed", {0, list_centre, 0});
    AddText(failed, "lb_failed", "Lobby_Ranking_LoadFailed",
            {.size = 36, .color = palette::kCaption, .depth = 3}, {0, kFailedTextY, 0}, kListW - 80,
            160);
    ranking->btn_retry = AddCaptionButton(failed, "btn_retry", "button_green",
                                          "Lobby_Ranking_Retry", {0, kRetryY, 0}, 320, 100)
                             ->gameObject();
    ranking->go_failed = failed;
    failed->SetActive(false);

    // The player's own row, apart from the list so it always shows.
    GameObject* own = AddNode(go, "my_rank", {0, kOwnRowY, 0});
    ui::Sprite* edge = AddSliced(own, "edge", "panel_light", kRowW + 16, kRowH + 16, 1);
    edge->color = palette::kGold;
    ranking->myRankUI = AddRankRow(own, engine::Color::RGBA(0x2b, 0x20, 0x60, 240), palette::kGold);
    // A tap plays the player's own best run; no stop of the keys' ring (it is in the list too).
    AddCollider(own, kRowW, kRowH);

    menu->btn_change_name =
        AddCaptionButton(go, "btn_change_name", "button_blue", "Lobby_ChangeName_Button",
                         {0, kNameButtonY, 0}, 420, 110, "icon_character")
            ->gameObject();
    go->SetActive(false);
    // Beside the menus, awake while the ranking is hidden: a run watched from it returns here.
    menu_root->AddComponent<RankWatch>();
}

}  // namespace scenes::lobby
