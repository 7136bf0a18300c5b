#pragma once
// The save record: the player record as one JSON object, written under the save key in the
// preference store and mirrored to the cloud. Members keep their names and this order, since
// stored texts and the cloud compare against it. Reading is forgiving: a missing, unknown or
// mistyped member never stops a load; a mistyped one keeps its default and is reported.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

class UserData;

class SaveData {
public:
    std::string display_name;
    std::string locale;
    std::string device;
    int32_t save_version = 0;
    std::string join_date;
    std::string account;
    int64_t coin = 0;
    int32_t best_coin = 0;
    int32_t best_score = 0;
    int32_t character_select = 0;
    std::vector<int32_t> character_list;
    double server_time = 0;
    double quit_time = 0;
    double play_time = 0;
    double total_time = 0;
    float video_time = 0;
    float interstitial_time = 0;
    std::string last_save;
    bool is_ban = false;
    bool is_banner = true;
    bool is_interstitial = true;
    bool is_review = false;
    bool is_privacy = false;
    bool is_notification = true;
    bool is_high_quaility = true;
    bool is_vibration = true;
    std::vector<std::string> use_coupon;
    std::vector<std::string> cpi_list;
    std::vector<std::string> purchase_list;
    std::vector<int32_t> unlock_list;

    void CopyFrom(const UserData& user);
    void CopyTo(UserData& user) const;

    nlohmann::ordered_json ToJsonObject() const;
    std::string ToJson() const;

    // Reads a save text. Returns nullopt (and the reason in *error) only when the text is not
    // a JSON object at all; member problems are logged and leave that member at its default.
    static std::optional<SaveData> FromJson(const std::string& text, std::string* error = nullptr,
                                            bool* repaired = nullptr);
};
