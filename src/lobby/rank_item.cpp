/*
 * Turns a ranking entry into label texts and passes a tap on to RankWatch, using the id kept by
 * the last UpdateData.
 */
#include "lobby/rank_item.h"

#include <fmt/format.h>

#include "backend/play_fab_base.h"
#include "framework/defines.h"
#include "framework/zelm_defines.h"
#include "lobby/rank_watch.h"
#include "ui/label.h"

namespace {
constexpr size_t kIdShown = 5;
}

std::string RankItem::RankText(int rank) {
    return rank == -1 ? "?." : fmt::format("{}.", rank);
}

// An empty name with the id "ABCDEFGH" gives "Player_ABCDE".
std::string RankItem::NameText(const std::string& id, const std::string& name) {
    if (!name.empty()) return name;
    return "Player_" + TextPrefix(id, kIdShown);
}

void RankItem::UpdateData(int rank, const std::string& id, const std::string& name, int score) {
    // Replaced on each update, so a reused row never requests the player it showed before.
    id_ = id;
    if (lb_rank) lb_rank->SetText(RankText(rank));
    if (lb_name) lb_name->SetText(NameText(id, name));
    if (lb_score) lb_score->SetText(Defines::ReplacePrice(score));
}

void RankItem::OnClick() {
    RankWatch* watcher = RankWatch::Instance();
    // Ignored taps return before the click sound.
    if (id_.empty() || !watcher || watcher->Waiting()) return;
    ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::Button);
    watcher->Request(id_);
}
