#include "lobby/ranking_best_score.h"

#include "backend/leaderboards.h"
#include "backend/play_fab_base.h"
#include "backend/play_fab_center.h"
#include "data/user_data.h"
#include "engine/input.h"
#include "engine/object.h"
#include "engine/trace.h"
#include "framework/loading_ui.h"
#include "framework/zelm_defines.h"
#include "lobby/lobby_buttons.h"
#include "lobby/rank_item.h"
#include "ui/label.h"
#include "ui/list_view.h"
#include "ui/scroll_view.h"

namespace {
using R = PlayFabBase::RESPONSE_EVENT;
}  // namespace

void RankingBestScore::Awake() {
    EventManager::AddListener(R::GetLeaderBoard, this, &RankingBestScore::OnPage);
    EventManager::AddListener(R::GetLeaderBoardAround, this, &RankingBestScore::OnMyRank);
    EventManager::AddListener(R::UpdateDisplayNameSuccess, this, &RankingBestScore::OnNameChanged);
    EventManager::AddListener(R::GetLeaderBoardFail, this, &RankingBestScore::OnPageFailed);
    EventManager::AddListener(LoadingUI::EVENT::DELAY_HIDE, this,
                              &RankingBestScore::OnSpinnerTimeout);
    BindClick(this, btn_retry, [this] {
        ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::Button);
        Open();
    });
}

void RankingBestScore::Start() {
    ShowHints();
    OnMyRank();
    Open();
}

void RankingBestScore::OnEnable() {
    // Back on a board that did not load: ask again (the first showing asks from Start).
    if (failed_) Open();
}

void RankingBestScore::Update() {
    // Back takes the spinner down; the lobby's own back handling, later in this frame, then
    // leaves the ranking as usual.
    if (waiting_ && LoadingUI::isActive && engine::Input::BackPressed()) {
        EventManager::Broadcast(LoadingUI::EVENT::HIDE);
        Fail();
    }
}

void RankingBestScore::Open() {
    if (leaderboard_name.empty()) return;
    PlayFabBase* backend = PlayFabBase::Instance();
    if (!backend || !backend->IsLogin()) {
        // The requests would be dropped: no page can come, so no spinner to wait behind.
        Fail();
        if (backend) backend->RetryLogin();
        return;
    }
    waiting_ = true;
    failed_ = false;
    ShowHints();
    EventManager::Broadcast(LoadingUI::EVENT::SHOW);
    leaderboards::RequestPage(leaderboard_name, 0, kPageSize);
    leaderboards::RequestAroundPlayer(leaderboard_name, 1);
}

void RankingBestScore::OnPage() {
    EventManager::Broadcast(LoadingUI::EVENT::HIDE);
    if (PlayFabCenter::FindPage(leaderboard_name, LeaderBoardEntryData::KIND::GLOBAL)) {
        waiting_ = false;
        failed_ = false;
    }
    UpdateUI();
    ShowHints();
}

void RankingBestScore::OnPageFailed(const std::string& statistic) {
    if (!waiting_ || statistic != leaderboard_name) return;
    EventManager::Broadcast(LoadingUI::EVENT::HIDE);
    Fail();
}

void RankingBestScore::OnSpinnerTimeout() {
    if (waiting_) Fail();
}

void RankingBestScore::Fail() {
    waiting_ = false;
    failed_ = true;
    ShowHints();
    engine::Trace::Emit("ranking_failed", {{"board", leaderboard_name}});
}

void RankingBestScore::ShowHints() {
    // "No scores yet" only when a page came and had none; never for a page that did not come.
    if (go_empty) go_empty->SetActive(has_data && RowCount() == 0 && !waiting_ && !failed_);
    if (go_failed) go_failed->SetActive(failed_);
}

void RankingBestScore::UpdateUI() {
    LeaderBoardEntryData* page = nullptr;
    for (LeaderBoardEntryData& p : PlayFabCenter::leaderboards)
        if (p.kind == LeaderBoardEntryData::KIND::GLOBAL && p.StatisticName == leaderboard_name)
            page = &p;
    if (!page || !page->isUpdate) return;
    page->isUpdate = false;
    data = *page;
    has_data = true;
    if (gameObject()->activeInHierarchy()) StartCoroutine(Refresh(), "Refresh");
}

engine::Co RankingBestScore::Refresh() {
    // The scroll view and rows have their sizes by the end of the next frame.
    co_await engine::NextFrame{};
    co_await engine::EndOfFrame{};
    if (!gameObject()->activeInHierarchy() || !m_ListView) co_return;
    m_ListView->rowCount = [this] { return RowCount(); };
    m_ListView->onUpdateItem = [this](int index, engine::GameObject* row) {
        OnUpdateItem(index, row);
    };
    m_ListView->Init();
    if (sv) sv->ResetPosition();
    ShowHints();
    TraceRow("ranking_list", m_ListView->rowObjects() > 0 ? m_ListView->RowObject(0) : nullptr);
}

void RankingBestScore::TraceRow(const char* ev, engine::GameObject* row) const {
    // What a scripted run can check: the rows listed, and the first row or the own row.
    if (!engine::Trace::Enabled()) return;
    nlohmann::ordered_json fields{{"rows", RowCount()}};
    if (RankItem* item = row ? row->GetComponent<RankItem>() : nullptr) {
        fields["rank"] = item->lb_rank ? item->lb_rank->text() : "";
        fields["name"] = item->lb_name ? item->lb_name->text() : "";
        fields["score"] = item->lb_score ? item->lb_score->text() : "";
    }
    engine::Trace::Emit(ev, fields);
}

int RankingBestScore::RowCount() const {
    return has_data ? static_cast<int>(data.list.size()) : 0;
}

void RankingBestScore::OnUpdateItem(int index, engine::GameObject* row) {
    if (!has_data || index < 0 || index >= RowCount() || !row) return;
    const PlayerLeaderboardEntry& e = data.list[static_cast<size_t>(index)];
    if (auto* item = row->GetComponent<RankItem>())
        item->UpdateData(e.Position + 1, e.PlayFabId, e.DisplayName, e.StatValue);
}

void RankingBestScore::OnMyRank() {
    if (!gameObject()->activeInHierarchy() || !myRankUI) return;
    // The own row of the board the list shows (a day's board has its own places).
    if (auto entry = leaderboards::MyRankEntry(leaderboard_name))
        myRankUI->UpdateData(entry->Position + 1, entry->PlayFabId, entry->DisplayName,
                             entry->StatValue);
    else
        myRankUI->UpdateData(-1, PlayFabBase::PlayFabId(), UserData::Instance()->display_name, 0);
    TraceRow("my_rank", myRankUI->gameObject());
}

void RankingBestScore::OnNameChanged() {
    // The lobby's account handler, registered earlier, has copied the new name already.
    if (myRankUI && myRankUI->lb_name)
        myRankUI->lb_name->SetText(
            RankItem::NameText(PlayFabBase::PlayFabId(), UserData::Instance()->display_name));
    Open();
}
