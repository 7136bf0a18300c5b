// Message-box shortcuts, sharing text, and the title news shown as message boxes.
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>

#include "data/global_option.h"
#include "engine/application.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "framework/notice_popup.h"
#include "framework/playfab_title_news.h"
#include "framework/title_news_item.h"
#include "framework/zelm_defines.h"

// The class only declares these members, so each needs its single definition in a source file.
const char* const ZelmDefines::moreGameURL = "https://www.dorvik-games.example/apps";
const char* const ZelmDefines::facebookURL = "https://social.dorvik-games.example/dorvik";
const char* const ZelmDefines::navercafeURL = "https://forum.dorvik-games.example/dorvik";
const char* const ZelmDefines::privacyURL_en = "https://www.dorvik-games.example/privacy/en";
const char* const ZelmDefines::privacyURL_kr = "https://www.dorvik-games.example/privacy/ko";

namespace {

// As a news record's Platform or Locale this value matches every player.
constexpr const char* kGlobal = "Global";
constexpr const char* kBackendIdKey = "PlayFabId";

// Empty means that NoticeDate uses the clock. Being local to the function, the string is
// constructed on first use, whatever the order of static initialisation.
std::string& PinnedDate() {
    static std::string date;
    return date;
}

// Only web pages leave the game from a news answer: operators' text is outside input, and
// other schemes (javascript:, file:, intent:) could reach into the device.
bool IsWebAddress(const std::string& url) {
    auto scheme_end = url.find("://");
    if (scheme_end == std::string::npos || scheme_end + 3 >= url.size()) return false;
    std::string scheme = url.substr(0, scheme_end);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (scheme != "http" && scheme != "https") return false;
    // One space, control character or DEL anywhere refuses the whole address; bytes above 0x7f
    // pass.
    return std::none_of(url.begin(), url.end(),
                        [](unsigned char c) { return c <= ' ' || c == 0x7f; });
}

// A missing or null member counts as success and leaves out at its default. A wrong type returns
// false, on which FromJson rejects the whole record; for an int, 1.5 and true are wrong types as
// well.
template <typename T>
bool ReadMember(const nlohmann::json& j, const char* name, T& out) {
    auto it = j.find(name);
    if (it == j.end() || it->is_null()) return true;
    if constexpr (std::is_same_v<T, int>) {
        if (!it->is_number_integer()) return false;
    } else {
        if (!it->is_string()) return false;
    }
    out = it->template get<T>();
    return true;
}

}  // namespace

std::optional<PlayfabTitleNews> PlayfabTitleNews::FromJson(std::string_view json) {
    // The false turns exceptions off, so malformed text gives a discarded value, caught on the
    // next line.
    nlohmann::json j = nlohmann::json::parse(json, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    PlayfabTitleNews news;
    if (!ReadMember(j, "Show", news.Show) || !ReadMember(j, "Locale", news.Locale) ||
        !ReadMember(j, "Platform", news.Platform) || !ReadMember(j, "UserId", news.UserId) ||
        !ReadMember(j, "URL", news.URL))
        return std::nullopt;
    return news;
}

// Uses local time, so the day changes at the player's midnight. The text becomes part of the keys
// ShowGameNotice stores for daily notices; a new format would make notices already seen today
// appear again.
std::string NoticeDate() {
    if (!PinnedDate().empty()) return PinnedDate();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return fmt::format("{:02}/{:02}/{:04}", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
}

// An empty string brings NoticeDate back to the clock.
void SetNoticeDateForTests(std::string date) {
    PinnedDate() = std::move(date);
}

// Returns null when there is no message box, so callers must check before setting handlers on the
// result.
std::shared_ptr<NoticeInfo> ZelmDefines::Popup(NoticePopup::TYPE type, const std::string& msg) {
    NoticePopup* box = NoticePopup::Instance();
    if (!box) return nullptr;
    return box->Open(type, msg);
}

std::shared_ptr<NoticeInfo> ZelmDefines::Popup(NoticePopup::TYPE type, CSV csv) {
    return Popup(type, GetLocalization(csv));
}

std::string ZelmDefines::ShareText() {
    return GetLocalization(CSV::Lobby_ShareText);
}

void ZelmDefines::GoNoticeURL(const std::any& obj) {
    std::string url;
    // The pointer form of any_cast gives null for another type instead of throwing, so any other
    // content leaves url empty and nothing opens.
    if (const auto* s = std::any_cast<std::string>(&obj)) {
        url = *s;
    } else if (const auto* c = std::any_cast<const char*>(&obj); c && *c) {
        url = *c;
    }
    if (url.empty()) return;
    if (!IsWebAddress(url)) {
        engine::LogWarning(
            "Refused to open \"{}\" from a notice: only http and https addresses are opened", url);
        return;
    }
    engine::Application::OpenURL(url);
}

// Tells whether the notice is still unseen and marks it seen in the same call, so a second call
// with the same key returns false. Call it only when the notice is about to be shown. A daily key
// starts with the date, so the next day brings a fresh one; otherwise newsId alone is the key and
// the notice shows once.
bool ZelmDefines::ShowGameNotice(const std::string& newsId, bool isDaily) {
    const std::string key = isDaily ? fmt::format("{0}_{1}", NoticeDate(), newsId) : newsId;
    const bool shown = engine::Prefs::GetInt(key, 0) != 0;
    engine::Prefs::SetInt(key, 1);
    return !shown;
}

void ZelmDefines::ShowTitleNews(const TitleNewsItem& item) {
    std::optional<PlayfabTitleNews> news = PlayfabTitleNews::FromJson(item.Title);
    if (!news) return;  // not a targeting record: not meant for players
    const std::string playerId = engine::Prefs::GetString(kBackendIdKey);
    // An empty UserId addresses nobody in particular; only a real id overrides the targeting.
    if (news->UserId.empty() || news->UserId != playerId) {
        // Platform and locale must both match: a record for all platforms is still dropped if its
        // locale is another language.
        if (news->Platform != kGlobal && news->Platform != engine::Application::PlatformName())
            return;
        if (news->Locale != kGlobal && news->Locale != GlobalOption::SelectedLanguageName()) return;
    }
    ShowTitleNews(item, *news);
}

void ZelmDefines::ShowTitleNews(const TitleNewsItem& item, const PlayfabTitleNews& news) {
    // Without a message box the notice would be marked seen yet never shown.
    if (!NoticePopup::Instance()) return;
    // Show 0 makes the notice daily; any other number shows it once per NewsId.
    if (!ShowGameNotice(item.NewsId, news.Show == 0)) return;
    if (news.URL.empty()) {
        Popup(NoticePopup::TYPE::Confirm, item.Body);
        return;
    }
    std::shared_ptr<NoticeInfo> info = Popup(NoticePopup::TYPE::YesOrNo, item.Body);
    if (!info) return;
    // The address travels in yesObj as a std::string, the first type GoNoticeURL looks for. Its
    // scheme is checked only there, once the yes handler runs.
    info->yesObj = news.URL;
    info->YesFunction = [](const std::any& obj) { GoNoticeURL(obj); };
}

void ZelmDefines::AddNotification() {}
