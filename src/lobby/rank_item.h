#pragma once
// One row of the ranking list, also the player's own row: rank, name and score. A tap on a
// row (its collider) plays that player's best run (lobby/rank_watch.h).
#include <string>

#include "engine/component.h"

namespace ui {
class Label;
}

class RankItem : public engine::Component {
public:
    ui::Label* lb_rank = nullptr;
    ui::Label* lb_name = nullptr;
    ui::Label* lb_score = nullptr;

    // rank -1: not ranked ("?."); an empty name shows "Player_" and the id's first 5
    // characters.
    void UpdateData(int rank, const std::string& id, const std::string& name, int score);
    const std::string& PlayerId() const { return id_; }
    bool WantsUpdate() const override { return false; }
    void OnClick() override;

    static std::string RankText(int rank);
    static std::string NameText(const std::string& id, const std::string& name);

private:
    std::string id_;
};
