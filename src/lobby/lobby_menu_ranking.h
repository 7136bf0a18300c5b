#pragma once
// The ranking menu: the best-score list with the player's own row, and buttons back to the
// main menu, to the settings and to the name change. A day switch turns the list into a day's
// board (today's first, then earlier days and back) and back to the best scores.
#include <cstdint>
#include <string>

#include "backend/client/json_read.h"
#include "framework/menu_base.h"

namespace engine {
class GameObject;
}
namespace ui {
class Label;
}
class RankingBestScore;

class LobbyMenu_Ranking : public MenuBase {
public:
    // How far back the day switch goes.
    static constexpr int kDaysBack = 30;

    engine::GameObject* btn_main = nullptr;
    engine::GameObject* btn_option = nullptr;
    engine::GameObject* btn_change_name = nullptr;
    engine::GameObject* btn_board = nullptr;     // best scores <-> the day's board
    engine::GameObject* btn_prev_day = nullptr;  // shown on a day's board
    engine::GameObject* btn_next_day = nullptr;  // shown on a day's board before today
    engine::GameObject* lb_all_time = nullptr;   // the caption while the best scores show
    ui::Label* lb_day = nullptr;                 // the day shown
    RankingBestScore* ranking = nullptr;

    void Start() override;
    void OnClick(engine::GameObject* clicked);
    // The board the list shows: the best scores, or the day `days_ago` before today.
    bool Daily() const { return daily_; }
    int DaysAgo() const { return days_ago_; }

private:
    void ShowBoard(bool reload);
    void OpenDaily();
    void OnTime(backend::client::DateTime time);
    bool time_asked_ = false;  // the day's board waits for the backend's clock
    bool daily_ = false;
    int days_ago_ = 0;
    int64_t today_ = 0;  // the day number `days_ago_` counts from, fixed when the switch opens
};
