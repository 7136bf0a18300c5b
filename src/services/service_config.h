#pragma once
// Every id and address the device and store services use, in one table, so a release for
// another store or ad account changes this file and nothing else. The ids of the game
// service, the ad units and the video game ids come from the services' listings; the values
// below are the desktop build's own (its local game service and house adverts accept any).
#include <array>
#include <filesystem>
#include <string_view>

namespace services {

struct AchievementSetting {
    std::string_view kind;  // Zelm_Platform::ACHIEVEMENT_KIND value name
    std::string_view id;    // the game service's id for it
};

struct VideoPlatformSetting {
    std::string_view platform;  // Application::PlatformName()
    std::string_view app_id;    // the rewarded-video game id there
};

struct ServiceConfig {
    // In ACHIEVEMENT_KIND order.
    std::array<AchievementSetting, 15> achievements;
    std::string_view banner_id;
    std::string_view interstitial_id;
    int banner_anchor;  // 0 top of the screen, 1 bottom
    std::array<VideoPlatformSetting, 3> video_platforms;
    std::string_view android_video_unit;
    std::string_view ios_video_unit;
    std::string_view support_mail;
    std::string_view bundle_identifier;
    std::string_view store_web_page;  // the package id is appended as ?id=
    std::string_view android_store_page;
    std::string_view desktop_app_id;  // the game's id in the desktop's software centre
    float client_version;
};

const ServiceConfig& Config();

}  // namespace services

#include <optional>
#include <string>

namespace services {

// What the command line decides about the services (--no-game-service, --no-ads,
// --player-name); read when the services are built into the manager scene.
struct ServiceOptions {
    bool game_service = true;                // false: the game service reports unavailable
    bool ads = true;                         // false: every advert load fails
    std::optional<std::string> player_name;  // unset: none (the ranking's pseudonym)
    std::filesystem::path data_dir;          // the game's data folder (empty: keep nothing)
};
ServiceOptions& Options();

}  // namespace services
