#pragma once
// The ranking list: the first 100 of a leaderboard in a recycling list, and the player's
// own row, which always shows ("?." and a score of 0 until a page holds the player).
// Pages are asked for when the ranking first shows in a lobby load and after every name
// change; a page is listed once, when it arrives while the list is shown.
//
//   | state   | shows                           | leaves                                   |
//   |---------|---------------------------------|------------------------------------------|
//   | waiting | the spinner                     | a page: listed; a failed page, the       |
//   |         |                                 | spinner's time-out or back: failed       |
//   | listed  | the rows, or the empty-board    | a name change: waiting                   |
//   |         | hint when the page has none     |                                          |
//   | failed  | "could not load" and a retry    | retry, or the ranking shown again:       |
//   |         |                                 | waiting                                  |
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
    engine::GameObject* go_empty = nullptr;   // the hint shown when a page has no rows
    engine::GameObject* go_failed = nullptr;  // "could not load", with its retry button
    engine::GameObject* btn_retry = nullptr;
    // The page being listed (a copy: the cache may replace its page at any time).
    LeaderBoardEntryData data;
    bool has_data = false;

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void Update() override;

    void Open();
    void UpdateUI();
    int RowCount() const;
    void OnUpdateItem(int index, engine::GameObject* row);
    bool Waiting() const { return waiting_; }
    bool Failed() const { return failed_; }

private:
    void OnPage();
    void OnMyRank();
    void OnNameChanged();
    void OnPageFailed(const std::string& statistic);
    void OnSpinnerTimeout();
    void Fail();
    void ShowHints();
    engine::Co Refresh();
    void TraceRow(const char* ev, engine::GameObject* row) const;

    bool waiting_ = false;  // pages asked for, the spinner up
    bool failed_ = false;   // the last ask brought no page
};
