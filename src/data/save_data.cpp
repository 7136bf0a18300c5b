#include "data/save_data.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <type_traits>

#include "data/user_data.h"
#include "engine/log.h"
#include "engine/prefs.h"

namespace {

using Json = nlohmann::ordered_json;

// The one list of save members, in stored order. Visits the same member of a and b, so
// copying, writing and reading can never disagree about names or order.
template <typename A, typename B, typename F>
void ZipFields(A& a, B& b, F&& f) {
    f("display_name", a.display_name, b.display_name);
    f("locale", a.locale, b.locale);
    f("device", a.device, b.device);
    f("save_version", a.save_version, b.save_version);
    f("join_date", a.join_date, b.join_date);
    f("account", a.account, b.account);
    f("coin", a.coin, b.coin);
    f("best_coin", a.best_coin, b.best_coin);
    f("best_score", a.best_score, b.best_score);
    f("character_select", a.character_select, b.character_select);
    f("character_list", a.character_list, b.character_list);
    f("server_time", a.server_time, b.server_time);
    f("quit_time", a.quit_time, b.quit_time);
    f("play_time", a.play_time, b.play_time);
    f("total_time", a.total_time, b.total_time);
    f("video_time", a.video_time, b.video_time);
    f("interstitial_time", a.interstitial_time, b.interstitial_time);
    f("last_save", a.last_save, b.last_save);
    f("is_ban", a.is_ban, b.is_ban);
    f("is_banner", a.is_banner, b.is_banner);
    f("is_interstitial", a.is_interstitial, b.is_interstitial);
    f("is_review", a.is_review, b.is_review);
    f("is_privacy", a.is_privacy, b.is_privacy);
    f("is_notification", a.is_notification, b.is_notification);
    f("is_high_quaility", a.is_high_quaility, b.is_high_quaility);
    f("is_vibration", a.is_vibration, b.is_vibration);
    f("use_coupon", a.use_coupon, b.use_coupon);
    f("cpi_list", a.cpi_list, b.cpi_list);
    f("purchase_list", a.purchase_list, b.purchase_list);
    f("unlock_list", a.unlock_list, b.unlock_list);
}

// Integers may arrive as 7, 7u or 7.0 (another writer); anything else, or out of range, is refused.
template <typename Int>
bool ReadInteger(const Json& v, Int& out) {
    using Limits = std::numeric_limits<Int>;
    if (v.is_number_unsigned()) {
        const uint64_t u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(Limits::max())) return false;
        out = static_cast<Int>(u);
        return true;
    }
    if (v.is_number_integer()) {
        const int64_t i = v.get<int64_t>();
        if (i < static_cast<int64_t>(Limits::min()) || i > static_cast<int64_t>(Limits::max()))
            return false;
        out = static_cast<Int>(i);
        return true;
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // Bounds as doubles: 2^63 itself is out of range for int64.
        const double lo = static_cast<double>(Limits::min());
        const double hi = -lo;  // one past max, exactly representable
        if (!std::isfinite(d) || std::trunc(d) != d || d < lo || d >= hi) return false;
        out = static_cast<Int>(d);
        return true;
    }
    return false;
}

bool ReadValue(const Json& v, std::string& out) {
    if (!v.is_string()) return false;
    out = v.get<std::string>();
    return true;
}
bool ReadValue(const Json& v, bool& out) {
    if (!v.is_boolean()) return false;
    out = v.get<bool>();
    return true;
}
bool ReadValue(const Json& v, int32_t& out) {
    return ReadInteger(v, out);
}
bool ReadValue(const Json& v, int64_t& out) {
    return ReadInteger(v, out);
}
bool ReadValue(const Json& v, double& out) {
    if (!v.is_number()) return false;
    out = v.get<double>();
    return true;
}
bool ReadValue(const Json& v, float& out) {
    if (!v.is_number()) return false;
    const double d = v.get<double>();
    // Everything that rounds to a finite float reads, the largest float's shortest text
    // (3.4028235e+38, a little above it) included; beyond that the value is refused.
    constexpr double kMax = std::numeric_limits<float>::max();
    constexpr double kRoundsToInfinity = kMax + 0x1p103;  // half a unit above the largest float
    if (!(std::fabs(d) < kRoundsToInfinity)) return false;
    constexpr float kLargest = std::numeric_limits<float>::max();
    out = d > kMax ? kLargest : d < -kMax ? -kLargest : static_cast<float>(d);
    return true;
}

