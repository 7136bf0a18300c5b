#pragma once
// Shared helpers every scene uses: sound and music by name, the sound switches, the
// switches that guard the back key and touch input, scene changes, message-box
// shortcuts, localisation and small texts. Each group is implemented beside its subsystem:
//   sound, switches, coordinates, ranks  -> framework/zelm_defines.cpp
//   Go, HaveManager                       -> framework/zelm_defines_scene.cpp
//   SaveKey                               -> data/user_data.cpp
//   Popup, ShareText, news, notices       -> framework/zelm_defines_notice.cpp
//   GetLocalization, LocalizeLabel, CSVFormat -> framework/zelm_defines_localization.cpp
#include <any>
#include <memory>
#include <string>

#include "data/localization_keys.h"
#include "engine/math.h"
#include "framework/notice_popup.h"
#include "framework/zelm_scene.h"

namespace ui {
class Anchor;
class Label;
}  // namespace ui
struct TitleNewsItem;

// The music last started.
struct SoundPlayData {
    std::string sound_name;
    float pitch = 0;
};

class ZelmDefines {
public:
    enum class SFX_NAME {
        Button = 0,
        PopupOpen = 1,
        PopupClose = 2,
        Error = 3,
        Reward = 4,
        Coin = 5,
        Coin2 = 6,
        Jump = 7,
        Wall = 8,
        Ground = 9,
        BestScore = 10,
        NewCharacter = 11,
        SelectCharacter = 12,
        Rescue = 13
    };
    enum class PREFS_NAME { BGM = 0, SFX = 1, SAVE = 2 };
    enum class LEADER_BOARD { TopScore = 0, Coin = 1 };
    // The backend's name of a board's statistic ("TopScore").
    static const char* StatisticName(LEADER_BOARD board);
    using CSV = ::CSV;

    using SoundPlayData = ::SoundPlayData;

    static inline bool backspacePopup = false;
    static inline bool backspaceMenu = false;
    static inline bool isEffect = false;
    static inline int banner_height = 0;
    static inline float root_scale = 1.0f;
    static inline bool IsTouch = true;
    static inline SoundPlayData music_data;

    // Sound and music.
    static void PlaySFX(const std::string& name);
    static void PlaySFX(SFX_NAME name);
    static void PlaySFX(const std::string& name, float pitch);
    static void PlaySFX(SFX_NAME name, float pitch);
    static void PlaySFX_Pitch(const std::string& name, float pitch);
    static void PlaySFX_Pitch(SFX_NAME name, float pitch);
    static void PlayMusic(const std::string& name);
    static void PlayMusic(const std::string& name, float pitch);
    static bool IsPlayMusic(const std::string& name);
    static void StopMusic();
    static void StopMusic(float fadeout);
    static void PauseMusic();
    static void UnpauseMusic();
    static int isBGM();
    static void SetIsBGM(int value);
    static int isSFX();
    static void SetIsSFX(int value);
    static void SetVolumeMusic(float vol);
    static void SetVolumeSFX(float vol);

    // Switches and coordinates.
    static void SetTouch(bool active);
    static void touchThreshold(float value);
    static float GetWorldPoint(float p);
    static engine::Vec3 GetWorldPoint(engine::Vec3 v);
    static engine::Vec3 GetWorldToLocalPoint(engine::Vec3 v);
    static void SetAnchorBanner(ui::Anchor* anchor);
    static std::string GetMyRankToString(int rank);

    // Scene changes.
    static void Go(Zelm_Scene::SceneName sceneName);
    static bool HaveManager();

    // The preference-store key of the player record.
    static std::string SaveKey();

    // Message-box shortcuts and title news.
    static const char* const moreGameURL;
    static const char* const facebookURL;
    static const char* const navercafeURL;
    static const char* const privacyURL_en;
    static const char* const privacyURL_kr;
    static std::shared_ptr<NoticeInfo> Popup(NoticePopup::TYPE type, const std::string& msg);
    static std::shared_ptr<NoticeInfo> Popup(NoticePopup::TYPE type, CSV csv);
    static std::string ShareText();
    static void GoNoticeURL(const std::any& obj);
    static bool ShowGameNotice(const std::string& newsId, bool isDaily);
    static void ShowTitleNews(const TitleNewsItem& item);
    static void ShowTitleNews(const TitleNewsItem& item, const struct PlayfabTitleNews& news);
    static void AddNotification();

    // Localisation.
    static std::string GetLocalization(CSV csv);
    static std::string GetLocalization(const std::string& keyName);
    static void LocalizeLabel(ui::Label* label, CSV csv);
    static void LocalizeLabel(ui::Label* label, const std::string& key);
    static std::string CSVFormat(CSV csv);  // the key string
    // The localised text of csv with {0} (and {1}) replaced.
    static std::string CSVFormat(CSV csv, const std::string& a);
    static std::string CSVFormat(CSV csv, const std::string& a, const std::string& b);
};
