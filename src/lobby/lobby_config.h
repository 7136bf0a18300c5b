#pragma once
// The lobby's constants, and whether the free-coin video may be offered again.
#include <string>

class LobbyConfig {
public:
    // Taps on the settings popup's hidden button; lives for the process, never stored.
    static inline int mod_count = 0;
    // Cool-down put into the record's video_time after a watched rewarded video.
    static inline float shop_video_time = 120.0f;
    static constexpr const char* MUSIC = "Lobby";

    // True once video_time has run out (0 or less).
    static bool IsAvailVideo();
};