const char* TypeName(const Json& v) {
    return v.type_name();
}

// A short view of a bad value for the log; a corrupt record can hold anything.
std::string Preview(const Json& v) {
    std::string text = v.dump();
    if (text.size() > 60) text = text.substr(0, 57) + "...";
    return text;
}

// Floats go out as their shortest text (0.1, not 0.10000000149011612) so the record stays readable.
double ShortestDouble(float f) {
    const double d = std::strtod(fmt::format("{}", f).c_str(), nullptr);
    // The shortest text of the largest float reads back a little above it: write the float
    // itself, so no reader finds a value out of a float's range.
    return std::fabs(d) > std::numeric_limits<float>::max() ? static_cast<double>(f) : d;
}

// Lists keep every element that reads; one bad entry must not cost the player the others.
template <typename T>
bool ReadList(const char* name, const Json& v, std::vector<T>& out) {
    if (!v.is_array()) {
        engine::LogWarning(
            "save record: member '{}' should be an array but is {}; kept the default", name,
            TypeName(v));
        return false;
    }
    std::vector<T> items;
    items.reserve(v.size());
    size_t dropped = 0;
    for (const Json& item : v) {
        T value{};
        if (ReadValue(item, value)) {
            items.push_back(std::move(value));
        } else {
            ++dropped;
        }
    }
    if (dropped > 0) {
        engine::LogWarning("save record: member '{}' had {} unreadable entr{}; kept the rest", name,
                           dropped, dropped == 1 ? "y" : "ies");
    }
    out = std::move(items);
    return dropped == 0;
}

template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};

}  // namespace

void SaveData::CopyFrom(const UserData& user) {
    ZipFields(*this, user, [](const char*, auto& mine, const auto& theirs) { mine = theirs; });
}

void SaveData::CopyTo(UserData& user) const {
    ZipFields(*this, user, [](const char*, const auto& mine, auto& theirs) { theirs = mine; });
}

nlohmann::ordered_json SaveData::ToJsonObject() const {
    Json j = Json::object();
    ZipFields(*this, *this, [&j](const char* name, const auto& value, const auto&) {
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, float>) {
            j[name] = ShortestDouble(value);
        } else {
            j[name] = value;
        }
    });
    return j;
}

std::string SaveData::ToJson() const {
    return ToJsonObject().dump();
}

std::optional<SaveData> SaveData::FromJson(const std::string& text, std::string* error,
                                           bool* repaired) {
    if (repaired) *repaired = false;
    if (!engine::JsonNestingWithin(text, engine::Prefs::kMaxDepth)) {
        if (error) *error = fmt::format("nested deeper than {} levels", engine::Prefs::kMaxDepth);
        return std::nullopt;
    }
    Json j = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) {
        if (error) *error = "not valid JSON";
        return std::nullopt;
    }
    if (!j.is_object()) {
        if (error) *error = std::string("a JSON ") + j.type_name() + ", not an object";
        return std::nullopt;
    }
    SaveData data;
    bool all_read = true;
    ZipFields(data, data, [&j, &all_read](const char* name, auto& field, auto&) {
        const auto it = j.find(name);
        if (it == j.end()) return;  // older records lack newer members: keep the default
        using T = std::decay_t<decltype(field)>;
        if constexpr (IsVector<T>::value) {
            if (!ReadList(name, *it, field)) all_read = false;
        } else if (!ReadValue(*it, field)) {
            all_read = false;
            engine::LogWarning(
                "save record: member '{}' has an unusable value ({} {}); kept the default", name,
                TypeName(*it), Preview(*it));
        }
    });
    if (repaired) *repaired = !all_read;
    return data;
}
