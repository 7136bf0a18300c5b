// Title-data parsers: what each text makes of the values, and that an unreadable text
// leaves the previous value.
#include "data/server_data.h"

#include <gtest/gtest.h>

#include "engine/application.h"
#include "engine/log.h"

namespace {

using KIND = ZelmVideo::KIND;

// The values are static members of ServerData, so they are reset on both sides of each test to
// keep one test's texts out of the next.
class ServerDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::LogSetQuiet(true);
        ServerData::ResetForTests();
    }
    void TearDown() override { ServerData::ResetForTests(); }
};

TEST_F(ServerDataTest, Video) {
    struct Case {
        const char* what;
        std::vector<KIND> before;
        const char* text;
        std::vector<KIND> after;
    };
    // An empty text and an empty list differ: the first brings back VideoNetwork, the second
    // leaves no network. Where a text has no kind, the list starts empty, so a fall back to
    // VideoNetwork would show.
    const Case cases[] = {
        {"empty text: back to the network alone", {}, "", {KIND::VideoNetwork}},
        {"empty list: no networks", {KIND::VideoNetwork}, R"({"kind":[]})", {}},
        {"by number", {}, R"({"kind":[0]})", {KIND::VideoNetwork}},
        {"by name", {}, R"({"kind":["VideoNetwork"]})", {KIND::VideoNetwork}},
        {"unreadable keeps the value", {KIND::VideoNetwork}, "{nope", {KIND::VideoNetwork}},
        {"no kind keeps the value", {}, R"({"other":1})", {}},
        {"unknown network keeps the value",
         {KIND::VideoNetwork},
         R"({"kind":[7]})",
         {KIND::VideoNetwork}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerData::video = c.before;
        ServerData::SetVideo(c.text);
        EXPECT_EQ(ServerData::video, c.after);
    }
    // Emptied first, so the entry seen afterwards must come from InitVideo.
    ServerData::video.clear();
    ServerData::InitVideo();
    EXPECT_EQ(ServerData::video, std::vector<KIND>{KIND::VideoNetwork}) << "no Video entry at all";
}

TEST_F(ServerDataTest, CouponAndMinVersion) {
    ServerData::SetCoupon(R"({"WELCOME":100,"lower":5})");
    EXPECT_EQ(ServerData::coupon.size(), 2u);
    EXPECT_EQ(ServerData::coupon.count("LOWER"), 0u) << "codes are kept as written";
    // The values tried are a text, a fraction and a number beyond 32 bits. One such value refuses
    // the whole object, so the earlier coupons stay.
    for (const char* bad :
         {"not json", "[1]", R"({"A":"100"})", R"({"A":1.5})", R"({"A":99999999999})"}) {
        SCOPED_TRACE(bad);
        ServerData::SetCoupon(bad);
        EXPECT_EQ(ServerData::coupon.at("WELCOME"), 100) << "unreadable keeps the coupons";
    }
    ServerData::SetCoupon("");
    EXPECT_TRUE(ServerData::coupon.empty());

    // version follows the entry of the platform the test runs on, while min_version holds the
    // entries for all platforms in the text. The first text below names Android only, so the test
    // expects to run elsewhere.
    const std::string me = ServerData::PlatformName();
    ServerData::SetMinVersion(R"({"Android":9})");
    EXPECT_EQ(ServerData::version, 0) << "other platforms only: version unchanged";
    ServerData::SetMinVersion(R"({")" + me + R"(":12,"Android":9})");
    EXPECT_EQ(ServerData::version, 12);
    ServerData::SetMinVersion("{broken");
    EXPECT_EQ(ServerData::version, 12);
    // Both entries are still those of the last readable text.
    EXPECT_EQ(ServerData::min_version.size(), 2u);
    ServerData::SetMinVersion("");
    EXPECT_TRUE(ServerData::min_version.empty());
    EXPECT_EQ(ServerData::version, 12) << "an empty text keeps the version";
}

TEST_F(ServerDataTest, BanList) {
    ServerData::SetBanList(R"({"playFabIds":["AAAA","BBBB"]})");
    ASSERT_TRUE(ServerData::ban_list);
    EXPECT_EQ(ServerData::ban_list->playFabIds.size(), 2u);
    // A single text where a list belongs counts as unreadable, so the two bans stay; only an empty
    // text lifts them.
    ServerData::SetBanList(R"({"playFabIds":"AAAA"})");
    EXPECT_EQ(ServerData::ban_list->playFabIds.size(), 2u) << "unreadable keeps the list";
    ServerData::SetBanList("");
    EXPECT_FALSE(ServerData::ban_list) << "empty bans nobody";
}

}  // namespace
