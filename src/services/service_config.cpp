/*
 * Holds the two process-wide sources of service settings: a constant table fixed at compile time
 * and a set of options that can be changed while running. Both are handed out by reference, so
 * every caller sees the same object.
 */
#include "services/service_config.h"

namespace services {

const ServiceConfig& Config() {
    // The text fields are views of string literals, so they stay valid for the whole run.
    // Achievements are listed by position, so a new kind goes where its enum value falls, not
    // simply at the end. The array size must grow with it: too many entries do not compile, while
    // too few leave empty ones.
    static constexpr ServiceConfig config{
        .achievements = {{
            {"achievement_10_points_achieved", "dorvik.ach.points_10"},
            {"achievement_20_points_achieved", "dorvik.ach.points_20"},
            {"achievement_30_points_achieved", "dorvik.ach.points_30"},
            {"achievement_40_points_achieved", "dorvik.ach.points_40"},
            {"achievement_50_points_achieved", "dorvik.ach.points_50"},
            {"achievement_meet_the_universe", "dorvik.ach.meet_the_universe"},
            {"achievement_new_character", "dorvik.ach.new_character"},
            {"achievement_share_your_best_score", "dorvik.ach.share_best_score"},
            {"achievement_top_100_world_rankings", "dorvik.ach.top_100"},
            {"achievement_world_no_1_ranking", "dorvik.ach.world_no_1"},
            {"achievement_60_points_achieved", "dorvik.ach.points_60"},
            {"achievement_70_points_achieved", "dorvik.ach.points_70"},
            {"achievement_80_points_achieved", "dorvik.ach.points_80"},
            {"achievement_90_points_achieved", "dorvik.ach.points_90"},
            {"achievement_100_points_achieved", "dorvik.ach.points_100"},
        }},
        .banner_id = "dorvik-house-banner",
        .interstitial_id = "dorvik-house-interstitial",
        .banner_anchor = 1,
        .video_platforms = {{
            {"Android", "dorvik-video-android"},
            {"IPhonePlayer", "dorvik-video-ios"},
            {"LinuxPlayer", "dorvik-video-desktop"},
        }},
        .android_video_unit = "Android_Rewarded",
        .ios_video_unit = "iOS_Rewarded",
        .support_mail = "support@dorvik.example",
        .bundle_identifier = "games.dorvik",
        .store_web_page = "https://play.google.com/store/apps/details",
        .android_store_page = "market://details",
        .desktop_app_id = "games.dorvik.Dorvik",
        .client_version = 1.0f,
    };
    return config;
}

}  // namespace services

namespace services {

// The reference is writable and a change is seen by whoever reads afterwards; values already
// copied elsewhere do not follow.
ServiceOptions& Options() {
    static ServiceOptions options;
    return options;
}

}  // namespace services
