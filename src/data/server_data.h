#pragma once
// Values the game takes from the backend's title data: coupon codes, the minimum client
// version per platform, the ban list and the video networks in use. The lobby hands each
// entry's text to its parser after every login; the values live for the process only.
//
// A text that cannot be read leaves the previous value. "Coupon" and "minVersion" are
// the operators' data the game depends on, so an unreadable one is logged with the key and
// the reason; "Video" and "BanList" keep theirs quietly.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct ZelmVideo {
    enum class KIND { VideoNetwork = 0 };
    std::vector<KIND> kind;
};

struct UserBanList {
    std::vector<std::string> playFabIds;
};

class ServerData {
public:
    ServerData() = delete;

    static inline int32_t version = 0;  // minimum client version for the running platform
    static inline std::map<std::string, int32_t> coupon;       // CODE -> coins
    static inline std::map<std::string, int32_t> min_version;  // platform -> version
    static inline std::vector<ZelmVideo::KIND> video;
    static inline std::optional<UserBanList> ban_list;

    // The video network stays in use until title data says otherwise.
    static void InitVideo();
    static void SetVideo(const std::string& text);
    static void SetCoupon(const std::string& text);
    static void SetMinVersion(const std::string& text);
    static void SetBanList(const std::string& text);

    // The platform name "minVersion" is looked up by (the running platform's).
    static std::string PlatformName();
    // Tests: back to the start values.
    static void ResetForTests();
};
