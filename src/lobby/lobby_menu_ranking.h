#pragma once
// The ranking menu: the best-score list with the player's own row, and buttons back to the
// main menu, to the settings and to the name change.
#include "framework/menu_base.h"

namespace engine {
class GameObject;
}
class RankingBestScore;

class LobbyMenu_Ranking : public MenuBase {
public:
    engine::GameObject* btn_main = nullptr;
    engine::GameObject* btn_option = nullptr;
    engine::GameObject* btn_change_name = nullptr;
    RankingBestScore* ranking = nullptr;

    void Start() override;
    void OnClick(engine::GameObject* clicked);
};
