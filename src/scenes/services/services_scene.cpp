// The services of the manager scene, each over the desktop's provider: the local game
// service, the house adverts and the desktop's device utilities. The command line can turn
// the game service and the adverts off (--no-game-service, --no-ads).
#include "backend/play_fab_base.h"
#include "engine/application.h"
#include "engine/object.h"
#include "engine/platform.h"
#include "framework/notice_popup.h"
#include "framework/zelm_defines.h"
#include "lobby/lobby_manager.h"
#include "scenes/services/services_screens.h"
#include "services/achievements_popup.h"
#include "services/desktop_device.h"
#include "services/house_ads.h"
#include "services/local_game_service.h"
#include "services/service_config.h"
#include "services/service_texts.h"
#include "services/zelm_admob.h"
#include "services/zelm_common.h"
#include "services/zelm_platform.h"
#include "services/zelm_video_ads.h"

namespace scenes {
namespace {

using engine::GameObject;

bool Headless() {
    engine::Platform* platform = engine::Application::GetPlatform();
    return !platform || platform->Headless();
}

void BuildGameService(GameObject* root, AchievementsPopup* screen) {
    const services::ServiceOptions& options = services::Options();
    services::LocalGameService::Settings s;
    s.data_dir = options.data_dir;
    s.available = options.game_service;
    // The system account's name is the player's real name: never published unasked. Without
    // --player-name the player stays nameless, shown as the ranking's "Player_" form.
    s.player_name = options.player_name.value_or("");
    for (const auto& a : services::Config().achievements)
        s.listing.emplace_back(std::string(a.kind), std::string(a.id));
    auto screen_watch = screen->Watch();
    s.open_achievements = [screen, screen_watch](const auto& list) {
        if (!screen_watch.Alive()) return false;
        screen->Show(list);
        return true;
    };
    // The desktop has no leaderboard screen of its own: the lobby's ranking is the one.
    s.open_leaderboards = [] {
        if (!LobbyManager::Instance()) return false;
        EventManager::Broadcast(LobbyManager::EVENT::MENU_OPEN,
                                LobbyManager::MENU_LIST::Menu_Ranking);
        return true;
    };
    auto* platform = GameObject::Create("Zelm_Platform", root)->AddComponent<Zelm_Platform>();
    platform->SetProvider(std::make_unique<services::LocalGameService>(std::move(s)));
    platform->sign_in_at_start = true;
    // The backend logs in with the game service's account when there is one.
    PlayFabBase::GameServicePlayerId = [] {
        Zelm_Platform* p = Zelm_Platform::Instance();
        return p && p->is_login ? p->player_id : std::string();
    };
}

void BuildAdverts(GameObject* root, ui::Camera* overlay) {
    const services::ServiceConfig& config = services::Config();
    const bool fill = services::Options().ads;
    HouseBanner* banner = services_ui::BuildBanner(root, overlay);
    HouseInterstitialCard* card = services_ui::BuildInterstitialCard(root);
    HouseVideoCard* video = services_ui::BuildVideoCard(root);

    auto* admob = GameObject::Create("Zelm_Admob", root)->AddComponent<Zelm_Admob>();
    admob->banner_id = config.banner_id;
    admob->interstitial_id = config.interstitial_id;
    admob->anchor = config.banner_anchor;
    admob->SetProvider(std::make_unique<services::HouseAds>(banner, card, fill));

    auto* ads = GameObject::Create("Zelm_VideoAds", root)->AddComponent<Zelm_VideoAds>();
    for (const auto& p : config.video_platforms)
        ads->platform_list.push_back({std::string(p.platform), std::string(p.app_id)});
    ads->_androidAdUnitId = config.android_video_unit;
    ads->_iOsAdUnitId = config.ios_video_unit;
    ads->SetProvider(std::make_unique<services::HouseVideo>(video, fill));
}

void BuildDevice(GameObject* root) {
    const services::ServiceConfig& config = services::Config();
    services::DesktopDevice::Settings s;
    // Headless runs keep their pictures in the data folder, away from the player's own.
    s.pictures_dir =
        Headless() ? services::Options().data_dir / "Pictures" : services::PicturesFolder();
    s.on_shared = [](bool saved, const std::filesystem::path& file) {
        ZelmDefines::Popup(
            NoticePopup::TYPE::Confirm,
            saved ? services::FillIn(ZelmDefines::GetLocalization("Service_Share_Saved"),
                                     {file.string()})
                  : ZelmDefines::GetLocalization("Service_Share_Failed"));
    };
    auto* common = GameObject::Create("Zelm_Common", root)->AddComponent<Zelm_Common>();
    common->client_version = config.client_version;
    common->bundleIdentifier = config.bundle_identifier;
    common->support_mail = config.support_mail;
    common->store_web_page = config.store_web_page;
    common->android_store_page = config.android_store_page;
    common->desktop_app_id = config.desktop_app_id;
    common->SetProvider(std::make_unique<services::DesktopDevice>(std::move(s)));
    GameObject::Create("ZelmAOS_Permissions", root)->AddComponent<ZelmAOS_Permissions>();
}

}  // namespace

void BuildServices(GameObject* root, ui::Camera* overlay) {
    AchievementsPopup* screen = services_ui::BuildAchievementsScreen(
        root, static_cast<int>(services::Config().achievements.size()));
    BuildGameService(root, screen);
    BuildAdverts(root, overlay);
    BuildDevice(root);
}

}  // namespace scenes
