#pragma once
// The ranking list: the first 100 of a leaderboard in a recycling list, and the player's
// own row, which always shows ("?." and a score of 0 until a page holds the player).
// Pages are asked for when the ranking first shows in a lobby load and after every name
// change; a page is listed once, when it arrives while the list is shown.
#include <string>

#include "backend/play_fab_records.h"
#include "engine/component.h"
#include "engine/coroutine.h"

namespace ui {
class ListView;
class ScrollView;
}  // namespace ui
class RankItem;

class RankingBestScore : public engine::Component {
public:
    static constexpr int kPageSize = 100;

    std::string leaderboard_name;
    ui::ScrollView* sv = nullptr;
    RankItem* myRankUI = nullptr;
    ui::ListView* m_ListView = nullptr;
    engine::GameObject* go_empty = nullptr;  // the hint shown while the list has no rows
    // The page being listed (a copy: the cache may replace its page at any time).
    LeaderBoardEntryData data;
    bool has_data = false;

    void Awake() override;
    void Start() override;
    bool WantsUpdate() const override { return false; }

    void Open();
    void UpdateUI();
    int RowCount() const;
    void OnUpdateItem(int index, engine::GameObject* row);

private:
    void OnPage();
    void OnMyRank();
    void OnNameChanged();
    engine::Co Refresh();
    void TraceRow(const char* ev, engine::GameObject* row) const;
};
