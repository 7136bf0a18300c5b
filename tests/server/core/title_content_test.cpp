// Title content (what a fresh store holds, what the game parses out of it), coupons, friends,
// server functions, content addresses, and the operator's changes reaching a running service.
#include <atomic>
#include <fstream>
#include <set>
#include <thread>

#include "server/core/core_fixture.h"

namespace core_test {
namespace {

// Adds nothing to the fixture; the separate name lets the macro at the end of the file run these
// tests once for each store.
class TitleContent : public BothStores {};

TEST_P(TitleContent, AFreshStoreHoldsTheTitleContentInTheFormatsTheGameReads) {
    Player p = Login("a");
    json data = Call("GetTitleData", json::object(), p.ticket).data()["Data"];
    // Stops the test on a missing key, because reading it below would yield a null that cannot be
    // converted to a string.
    for (auto key : {"Video", "Coupon", "minVersion", "BanList", "CPI"})
        ASSERT_TRUE(data.contains(key)) << key;
    // Title data values are strings that themselves hold JSON, so each one is parsed a second
    // time, as the game has to do.
    json video = json::parse(data["Video"].get<std::string>());
    EXPECT_EQ(video["kind"], json::array({0}));
    json coupon = json::parse(data["Coupon"].get<std::string>());
    for (auto& [code, coins] : coupon.items()) {
        EXPECT_TRUE(coins.is_number_integer()) << code;
        // The lambda builds the upper-case form of the code and compares it with the code itself,
        // so a single lower-case letter in a seeded code fails here.
        EXPECT_EQ(code, [&] {
            std::string up = code;
            for (auto& ch : up) ch = static_cast<char>(std::toupper(ch));
            return up;
        }()) << "local coupon codes are matched upper-case";
    }
    json min_version = json::parse(data["minVersion"].get<std::string>());
    for (auto& [platform, version] : min_version.items())
        EXPECT_TRUE(version.is_number_integer()) << platform;
    EXPECT_TRUE(json::parse(data["BanList"].get<std::string>())["playFabIds"].is_array());
    json cpi = json::parse(data["CPI"].get<std::string>());
    ASSERT_FALSE(cpi["list"].empty());
    for (auto& app : cpi["list"]) {
        for (auto member : {"app_name", "icon_url", "package_id"})
            EXPECT_TRUE(app[member].is_string()) << member;
        EXPECT_TRUE(app["locale"].is_array());
        EXPECT_TRUE(app["reward"].is_number_integer());
    }

    // A welcome news item in each of the game's languages, each title a targeting record.
    json news = Call("GetTitleNews", {{"Count", 10}}, p.ticket).data()["News"];
    std::set<std::string> locales;
    for (const json& item : news) {
        json target = json::parse(item["Title"].get<std::string>());
        ASSERT_TRUE(target.is_object());
        // A record without a Locale counts as "Global". The exact set expected below has no such
        // entry, so a seeded item that forgot its language fails the test.
        locales.insert(target.value("Locale", "Global"));
        EXPECT_FALSE(item["Body"].get<std::string>().empty());
    }
    EXPECT_EQ(locales, (std::set<std::string>{"English", "Korean", "Spanish"}));

    // Keys select entries.
    json some = Call("GetTitleData", {{"Keys", {"Video", "Missing"}}}, p.ticket).data()["Data"];
    // The unknown key is left out of the answer, neither returned as null nor treated as an error.
    EXPECT_EQ(some.size(), 1u);
}

TEST_P(TitleContent, ACouponIsRedeemedOncePerPlayer) {
    service().admin().AddCoupon("TWO", "coupon100");
    // Adding to an existing code appends an item to that coupon and does not replace the first.
    // One redemption therefore grants two items, in the order they were added.
    service().admin().AddCoupon("TWO", "coupon200");
    Player a = Login("a"), b = Login("b");
    Answer first = Call("RedeemCoupon", {{"CouponCode", "TWO"}}, a.ticket);
    ASSERT_EQ(first.status, 200);
    ASSERT_EQ(first.data()["GrantedItems"].size(), 2u);
    EXPECT_EQ(first.data()["GrantedItems"][0]["ItemId"], "coupon100");
    EXPECT_EQ(Call("RedeemCoupon", {{"CouponCode", "TWO"}}, a.ticket).error(),
              "CouponAlreadyRedeemed");
    EXPECT_EQ(Call("RedeemCoupon", {{"CouponCode", "TWO"}}, b.ticket).status, 200);
    Answer unknown = Call("RedeemCoupon", {{"CouponCode", "NOPE"}}, a.ticket);
    EXPECT_EQ(unknown.code(), 1016);
    EXPECT_EQ(unknown.error(), "CouponCodeNotFound");
    auto coupons = service().admin().ListCoupons();
    auto it = std::find_if(coupons.begin(), coupons.end(), [](auto& c) { return c.code == "TWO"; });
    ASSERT_NE(it, coupons.end());
    // Counts successful redemptions, not attempts or items: a and b succeeded once each, while a's
    // refused second try and the two items per grant add nothing.
    EXPECT_EQ(it->redeemed, 2);
}

TEST_P(TitleContent, ACouponCodeIsReadWithoutSpacesAroundItAndInAnyCase) {
    service().admin().AddCoupon("Spring", "coupon100");
    service().admin().AddCoupon("WINTER", "coupon300");
    // Codes keep the case they were added with, so WINTER and winter are two coupons. Lookup has
    // to try the exact text before ignoring case, or one of them could never be reached.
    service().admin().AddCoupon("winter", "coupon500");  // differs in case alone
    struct Case {
        const char* player;
        const char* typed;
        const char* item;  // "": not found
    } cases[] = {
        {"a", " spring", "coupon100"}, {"b", "SPRING\t", "coupon100"},
        {"c", "WINTER ", "coupon300"},  // an exact match goes first
        {"d", "winter", "coupon500"},  {"e", "   ", ""},
        {"f", "spr ing", ""},
    };
    // Each case logs in as a different player, so the once-per-player rule cannot hide a lookup
    // result.
    for (const Case& c : cases) {
        Answer r = Call("RedeemCoupon", {{"CouponCode", c.typed}}, Login(c.player).ticket);
        // An empty item marks a code that must not be found. Only outer whitespace is dropped:
        // "spr ing" keeps its inner space and matches nothing, and a code of blanks alone is
        // reported as not found too.
        if (*c.item) {
            ASSERT_EQ(r.status, 200) << c.typed << r.body.dump();
            EXPECT_EQ(r.data()["GrantedItems"][0]["ItemId"], c.item) << c.typed;
        } else {
            EXPECT_EQ(r.error(), "CouponCodeNotFound") << c.typed;
        }
    }
    // The same coupon typed otherwise is still redeemed once.
    EXPECT_EQ(Call("RedeemCoupon", {{"CouponCode", "spRING"}}, Login("a").ticket).error(),
              "CouponAlreadyRedeemed");
}

// The check for an earlier redemption and the recording of a new one must act as one step. If two
// threads could both pass the check before either recorded its redemption, the player would be
// granted the items twice.
TEST_P(TitleContent, ACouponRedeemedFromManyThreadsAtOnceSucceedsOnce) {
    Player a = Login("a");
    std::atomic<int> ok{0}, again{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 12; ++i)
        threads.emplace_back([&] {
            Response r = service().Handle(Request{"RedeemCoupon", R"({"CouponCode":"WELCOME500"})",
                                                  a.ticket, "application/json", ""});
            if (r.status == 200) ++ok;
            if (r.body.find("CouponAlreadyRedeemed") != std::string::npos) ++again;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok.load(), 1);
    // One success and eleven refusals account for all twelve threads, so a call that failed for
    // another reason, such as a busy store, would also fail the test.
    EXPECT_EQ(again.load(), 11);
}

TEST_P(TitleContent, FriendsAreOneWayWithTags) {
    Player a = Login("a"), b = Login("b"), c = Login("c");
    Call("UpdateUserTitleDisplayName", {{"DisplayName", "Cody"}}, c.ticket);
    // The cases run in order against one player and build on each other: "add again" needs the
    // first add, the tag cases need b and c as friends, and "remove again" needs the removal
    // before it. Moving a row changes the codes to expect. Code 0 stands for success.
    struct Case {
        const char* what;
        const char* call;
        json body;
        int code;
    } cases[] = {
        {"add by id", "AddFriend", {{"FriendPlayFabId", b.id}}, 0},
        {"add again", "AddFriend", {{"FriendPlayFabId", b.id}}, 1183},
        {"add by name", "AddFriend", {{"FriendTitleDisplayName", "Cody"}}, 0},
        {"unknown name", "AddFriend", {{"FriendTitleDisplayName", "Nobody"}}, 1001},
        {"unknown id", "AddFriend", {{"FriendPlayFabId", "00000000000000AB"}}, 1001},
        {"neither", "AddFriend", json::object(), 1000},
        {"oneself", "AddFriend", {{"FriendPlayFabId", a.id}}, 1000},
        {"tags", "SetFriendTags", {{"FriendPlayFabId", b.id}, {"Tags", {"rival", "crew"}}}, 0},
        {"tags replaced", "SetFriendTags", {{"FriendPlayFabId", b.id}, {"Tags", {"crew"}}}, 0},
        {"tags of a friend added by name",
         "SetFriendTags",
         {{"FriendPlayFabId", c.id}, {"Tags", {"x"}}},
         0},
        {"remove", "RemoveFriend", {{"FriendPlayFabId", c.id}}, 0},
        {"remove again", "RemoveFriend", {{"FriendPlayFabId", c.id}}, 1272},
    };
    for (auto& k : cases) {
        Answer r = Call(k.call, k.body, a.ticket);
        EXPECT_EQ(r.code(), k.code) << k.what << ": " << r.body.dump();
        if (!k.code) {
            EXPECT_EQ(r.status, 200) << k.what;
        }
    }
    // After the table only b is left, since c was added by name and then removed by id. The tags
    // are just "crew" because SetFriendTags replaces the whole list and does not merge into it.
    json friends = Call("GetFriendsList", json::object(), a.ticket).data()["Friends"];
    ASSERT_EQ(friends.size(), 1u);
    EXPECT_EQ(friends[0]["FriendPlayFabId"], b.id);
    EXPECT_EQ(friends[0]["Tags"], json::array({"crew"}));
    // Being added gives b no entry for a, so b's list is empty and b's attempt to tag a fails with
    // the same code as removing someone who is not a friend.
    EXPECT_TRUE(Call("GetFriendsList", json::object(), b.ticket).data()["Friends"].empty());
    EXPECT_EQ(Call("SetFriendTags", {{"FriendPlayFabId", a.id}, {"Tags", {"x"}}}, b.ticket).code(),
              1272);
}

TEST_P(TitleContent, ServerFunctionsTimeContentAddressesAndEvents) {
    Player p = Login("a");
    Answer hello = Call("ExecuteCloudScript", {{"FunctionName", "helloWorld"}}, p.ticket);
    EXPECT_EQ(hello.data()["FunctionResult"]["messageValue"], "Hello " + p.id + "!");
    EXPECT_FALSE(hello.data().contains("Error"));
    Answer echo = Call("ExecuteCloudScript",
                       {{"FunctionName", "echo"}, {"FunctionParameter", {{"n", 3}}}}, p.ticket);
    EXPECT_EQ(echo.data()["FunctionResult"], json({{"n", 3}}));
    // A failure inside a server function is not a failed call: the status stays 200 and the error
    // travels in the answer's data, both for an unknown function and for addNumbers called without
    // its parameter.
    Answer unknown = Call("ExecuteCloudScript", {{"FunctionName", "noSuch"}}, p.ticket);
    EXPECT_EQ(unknown.status, 200);
    EXPECT_EQ(unknown.data()["Error"]["Error"], "CloudScriptNotFound");
    Answer failing = Call("ExecuteCloudScript", {{"FunctionName", "addNumbers"}}, p.ticket);
    EXPECT_EQ(failing.status, 200);
    EXPECT_TRUE(failing.data().contains("Error"));

    // An exact match to the millisecond relies on the fixture's service running on a fixed time
    // instead of the system clock.
    EXPECT_EQ(Call("GetTime", json::object(), p.ticket).data()["Time"], "2027-01-01T00:00:00.000Z");

    // An address is handed out only for content that GET /content/KEY serves.
    service().admin().SetContent("cpi/icon.png", "x", "image/png");
    service().admin().SetContent("a/b", "x", "");
    EXPECT_EQ(Call("GetContentDownloadUrl", {{"Key", "cpi/icon.png"}}, p.ticket).data()["URL"],
              "http://127.0.0.1:8080/content/cpi/icon.png");
    // The three keys fail for different reasons: nothing is stored under the first, the second
    // contains a space, and the third steps through a parent directory towards a key that does
    // exist.
    for (const char* missing : {"cpi/none.png", "cpi/icon one.png", "../a/b"}) {
        Answer a = Call("GetContentDownloadUrl", {{"Key", missing}}, p.ticket);
        EXPECT_EQ(a.status, 404) << missing;
        EXPECT_EQ(a.error(), "ContentNotFound") << missing;
    }
    Options o = MakeOptions();
    // The base ends in a slash on purpose: the address below must still have a single slash before
    // "content".
    o.content_base_url = "https://cdn.example.org/";
    // Reopening keeps the store's data, so a/b and the ticket issued before it are still good
    // under the new options.
    Open(o);
    EXPECT_EQ(Call("GetContentDownloadUrl", {{"Key", "a/b"}}, p.ticket).data()["URL"],
              "https://cdn.example.org/content/a/b");
    // This item was not added by the test; it belongs to the content a fresh store is seeded with.
    EXPECT_TRUE(service().admin().GetContent("cpi/mines.png").has_value());

    Answer ev =
        Call("WriteTitleEvent", {{"EventName", "run_end"}, {"Body", {{"score", 5}}}}, p.ticket);
    EXPECT_EQ(ev.data()["EventId"].get<std::string>().size(), 32u);
    // The body is optional in meaning but the event name is required, so leaving it out is an
    // invalid request.
    EXPECT_EQ(Call("WriteTitleEvent", {{"Body", {{"score", 5}}}}, p.ticket).code(), 1000);
}

TEST_P(TitleContent, OperatorChangesReachARunningService) {
    Player p = Login("a");
    // A second Admin on the same store changes data behind the service's back. The service is not
    // reopened, so anything it keeps in memory has to notice the change by the next call.
    auto admin = dorvik::server::Admin::Open(MakeOptions());  // another process's view
    admin->SetTitleData("Video", R"({"kind":[]})");
    auto item = admin->AddNews(R"({"Show":0})", "Double coins this weekend");
    EXPECT_EQ(Call("GetTitleData", {{"Keys", {"Video"}}}, p.ticket).data()["Data"]["Video"],
              R"({"kind":[]})");
    json news = Call("GetTitleNews", json::object(), p.ticket).data()["News"];
    // New items come first in the list, ahead of the seeded welcome news.
    EXPECT_EQ(news[0]["NewsId"], item.id);
    EXPECT_TRUE(admin->RemoveNews(item.id));
    // Removal reports whether there was something to remove, so repeating it returns false and
    // does not throw.
    EXPECT_FALSE(admin->RemoveNews(item.id));
    EXPECT_TRUE(admin->RemoveTitleData("Video"));
    EXPECT_FALSE(admin->GetTitleData("Video").has_value());
    EXPECT_GT(admin->ContentRevision(), 0);
    // A malformed id is an operator error and throws, unlike a well-formed request for something
    // absent, which the removals above answer with false.
    EXPECT_THROW(admin->Ban("not-an-id"), dorvik::server::AdminError);
    auto shown = admin->ShowPlayer(p.id);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->identities["custom"], "a");
}

TEST_P(TitleContent, ExportAndImportCarryTheWholeTitleAndRefuseBadDocuments) {
    auto& admin = service().admin();
    admin.SetTitleData("Extra", "text");
    admin.AddCoupon("NEW", "coupon50");
    // The length is passed explicitly because the first byte is a zero, which would otherwise end
    // the string at once. The 0xff byte is not valid UTF-8, so the export must encode content in a
    // form that JSON text can carry and the import must restore it exactly.
    admin.SetContent("blob", std::string("\0\x01\xff", 3), "application/octet-stream");
    std::string exported = admin.ExportTitle();

    // Into an empty store: everything arrives, and importing twice adds no news twice.
    std::filesystem::create_directories(dir_ / "other");
    Options o = MakeOptions(false);
    // The target is an SQLite file in its own directory whichever store the service under test
    // uses, so the document must not depend on the kind of store it came from.
    o.db_url = "sqlite:" + (dir_ / "other" / "b.sqlite").string();
    auto other = dorvik::server::Admin::Open(o);
    other->ImportTitle(exported);
    other->ImportTitle(exported);
    EXPECT_EQ(other->GetTitleData("Extra"), "text");
    EXPECT_EQ(other->GetContent("blob")->data, std::string("\0\x01\xff", 3));
    EXPECT_EQ(other->ListNews().size(), admin.ListNews().size());
    // Both sides are parsed before comparing, so only the content has to agree, not the spacing or
    // key order of the text.
    EXPECT_EQ(json::parse(other->ExportTitle()), json::parse(exported));

    // Most of these are valid JSON with a wrong shape or value, and the last is not JSON at all.
    // Each must surface as AdminError, so a caller needs to handle just that type and not the JSON
    // library's own exceptions.
    for (const char* bad : {"[]", "{\"news\":[{\"title\":\"t\"}]}",
                            "{\"statistics\":{\"TopScore\":{\"aggregation\":\"Best\"}}}",
                            "{\"coupons\":{\"X\":\"coupon1\"}}", "not json"}) {
        EXPECT_THROW(other->ImportTitle(bad), dorvik::server::AdminError) << bad;
    }
    // Nesting past a request's limit is refused before it is parsed (reading and writing such
    // a document recurse once per level).
    std::string deep =
        "{\"title_data\":{\"k\":" + std::string(200000, '[') + std::string(200000, ']') + "}}";
    EXPECT_THROW(other->ImportTitle(deep), dorvik::server::AdminError);
    EXPECT_EQ(json::parse(other->ExportTitle()), json::parse(exported))
        << "a bad import changed it";

    // A title-data value of 1 MB is taken; a byte more is not.
    other->SetTitleData("Megabyte", std::string(dorvik::server::kMaxTitleDataBytes, 'x'));
    // The size is written out as 1024 * 1024 = 1048576 instead of using the constant, so changing
    // the limit fails here.
    EXPECT_EQ(other->GetTitleData("Megabyte")->size(), 1048576u);
    EXPECT_THROW(
        other->SetTitleData("Megabyte", std::string(dorvik::server::kMaxTitleDataBytes + 1, 'x')),
        dorvik::server::AdminError);
}

// A TEST_P body runs only for parameters its suite is instantiated with, so without this line none
// of the tests above would run against a store.
CORE_TEST_ON_BOTH_STORES(TitleContent);

}  // namespace
}  // namespace core_test
