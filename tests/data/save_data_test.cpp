/*
 * Checks the JSON form of the saved record: the member names and their order, a full round trip
 * from UserData through SaveData to text and back, and what FromJson makes of damaged input. Two
 * outcomes are kept apart. A text that is no object, or is nested too deeply, is refused with a
 * reason, while a single bad member falls to its default and the rest of the record is kept.
 */
#include "data/save_data.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "data/user_data.h"
#include "engine/prefs.h"

namespace {

using Json = nlohmann::ordered_json;

TEST(SaveDataJson, WritesEveryMemberByNameInRecordOrder) {
    // These names are the stored format, is_high_quaility included. A member written under another
    // name would read as missing from existing saves and fall to its default.
    const std::vector<std::string> expected = {
        "display_name",      "locale",           "device",         "save_version",
        "join_date",         "account",          "coin",           "best_coin",
        "best_score",        "character_select", "character_list", "server_time",
        "quit_time",         "play_time",        "total_time",     "video_time",
        "interstitial_time", "last_save",        "is_ban",         "is_banner",
        "is_interstitial",   "is_review",        "is_privacy",     "is_notification",
        "is_high_quaility",  "is_vibration",     "use_coupon",     "cpi_list",
        "purchase_list",     "unlock_list"};
    // The order check needs ordered_json, since plain nlohmann::json sorts members by name.
    const Json j = Json::parse(SaveData().ToJson());
    std::vector<std::string> names;
    for (auto it = j.begin(); it != j.end(); ++it) names.push_back(it.key());
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(j["character_list"].is_array());
    EXPECT_EQ(j["is_vibration"], true);
    EXPECT_EQ(j["is_ban"], false);
}

// Every member set away from its default, through record -> text -> record.
TEST(SaveDataJson, RoundTripKeepsEveryMember) {
    UserData::ResetForTests();
    // Taken once and used again after the second reset, so the test counts on Instance giving the
    // same object throughout.
    UserData& u = *UserData::Instance();
    u.display_name = "Neo";
    u.locale = "Korean";
    u.device = "Android";
    u.save_version = 41;
    u.join_date = "01/02/2024 3:04:05";
    u.account = "acc";
    // Too large for 32 bits, so a narrowing anywhere on the way would change it.
    u.coin = 5'000'000'000LL;
    u.best_coin = 7;
    u.best_score = 99;
    u.character_select = 3;
    u.character_list = {0, 3, 19};
    u.server_time = 1.7e9;
    u.quit_time = 12.5;
    u.play_time = 100.25;
    u.total_time = 200.5;
    u.video_time = -3.5f;
    u.interstitial_time = 0.1f;
    u.last_save = "12/31/2024 23:59:59";
    u.is_ban = true;
    u.is_banner = false;
    u.is_interstitial = false;
    u.is_review = true;
    u.is_privacy = true;
    u.is_notification = false;
    u.is_high_quaility = false;
    u.is_vibration = false;
    u.use_coupon = {"A1", "B2"};
    u.cpi_list = {"app.x"};
    u.purchase_list = {"p"};
    u.unlock_list = {5, 9};

    SaveData out;
    out.CopyFrom(u);
    const std::string text = out.ToJson();
    // Widened to double, 0.1f would print as 0.10000000149011612; the writer has to format it as a
    // float.
    EXPECT_NE(text.find("\"interstitial_time\":0.1,"), std::string::npos)
        << "floats stay short: " << text;

    const auto in = SaveData::FromJson(text);
    ASSERT_TRUE(in);
    // Back to defaults first, so a member that CopyTo forgets shows up as a difference in the
    // second text.
    UserData::ResetForTests();
    in->CopyTo(u);
    SaveData again;
    again.CopyFrom(u);
    EXPECT_EQ(again.ToJson(), text);
    UserData::ResetForTests();
}

TEST(SaveDataJson, ToleratesMissingUnknownAndMistypedMembers) {
    // Whole numbers are accepted for floating members, and 4.0 counts as the integer 4. 1e12 is
    // beyond 32 bits, and a plain text in place of the coupon list gives an empty list.
    const auto d = SaveData::FromJson(R"({
        "coin": 12, "best_score": "lots", "is_banner": 0, "save_version": 1e12,
        "character_list": [0, "two", 3, 4.0], "use_coupon": "X", "video_time": 2,
        "server_time": 5, "future_member": {"x": 1}, "display_name": null })");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->coin, 12);
    EXPECT_EQ(d->best_score, 0);                                    // wrong type: default
    EXPECT_TRUE(d->is_banner);                                      // 0 is not a flag
    EXPECT_EQ(d->save_version, 0);                                  // out of range
    EXPECT_EQ(d->character_list, (std::vector<int32_t>{0, 3, 4}));  // good entries kept
    EXPECT_TRUE(d->use_coupon.empty());
    EXPECT_FLOAT_EQ(d->video_time, 2.0f);
    EXPECT_DOUBLE_EQ(d->server_time, 5.0);
    EXPECT_TRUE(d->is_vibration);  // missing: default
    EXPECT_EQ(d->display_name, "");
}

// The largest float's shortest text lies a little above it; older saves hold it.
TEST(SaveDataJson, FloatsReadWhenTheyRoundToAFiniteFloat) {
    struct Case {
        const char* value;
        float read;
        bool repaired;
    };
    // FLT_MAX is about 3.40282347e38, so 3.4028235e38 lies slightly above it yet rounds to it.
    // 3.5e38 is too far away to round down, and 1e300 fits only a double; both read as 0 and set
    // the repaired flag.
    const Case cases[] = {
        {"3.4028235e+38", FLT_MAX, false},
        {"-3.4028235e+38", -FLT_MAX, false},
        {"3.5e38", 0, true},
        {"1e300", 0, true},
    };
    for (const Case& c : cases) {
        bool repaired = false;
        const auto d = SaveData::FromJson(std::string(R"({"video_time":)") + c.value + "}", nullptr,
                                          &repaired);
        ASSERT_TRUE(d) << c.value;
        EXPECT_EQ(d->video_time, c.read) << c.value;
        EXPECT_EQ(repaired, c.repaired) << c.value;
    }
}

TEST(SaveDataJson, RefusesTextsThatAreNoObject) {
    // The last text starts with a complete object, but anything after it makes the whole text
    // unreadable.
    for (const char* text :
         {"", "{", "not json", "[1,2]", "\"text\"", "42", "{\"coin\":1} trailing"}) {
        std::string why;
        EXPECT_FALSE(SaveData::FromJson(text, &why)) << text;
        EXPECT_FALSE(why.empty()) << text;
    }
    // Nesting: refused past the store's limit, before anything is built.
    auto nested = [](int lists) {
        // The object itself is one level, so kMaxDepth lists make kMaxDepth + 1 levels and are
        // refused, while one list fewer lands exactly on the limit and is read.
        return "{\"character_list\":" + std::string(lists, '[') + std::string(lists, ']') + "}";
    };
    std::string why;
    EXPECT_FALSE(SaveData::FromJson(nested(engine::Prefs::kMaxDepth), &why));
    EXPECT_NE(why.find("nested"), std::string::npos) << why;
    EXPECT_TRUE(SaveData::FromJson(nested(engine::Prefs::kMaxDepth - 1)));
}

}  // namespace
