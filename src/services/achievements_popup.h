#pragma once
// The local game service's achievements screen: every achievement with its title, what
// earns it and, once earned, the date; earned ones lit, a count of how many are earned.
// Over every scene, like the service's own screen on a phone; closed by its button or the
// back key.
#include <vector>

#include "services/house_ad_cards.h"
#include "services/local_game_service.h"

namespace ui {
class Label;
class Sprite;
}  // namespace ui

class AchievementsPopup : public OverlayCard {
public:
    struct Row {
        engine::GameObject* root = nullptr;
        ui::Sprite* plate = nullptr;
        ui::Sprite* icon = nullptr;
        ui::Label* title = nullptr;
        ui::Label* description = nullptr;
        ui::Label* date = nullptr;
    };

    static AchievementsPopup* Instance() { return instance; }

    ui::Label* lb_progress = nullptr;
    engine::GameObject* btn_close = nullptr;
    std::vector<Row> rows;  // one per achievement, in listing order

    void Show(const std::vector<services::LocalAchievement>& listed);
    void ClickClose();

    // The order a player reads them in: the first flight, the scores, the rest.
    static std::vector<services::LocalAchievement> DisplayOrder(
        std::vector<services::LocalAchievement> list);
    // "Unlocked 12/24/2026" in the language in force (local date).
    static std::string DateText(int64_t unlocked_at);

    void Awake() override;
    void OnDestroy() override;

protected:
    void OnBack() override { ClickClose(); }

private:
    static inline AchievementsPopup* instance = nullptr;
};
