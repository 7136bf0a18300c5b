#include "lobby/rank_item.h"

#include <fmt/format.h>

#include "backend/play_fab_base.h"
#include "framework/defines.h"
#include "ui/label.h"

namespace {
constexpr size_t kIdShown = 5;
}

std::string RankItem::RankText(int rank) {
    return rank == -1 ? "?." : fmt::format("{}.", rank);
}

std::string RankItem::NameText(const std::string& id, const std::string& name) {
    if (!name.empty()) return name;
    return "Player_" + TextPrefix(id, kIdShown);
}

void RankItem::UpdateData(int rank, const std::string& id, const std::string& name, int score) {
    if (lb_rank) lb_rank->SetText(RankText(rank));
    if (lb_name) lb_name->SetText(NameText(id, name));
    if (lb_score) lb_score->SetText(Defines::ReplacePrice(score));
}
