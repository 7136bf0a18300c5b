#pragma once
// The device and store services in the manager scene: their components with the desktop's
// providers, and the screens those providers show (the banner strip, the interstitial and
// rewarded-video cards, the achievements screen).
#include "scenes/kit.h"

class AchievementsPopup;
class HouseBanner;
class HouseInterstitialCard;
class HouseVideoCard;

namespace scenes {

// Adds the services and their screens under the manager's root, drawn by its overlay camera.
void BuildServices(engine::GameObject* root, ui::Camera* overlay);

namespace services_ui {

// Panel depths inside the overlay: over the scenes, under the message box (100), so a
// message about a reward or a saved picture shows over a card.
constexpr int kDepthBanner = 40, kDepthAchievements = 60, kDepthCard = 80;

HouseBanner* BuildBanner(engine::GameObject* root, ui::Camera* overlay);
HouseInterstitialCard* BuildInterstitialCard(engine::GameObject* root);
HouseVideoCard* BuildVideoCard(engine::GameObject* root);
AchievementsPopup* BuildAchievementsScreen(engine::GameObject* root, int rows);

}  // namespace services_ui
}  // namespace scenes
