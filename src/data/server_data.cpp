/*
 * Turns title data texts into the static values of ServerData, which all callers share. An empty
 * text clears the entry, and for video then puts the default network back. Any other text is
 * parsed without exceptions into a local value that replaces the shared one only once all of it
 * has been accepted, so a bad entry halfway through never leaves a mix of old and new.
 */
#include "data/server_data.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "engine/application.h"
#include "engine/log.h"

namespace {

using json = nlohmann::json;

// An object of integer values that fit 32 bits; nullopt (with the reason) otherwise.
std::optional<std::map<std::string, int32_t>> ReadIntMap(const std::string& text,
                                                         std::string& why) {
    const json j = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) {
        why = "not JSON";
        return std::nullopt;
    }
    if (!j.is_object()) {
        why = "not a JSON object";
        return std::nullopt;
    }
    std::map<std::string, int32_t> out;
    for (auto it = j.begin(); it != j.end(); ++it) {
        // A value written as 3.0 parses as a float and is refused too; one bad entry rejects the
        // whole map.
        if (!it->is_number_integer()) {
            why = "'" + it.key() + "' is not a whole number";
            return std::nullopt;
        }
        // Converting a larger unsigned value straight to int64_t would wrap: 18446744073709551615
        // would become -1 and pass the range check below. Held at INT64_MAX, it is refused.
        const int64_t v = it->is_number_unsigned() && it->get<uint64_t>() > INT64_MAX
                              ? INT64_MAX
                              : it->get<int64_t>();
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
            why = "'" + it.key() + "' is out of range";
            return std::nullopt;
        }
        out.emplace(it.key(), static_cast<int32_t>(v));
    }
    return out;
}

// Accepts a network as its enum number 0 or its exact name.
std::optional<ZelmVideo::KIND> ReadKind(const json& v) {
    if (v.is_number_integer() && v.get<int64_t>() == 0) return ZelmVideo::KIND::VideoNetwork;
    if (v.is_string() && v.get<std::string>() == "VideoNetwork")
        return ZelmVideo::KIND::VideoNetwork;
    return std::nullopt;
}

}  // namespace

void ServerData::InitVideo() {
    if (!video.empty()) return;
    video = {ZelmVideo::KIND::VideoNetwork};
}

void ServerData::SetVideo(const std::string& text) {
    if (text.empty()) {
        // Cleared first, because InitVideo does nothing while the list has entries.
        video.clear();
        InitVideo();
        return;
    }
    const json j = json::parse(text, nullptr, /*allow_exceptions=*/false);
    // A failed parse gives a discarded value, which is not an object, so this covers broken JSON
    // as well.
    if (!j.is_object()) return;
    const auto it = j.find("kind");
    if (it == j.end() || !it->is_array()) {
        engine::LogWarning("title data 'Video': no 'kind' list; video networks unchanged");
        return;
    }
    std::vector<ZelmVideo::KIND> kinds;
    for (const auto& v : *it) {
        auto kind = ReadKind(v);
        if (!kind) return;  // an unknown network: keep what was in use
        kinds.push_back(*kind);
    }
    video = std::move(kinds);
}

void ServerData::SetCoupon(const std::string& text) {
    if (text.empty()) {
        coupon.clear();
        return;
    }
    std::string why;
    if (auto read = ReadIntMap(text, why))
        coupon = std::move(*read);
    else
        engine::LogError("title data 'Coupon' is unreadable ({}); the coupons stay as they were",
                         why);
}

void ServerData::SetMinVersion(const std::string& text) {
    if (text.empty()) {
        min_version.clear();
        return;
    }
    std::string why;
    auto read = ReadIntMap(text, why);
    if (!read) {
        engine::LogError("title data 'minVersion' is unreadable ({}); the minimum version stays {}",
                         why, version);
        return;
    }
    min_version = std::move(*read);
    // version changes only when the new table lists the running platform; otherwise it keeps its
    // earlier value.
    if (auto it = min_version.find(PlatformName()); it != min_version.end()) version = it->second;
}

void ServerData::SetBanList(const std::string& text) {
    if (text.empty()) {
        ban_list.reset();
        return;
    }
    const json j = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!j.is_object()) return;
    UserBanList list;
    // A missing or null playFabIds still stores a list, an empty one, whereas an empty text leaves
    // ban_list without a value.
    if (auto it = j.find("playFabIds"); it != j.end() && !it->is_null()) {
        if (!it->is_array()) return;
        for (const auto& id : *it) {
            if (!id.is_string()) return;
            list.playFabIds.push_back(id.get<std::string>());
        }
    }
    ban_list = std::move(list);
}

std::string ServerData::PlatformName() {
    return engine::Application::PlatformName();
}

void ServerData::ResetForTests() {
    version = 0;
    coupon.clear();
    min_version.clear();
    // Leaves no network at all; InitVideo or an empty SetVideo text brings the default back.
    video.clear();
    ban_list.reset();
}
