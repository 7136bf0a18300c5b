/*
 * Fills a prepared set of rows from a list of achievements and opens them as a card over the
 * scene. Show sorts a copy of the list, writes texts and colours row by row, sets the progress
 * count and then calls Open, inherited from OverlayCard. The button and the back key both end in
 * ClickClose, which plays the sound and calls Close.
 */
#include "services/achievements_popup.h"

#include <algorithm>
#include <ctime>
#include <iterator>

#include "engine/object.h"
#include "framework/zelm_defines.h"
#include "services/service_texts.h"
#include "ui/button.h"
#include "ui/label.h"
#include "ui/sprite.h"

namespace {
const engine::Color kLit = engine::Color::White();
const engine::Color kDim = engine::Color::RGBA(120, 128, 170, 200);
const engine::Color kDate = engine::Color::RGBA(0xff, 0xd8, 0x4a);
const engine::Color kPlateLit = engine::Color::RGBA(0x4a, 0x3c, 0x9a, 240);
const engine::Color kPlateDim = engine::Color::RGBA(0x1a, 0x1f, 0x45, 200);
}  // namespace

void AchievementsPopup::Awake() {
    // The first popup to wake takes the slot; a later one leaves it alone, and OnDestroy clears it
    // only for the popup that holds it.
    if (!instance) instance = this;
    if (btn_close)
        if (auto* b = btn_close->GetComponent<ui::Button>())
            b->onClick.push_back([this] { ClickClose(); });
}

void AchievementsPopup::OnDestroy() {
    // The base has to run as well: it gives back the input hold if the card is destroyed while
    // showing.
    OverlayCard::OnDestroy();
    if (instance == this) instance = nullptr;
}

std::string AchievementsPopup::DateText(int64_t unlocked_at) {
    std::time_t t = static_cast<std::time_t>(unlocked_at);
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm counts years from 1900 and months from 0, so 126, 11 and 24 become "2026", "12" and "24".
    // The values go in as year, month, day.
    return services::FillIn(ZelmDefines::GetLocalization("Service_Achievement_Date"),
                            {std::to_string(tm.tm_year + 1900), std::to_string(tm.tm_mon + 1),
                             std::to_string(tm.tm_mday)});
}

std::vector<services::LocalAchievement> AchievementsPopup::DisplayOrder(
    std::vector<services::LocalAchievement> list) {
    // The first flight, then the scores in order, then the rest as listed.
    auto rank = [](const std::string& kind) {
        static const char* const kOrder[] = {
            "achievement_meet_the_universe",  "achievement_10_points_achieved",
            "achievement_20_points_achieved", "achievement_30_points_achieved",
            "achievement_40_points_achieved", "achievement_50_points_achieved",
            "achievement_60_points_achieved", "achievement_70_points_achieved",
            "achievement_80_points_achieved", "achievement_90_points_achieved",
            "achievement_100_points_achieved"};
        for (size_t i = 0; i < std::size(kOrder); ++i)
            if (kind == kOrder[i]) return static_cast<int>(i);
        // Kinds not in the table share rank 11, one past the last index, so they sort behind the
        // known ones. The stable sort below then keeps them in the order they came.
        return static_cast<int>(std::size(kOrder));
    };
    std::stable_sort(list.begin(), list.end(),
                     [&](const auto& a, const auto& b) { return rank(a.kind) < rank(b.kind); });
    return list;
}

void AchievementsPopup::Show(const std::vector<services::LocalAchievement>& listed) {
    const std::vector<services::LocalAchievement> list = DisplayOrder(listed);
    int unlocked = 0;
    // Rows past the end of the list are switched off: with 12 rows and 10 achievements, rows 10
    // and 11 go inactive. The count relies on a row for each achievement, since unlocked grows
    // only in this loop.
    for (size_t i = 0; i < rows.size(); ++i) {
        Row& row = rows[i];
        const bool used = i < list.size();
        if (row.root) row.root->SetActive(used);
        if (!used) continue;
        const services::LocalAchievement& a = list[i];
        const bool lit = a.state == services::AchievementState::Unlocked;
        if (lit) ++unlocked;
        if (row.title) {
            // Text keys are built from the kind, so a new achievement needs both "Service_<kind>"
            // and the same key with "_Desc".
            row.title->SetText(ZelmDefines::GetLocalization("Service_" + a.kind));
            row.title->color = lit ? kLit : kDim;
        }
        if (row.description) {
            row.description->SetText(ZelmDefines::GetLocalization("Service_" + a.kind + "_Desc"));
            row.description->color = lit ? kLit : kDim;
        }
        if (row.date) {
            row.date->SetText(lit ? DateText(a.unlocked_at)
                                  : ZelmDefines::GetLocalization("Service_Achievement_Locked"));
            row.date->color = lit ? kDate : kDim;
        }
        if (row.icon) row.icon->color = lit ? kLit : kDim;
        if (row.plate) row.plate->color = lit ? kPlateLit : kPlateDim;
    }
    if (lb_progress)
        lb_progress->SetText(
            services::FillIn(ZelmDefines::GetLocalization("Service_Achievements_Progress"),
                             {std::to_string(unlocked), std::to_string(list.size())}));
    Open();
}

void AchievementsPopup::ClickClose() {
    // Keeps a repeated click from playing the sound again once the card is closed.
    if (!showing()) return;
    ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::PopupClose);
    Close();
}
