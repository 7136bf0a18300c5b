// What a client written against the wire format by someone else meets: look-ups answer the
// player they name, options are honoured or refused by name (never ignored), the members a
// client counts on are always there, and the common calls answer from what the service keeps.
#include <set>

#include "server/core/core_fixture.h"

namespace core_test {
namespace {

// Plays a client that sends JSON requests through Call() and checks the status, error code and
// data of each Answer, on both stores. Player a_ mostly does the asking and b_ is mostly the one
// asked about. Many tests are tables of cases, with a trace naming the row that failed. Across
// them, code 1000 stands for a request refused as invalid and 1001 for an account that was not
// found.
class Conformance : public BothStores {
protected:
    // Two players, "Bea" named, and a score each.
    void SetUp() override {
        BothStores::SetUp();
        // A skip in the base set-up only returns from the base function, so without this check the
        // logins below would run on a test that is already skipped.
        if (IsSkipped()) return;
        a_ = Login("a");
        b_ = Login("b");
        // Only b_ gets a name. The leaderboard test relies on a_ having none.
        ASSERT_EQ(Call("UpdateUserTitleDisplayName", {{"DisplayName", "Bea"}}, b_.ticket).status,
                  200);
        // The 70 of b_ puts it ahead of the 50 of a_, which fixes the order of rows on the boards.
        SetScore(a_, "TopScore", 50);
        SetScore(b_, "TopScore", 70);
    }
    Player a_, b_;
};

TEST_P(Conformance, GetAccountInfoAnswersThePlayerItNames) {
    struct Case {
        json body;
        std::string want_id;  // empty: AccountNotFound
        // Read only when want_id is empty; rows that expect an answer leave it at 0.
        int code = 0;
    };
    // An empty body names nobody and so means the caller. The last two ids are equally long:
    // sixteen zeros are well formed but belong to no one, giving 1001, while the one with
    // lower-case letters is refused as malformed, giving 1000.
    const std::vector<Case> cases = {
        {json::object(), a_.id},
        {{{"PlayFabId", b_.id}}, b_.id},
        {{{"TitleDisplayName", "Bea"}}, b_.id},
        {{{"TitleDisplayName", "Nobody"}}, "", 1001},
        {{{"Username", "bea"}}, "", 1001},  // players here have no user names or e-mails
        {{{"Email", "bea@example.org"}}, "", 1001},
        {{{"PlayFabId", "0000000000000000"}}, "", 1001},  // an id of the right shape
        {{{"PlayFabId", "00000000000000ab"}}, "", 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.dump());
        Answer r = Call("GetAccountInfo", c.body, a_.ticket);
        if (c.want_id.empty()) {
            EXPECT_EQ(r.code(), c.code);
            continue;
        }
        ASSERT_EQ(r.status, 200) << r.body.dump();
        const json& info = r.data()["AccountInfo"];
        EXPECT_EQ(info["PlayFabId"], c.want_id);
        // Only the player itself sees its login identity.
        EXPECT_EQ(info.contains("CustomIdInfo"), c.want_id == a_.id);
    }
    EXPECT_EQ(Call("GetAccountInfo", {{"TitleDisplayName", "Bea"}}, a_.ticket)
                  .data()["AccountInfo"]["TitleInfo"]["DisplayName"],
              "Bea");
}

// Asked for something it cannot honour, the server says which member, and does nothing.
TEST_P(Conformance, UnsupportedRequestMembersAreRefusedByName) {
    struct Case {
        std::string call;
        json body;
        // The full dotted path of the refused member, expected as a key in errorDetails.
        std::string member;
    };
    const std::string title = service().TitleId();
    // The rows cover top-level and nested members. ShowDisplayName is an option the server does
    // support; there it is the text "yes" in place of a boolean that gets it refused.
    const std::vector<Case> cases = {
        {"GetLeaderboard", {{"StatisticName", "TopScore"}, {"Version", 2}}, "Version"},
        {"GetTime", {{"CustomTags", {{"a", "b"}}}}, "CustomTags"},
        {"GetLeaderboard",
         {{"StatisticName", "TopScore"}, {"ProfileConstraints", {{"ShowAvatarUrl", true}}}},
         "ProfileConstraints.ShowAvatarUrl"},
        {"GetFriendsList",
         {{"ProfileConstraints", {{"ShowDisplayName", "yes"}}}},
         "ProfileConstraints.ShowDisplayName"},
        {"LoginWithCustomID",
         {{"TitleId", title},
          {"CustomId", "new"},
          {"CreateAccount", true},
          {"InfoRequestParameters", {{"GetCharacterList", true}}}},
         "InfoRequestParameters.GetCharacterList"},
        {"GetPlayerCombinedInfo",
         {{"InfoRequestParameters", {{"GetUserInventory", true}}}},
         "InfoRequestParameters.GetUserInventory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call + " " + c.member);
        // rfind with position 0 is a prefix test: calls that begin with "Login" go out without a
        // ticket, the others as a_.
        Answer r = Call(c.call, c.body, c.call.rfind("Login", 0) == 0 ? "" : a_.ticket);
        EXPECT_EQ(r.status, 400);
        EXPECT_EQ(r.code(), 1000);
        EXPECT_TRUE(r.body["errorDetails"].contains(c.member)) << r.body.dump();
    }
    // The refused login made no account.
    EXPECT_EQ(Call("LoginWithCustomID", {{"TitleId", title}, {"CustomId", "new"}}).code(), 1001);
    // Not asking is no request: null members and options set to false pass.
    EXPECT_EQ(Call("GetTime", {{"CustomTags", nullptr}}, a_.ticket).status, 200);
    EXPECT_EQ(
        Call("GetLeaderboard",
             {{"StatisticName", "TopScore"}, {"ProfileConstraints", {{"ShowAvatarUrl", false}}}},
             a_.ticket)
            .status,
        200);
}

TEST_P(Conformance, LoginsAndCombinedInfoAnswerWhatInfoRequestParametersAsk) {
    Call("UpdateUserData", {{"Data", {{"Pub", "1"}}}, {"Permission", "Public"}}, b_.ticket);
    // No permission is given here, and the entry turns out private: b_ counts two entries below,
    // a_ sees just "Pub".
    Call("UpdateUserData", {{"Data", {{"Priv", "2"}}}}, b_.ticket);
    // One set of questions serves both the login and the combined call, so differences between the
    // answers come from who is asking.
    const json ask = {{"GetUserAccountInfo", true},
                      {"GetUserData", true},
                      {"GetPlayerStatistics", true},
                      {"PlayerStatisticNames", {"TopScore"}},
                      {"GetTitleData", true},
                      {"TitleDataKeys", {"minVersion"}},
                      {"GetPlayerProfile", true},
                      {"ProfileConstraints", {{"ShowDisplayName", true}, {"ShowCreated", true}}}};
    Answer login =
        Call("LoginWithCustomID",
             {{"TitleId", service().TitleId()}, {"CustomId", "b"}, {"InfoRequestParameters", ask}});
    ASSERT_EQ(login.status, 200) << login.body.dump();
    const json& own = login.data()["InfoResultPayload"];
    EXPECT_EQ(own["AccountInfo"]["PlayFabId"], b_.id);
    EXPECT_TRUE(own["AccountInfo"].contains("CustomIdInfo"));
    EXPECT_EQ(own["UserData"].size(), 2u);
    EXPECT_GT(own["UserDataVersion"].get<int64_t>(), 0);
    // Compared as a whole array, so an extra statistic or member would fail too. The 70 is the
    // score from SetUp.
    EXPECT_EQ(own["PlayerStatistics"],
              json::array({{{"StatisticName", "TopScore"}, {"Value", 70}, {"Version", 0}}}));
    // TitleDataKeys narrows the title data to the one key asked for.
    EXPECT_EQ(own["TitleData"].size(), 1u);
    EXPECT_TRUE(own["TitleData"].contains("minVersion"));
    EXPECT_EQ(own["PlayerProfile"]["DisplayName"], "Bea");
    EXPECT_TRUE(own["PlayerProfile"].contains("Created"));
    // ShowLastLogin was not among the constraints, so the profile must leave it out and not send
    // it unasked.
    EXPECT_FALSE(own["PlayerProfile"].contains("LastLogin"));
    // Nothing asked, nothing extra.
    EXPECT_FALSE(Login("b").id.empty());
    EXPECT_FALSE(Call("LoginWithCustomID", {{"TitleId", service().TitleId()}, {"CustomId", "b"}})
                     .data()
                     .contains("InfoResultPayload"));

    // Another player's: public data only, no identities.
    Answer other = Call("GetPlayerCombinedInfo",
                        {{"PlayFabId", b_.id}, {"InfoRequestParameters", ask}}, a_.ticket);
    ASSERT_EQ(other.status, 200) << other.body.dump();
    EXPECT_EQ(other.data()["PlayFabId"], b_.id);
    const json& seen = other.data()["InfoResultPayload"];
    EXPECT_FALSE(seen["AccountInfo"].contains("CustomIdInfo"));
    EXPECT_EQ(seen["UserData"].size(), 1u);
    EXPECT_TRUE(seen["UserData"].contains("Pub"));
    EXPECT_EQ(Call("GetPlayerCombinedInfo",
                   {{"PlayFabId", "0000000000000000"}, {"InfoRequestParameters", ask}}, a_.ticket)
                  .code(),
              1001);
    // Here the parameters are required: a body without InfoRequestParameters is refused, while a
    // login without them simply returns no payload.
    EXPECT_EQ(Call("GetPlayerCombinedInfo", json::object(), a_.ticket).code(), 1000);
}

TEST_P(Conformance, ProfilesOnLeaderboardsAndFriendsAreThoseAskedFor) {
    // The friend leaderboard needs this friendship to hold both players; the other two boards show
    // them without it.
    ASSERT_EQ(Call("AddFriend", {{"FriendPlayFabId", b_.id}}, a_.ticket).status, 200);
    const json show = {{"ShowDisplayName", true}, {"ShowLastLogin", true}};
    for (const char* call :
         {"GetLeaderboard", "GetLeaderboardAroundPlayer", "GetFriendLeaderboard"}) {
        SCOPED_TRACE(call);
        Answer r =
            Call(call, {{"StatisticName", "TopScore"}, {"ProfileConstraints", show}}, a_.ticket);
        ASSERT_EQ(r.status, 200) << r.body.dump();
        const json& rows = r.data()["Leaderboard"];
        // Fatal on purpose, since the lines below index rows 0 and 1.
        ASSERT_EQ(rows.size(), 2u);
        // With 70 against 50, b_ leads on each of the three boards.
        EXPECT_EQ(rows[0]["Profile"]["PlayerId"], b_.id);
        EXPECT_EQ(rows[0]["Profile"]["DisplayName"], "Bea");
        EXPECT_TRUE(rows[0]["Profile"].contains("LastLogin"));
        // Created was not asked for in show, so its absence proves that the constraints select the
        // members.
        EXPECT_FALSE(rows[0]["Profile"].contains("Created"));
        EXPECT_FALSE(rows[1]["Profile"].contains("DisplayName"));  // a has none
        // Without constraints the rows are as before, with no profile.
        EXPECT_FALSE(Call(call, {{"StatisticName", "TopScore"}}, a_.ticket)
                         .data()["Leaderboard"][0]
                         .contains("Profile"));
    }
    Answer friends = Call("GetFriendsList", {{"ProfileConstraints", show}}, a_.ticket);
    ASSERT_EQ(friends.data()["Friends"].size(), 1u);
    EXPECT_EQ(friends.data()["Friends"][0]["Profile"]["DisplayName"], "Bea");

    Answer profile = Call("GetPlayerProfile", {{"PlayFabId", b_.id}}, a_.ticket);
    EXPECT_EQ(profile.data()["PlayerProfile"]["DisplayName"], "Bea");
    EXPECT_EQ(profile.data()["PlayerProfile"]["TitleId"], service().TitleId());
    EXPECT_EQ(Call("GetPlayerProfile", {{"PlayFabId", "0000000000000000"}}, a_.ticket).code(),
              1001);
}

TEST_P(Conformance, UserDataIsSentAgainOnlyWhenItChanged) {
    Answer w = Call("UpdateUserData", {{"Data", {{"K", "v"}}}}, a_.ticket);
    const int64_t version = w.data()["DataVersion"];
    struct Case {
        int64_t known;
        bool sent;
    };
    // Data comes only when the client's version is behind. If the write returned version 1,
    // knowing 1 or 6 brings nothing, and knowing 0 brings the key.
    for (const Case& c : std::vector<Case>{
             {version, false}, {version + 5, false}, {version - 1, true}, {0, true}}) {
        SCOPED_TRACE(c.known);
        Answer r = Call("GetUserData", {{"IfChangedFromDataVersion", c.known}}, a_.ticket);
        ASSERT_EQ(r.status, 200);
        // The current version is in the answer even when the data is held back, so a client that
        // claims a newer one can correct itself.
        EXPECT_EQ(r.data()["DataVersion"], version);
        EXPECT_EQ(r.data()["Data"].contains("K"), c.sent);
    }
    EXPECT_EQ(Call("GetUserData", {{"IfChangedFromDataVersion", -1}}, a_.ticket).code(), 1000);
}

// Read-only data is written by the service (the operator here, server functions in the runs'
// tests) and read like user data; no client call can change it.
TEST_P(Conformance, ReadOnlyDataIsReadLikeUserDataAndOnlyTheServiceWritesIt) {
    auto& admin = service().admin();
    // The last argument makes an entry public. A value of nullopt removes the key, and the result
    // tells whether there was something to remove.
    ASSERT_TRUE(admin.SetReadOnlyData(b_.id, "Rank", std::string("gold"), true));
    ASSERT_TRUE(admin.SetReadOnlyData(b_.id, "Notes", std::string("watch"), false));
    ASSERT_TRUE(admin.SetReadOnlyData(b_.id, "Old", std::string("x"), true));
    ASSERT_TRUE(admin.SetReadOnlyData(b_.id, "Old", std::nullopt, false));
    EXPECT_FALSE(admin.SetReadOnlyData(b_.id, "Old", std::nullopt, false));  // already gone
    // Collects the names into a set, so the cases don't depend on the order in which the server
    // lists them.
    auto keys = [](const Answer& r) {
        std::set<std::string> got;
        for (auto& [k, v] : r.data()["Data"].items()) got.insert(k);
        return got;
    };
    struct Case {
        std::string who;  // "self" or "other"
        json body;
        std::set<std::string> want;
    };
    // An empty Keys list filters nothing and acts like no list, while unknown keys are left out
    // without an error. The NUL case passes its length of 6 because a plain literal would end at
    // "Rank".
    const std::vector<Case> cases = {
        {"self", json::object(), {"Notes", "Rank"}},
        {"self", {{"Keys", {"Rank", "Nope"}}}, {"Rank"}},
        {"self", {{"Keys", json::array()}}, {"Notes", "Rank"}},
        {"self", {{"Keys", {std::string("Rank\0x", 6)}}}, {}},  // a NUL never matches a prefix
        {"other", json::object(), {"Rank"}},                    // another player's public keys only
        {"other", {{"Keys", {"Notes"}}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who + " " + c.body.dump());
        json body = c.body;
        const Player& caller = c.who == "self" ? b_ : a_;
        // Only the "other" rows name a player; the "self" rows show that leaving it out means the
        // caller.
        if (c.who == "other") body["PlayFabId"] = b_.id;
        Answer r = Call("GetUserReadOnlyData", body, caller.ticket);
        ASSERT_EQ(r.status, 200) << r.body.dump();
        EXPECT_EQ(keys(r), c.want);
        // The version comes even when no key matched.
        EXPECT_TRUE(r.data()["DataVersion"].is_number_integer());
    }
    Answer mine = Call("GetUserReadOnlyData", json::object(), b_.ticket);
    EXPECT_EQ(mine.data()["Data"]["Rank"]["Value"], "gold");
    EXPECT_EQ(mine.data()["Data"]["Rank"]["Permission"], "Public");
    EXPECT_EQ(mine.data()["Data"]["Notes"]["Permission"], "Private");
    EXPECT_TRUE(mine.data()["Data"]["Rank"]["LastUpdated"].is_string());

    // The player's own writes reach its user data only: the same key there is another value,
    // and removing it leaves the read-only one.
    ASSERT_EQ(Call("UpdateUserData", {{"Data", {{"Rank", "forged"}}}, {"Permission", "Public"}},
                   b_.ticket)
                  .status,
              200);
    // "Notes" was never in the user data, and removing it still succeeds. Both names must survive
    // on the read-only side.
    ASSERT_EQ(Call("UpdateUserData", {{"KeysToRemove", {"Rank", "Notes"}}}, b_.ticket).status, 200);
    EXPECT_EQ(
        Call("GetUserReadOnlyData", json::object(), b_.ticket).data()["Data"]["Rank"]["Value"],
        "gold");
    EXPECT_EQ(keys(Call("GetUserReadOnlyData", json::object(), b_.ticket)),
              (std::set<std::string>{"Notes", "Rank"}));
    EXPECT_FALSE(Call("GetUserData", json::object(), b_.ticket).data()["Data"].contains("Notes"));

    // One version for both kinds of data: sent again only when either changed since.
    const int64_t version =
        Call("GetUserReadOnlyData", json::object(), b_.ticket).data()["DataVersion"];
    EXPECT_EQ(Call("GetUserData", json::object(), b_.ticket).data()["DataVersion"], version);
    EXPECT_TRUE(Call("GetUserReadOnlyData", {{"IfChangedFromDataVersion", version}}, b_.ticket)
                    .data()["Data"]
                    .empty());
    // Being one version behind brings both entries, not just those changed since. The filter is
    // all or nothing.
    EXPECT_EQ(Call("GetUserReadOnlyData", {{"IfChangedFromDataVersion", version - 1}}, b_.ticket)
                  .data()["Data"]
                  .size(),
              2u);
    ASSERT_TRUE(admin.SetReadOnlyData(b_.id, "Rank", std::string("platinum"), true));
    Answer changed =
        Call("GetUserReadOnlyData", {{"IfChangedFromDataVersion", version}}, b_.ticket);
    // A single write moves the shared version up by exactly one.
    EXPECT_EQ(changed.data()["DataVersion"], version + 1);
    EXPECT_EQ(changed.data()["Data"]["Rank"]["Value"], "platinum");

    // The combined info carries it too, under its own members.
    Answer combined = Call("GetPlayerCombinedInfo",
                           {{"PlayFabId", b_.id},
                            {"InfoRequestParameters",
                             {{"GetUserReadOnlyData", true}, {"UserReadOnlyDataKeys", {"Rank"}}}}},
                           a_.ticket);
    // The caller is a_, who may read "Rank" because the operator's last write kept it public.
    ASSERT_EQ(combined.status, 200) << combined.body.dump();
    EXPECT_EQ(combined.data()["InfoResultPayload"]["UserReadOnlyData"]["Rank"]["Value"],
              "platinum");
    EXPECT_EQ(combined.data()["InfoResultPayload"]["UserReadOnlyDataVersion"], version + 1);
    // Both versions come whatever was asked: clients count on them.
    const json account_only =
        Call("GetPlayerCombinedInfo", {{"InfoRequestParameters", {{"GetUserAccountInfo", true}}}},
             b_.ticket)
            .data()["InfoResultPayload"];
    EXPECT_EQ(account_only["UserDataVersion"], version + 1);
    EXPECT_EQ(account_only["UserReadOnlyDataVersion"], version + 1);
    // The versions above are present although the data itself was not asked for and is missing.
    EXPECT_FALSE(account_only.contains("UserReadOnlyData"));
}

TEST_P(Conformance, ReadOnlyDataRefusesHostileRequestsAndBadOperatorWrites) {
    struct Case {
        json body;
        int code;
    };
    // Wrong types, oversized lists and malformed ids all give 1000. Only the well-formed id that
    // belongs to nobody gives 1001.
    const std::vector<Case> cases = {
        {{{"Keys", "Rank"}}, 1000},
        {{{"Keys", {1, 2}}}, 1000},
        {{{"Keys", std::vector<std::string>(1001, "k")}}, 1000},
        {{{"IfChangedFromDataVersion", -1}}, 1000},
        {{{"IfChangedFromDataVersion", "3"}}, 1000},
        {{{"PlayFabId", 12}}, 1000},
        {{{"PlayFabId", "not-an-id"}}, 1000},
        {{{"PlayFabId", "0000000000000000"}}, 1001},
        {{{"Data", {{"Rank", "x"}}}}, 1000},  // not a write call: named, never ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.dump());
        Answer r = Call("GetUserReadOnlyData", c.body, a_.ticket);
        EXPECT_EQ(r.code(), c.code) << r.body.dump();
    }
    EXPECT_EQ(Call("GetUserReadOnlyData", json::object()).status, 401);

    auto& admin = service().admin();
    struct Write {
        std::string player, key, value;
    };
    // The long key and the long value are each one past the limit: 129 against 128 characters and
    // 300001 against 300000. The last check of this test writes both at exactly the limit and must
    // succeed.
    const std::vector<Write> bad = {
        {"0000000000000000", "K", "v"},  // no such player
        {"nobody", "K", "v"},
        {a_.id, "", "v"},
        {a_.id, std::string(129, 'k'), "v"},
        {a_.id, std::string("a\0b", 3), "v"},
        {a_.id, "K", std::string(300001, 'v')},
        {a_.id, "K", "\xff\xfe"},  // not UTF-8: no answer could carry it
    };
    for (const Write& w : bad) {
        // The key is cut to eight characters to keep the trace short for the 129-character one.
        SCOPED_TRACE(w.player + " " + w.key.substr(0, 8));
        EXPECT_THROW(admin.SetReadOnlyData(w.player, w.key, w.value, true),
                     dorvik::server::AdminError);
    }
    // None of the refused writes left anything behind. This has to be checked before the write
    // below, which does store a key.
    EXPECT_TRUE(Call("GetUserReadOnlyData", json::object(), a_.ticket).data()["Data"].empty());
    EXPECT_TRUE(
        admin.SetReadOnlyData(a_.id, std::string(128, 'k'), std::string(300000, 'v'), true));
}

TEST_P(Conformance, MembersAClientCountsOnAreAlwaysThere) {
    // The spaces around the code and its lower case are part of the test: the coupon must be
    // accepted as a player might type it.
    Answer coupon = Call("RedeemCoupon", {{"CouponCode", " welcome500 "}}, a_.ticket);
    ASSERT_EQ(coupon.status, 200);
    for (const json& item : coupon.data()["GrantedItems"]) EXPECT_EQ(item["UnitPrice"], 0);
    // The inventory holds what the coupon granted, under the same instance ids.
    Answer inventory = Call("GetUserInventory", json::object(), a_.ticket);
    ASSERT_EQ(inventory.status, 200);
    const json& items = inventory.data()["Inventory"];
    // Equal sizes are required first, because the loop uses one index for both lists.
    ASSERT_EQ(items.size(), coupon.data()["GrantedItems"].size());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i]["ItemId"], coupon.data()["GrantedItems"][i]["ItemId"]);
        EXPECT_EQ(items[i]["ItemInstanceId"], coupon.data()["GrantedItems"][i]["ItemInstanceId"]);
        // An exact time can be expected because the service runs on the fixture's clock, which
        // Advance() moves, and not on the machine's.
        EXPECT_EQ(items[i]["PurchaseDate"], "2027-01-01T00:00:00.000Z");
    }
    // Grants belong to the player who redeemed: b_ still has nothing.
    EXPECT_EQ(Call("GetUserInventory", json::object(), b_.ticket).data()["Inventory"].size(), 0u);

    // addNumbers gets "n" but not the "a" and "b" it is given further down, so the script fails.
    // The call itself still answers 200 with the same members.
    for (const char* fn : {"echo", "addNumbers"}) {  // a success and a failure
        SCOPED_TRACE(fn);
        Answer run = Call("ExecuteCloudScript",
                          {{"FunctionName", fn}, {"FunctionParameter", {{"n", 1}}}}, a_.ticket);
        ASSERT_EQ(run.status, 200);
        for (const char* m : {"ExecutionTimeSeconds", "ProcessorTimeSeconds"}) {
            EXPECT_TRUE(run.data()[m].is_number()) << m;
            EXPECT_GE(run.data()[m].get<double>(), 0.0) << m;
        }
        for (const char* m : {"APIRequestsIssued", "HttpRequestsIssued", "MemoryConsumedBytes"})
            EXPECT_TRUE(run.data()[m].is_number_integer()) << m;
    }
    EXPECT_TRUE(Login("first time").id.size() == 16);
}

TEST_P(Conformance, StatisticsAndTheCatalogAnswerFromWhatTheServiceKeeps) {
    // Adds a second statistic next to the TopScore from SetUp, so that filtering by name has
    // something to leave out.
    SetScore(a_, "Coin", 9);
    auto names = [&](const json& body) {
        std::map<std::string, int> got;
        Answer r = Call("GetPlayerStatistics", body, a_.ticket);
        for (auto& s : r.data()["Statistics"]) got[s["StatisticName"]] = s["Value"];
        return got;
    };
    EXPECT_EQ(names(json::object()), (std::map<std::string, int>{{"Coin", 9}, {"TopScore", 50}}));
    // A name the player has no value for is left out of the answer and is not an error.
    EXPECT_EQ(names({{"StatisticNames", {"Coin", "Nope"}}}),
              (std::map<std::string, int>{{"Coin", 9}}));

    std::set<std::string> catalog;
    Answer items = Call("GetCatalogItems", json::object(), a_.ticket);
    for (auto& item : items.data()["Catalog"]) {
        catalog.insert(item["ItemId"].get<std::string>());
        for (const char* flag :
             {"CanBecomeCharacter", "IsLimitedEdition", "IsStackable", "IsTradable"})
            EXPECT_EQ(item[flag], false) << flag;
        EXPECT_EQ(item["InitialLimitedEditionCount"], 0);
    }
    // These two checks also make sure the catalog was not empty, in which case the loop above
    // would have tested nothing.
    EXPECT_TRUE(catalog.count("coupon500"));
    EXPECT_TRUE(catalog.count("coupon1000"));
}

// The entity token of a login names the same player for as long as its ticket, and the entity
// calls take it; tokens that are not ours, or no longer good, are refused with 401.
TEST_P(Conformance, EntityTokensReachTheEntityCalls) {
    Answer login = Call("LoginWithCustomID", {{"TitleId", service().TitleId()}, {"CustomId", "a"}});
    ASSERT_EQ(login.status, 200) << login.body.dump();
    const json& et = login.data()["EntityToken"];
    EXPECT_EQ(et["Entity"]["Id"], a_.id);
    EXPECT_EQ(et["Entity"]["Type"], "title_player_account");
    EXPECT_TRUE(et["TokenExpiration"].is_string());
    // From here on the token goes where the other tests pass the session ticket.
    const std::string token = et["EntityToken"];

    Answer again = Call("GetEntityToken", json::object(), token);
    ASSERT_EQ(again.status, 200) << again.body.dump();
    EXPECT_EQ(again.data()["Entity"]["Id"], a_.id);
    // Asking again with the token does not extend it: the expiry stays that of the login.
    EXPECT_EQ(again.data()["TokenExpiration"], et["TokenExpiration"]);

    Answer run =
        Call("ExecuteFunction",
             {{"FunctionName", "addNumbers"}, {"FunctionParameter", {{"a", 2}, {"b", 3}}}}, token);
    ASSERT_EQ(run.status, 200) << run.body.dump();
    EXPECT_EQ(run.data()["FunctionResult"]["sum"], 5.0);
    EXPECT_EQ(run.data()["FunctionResultTooLarge"], false);
    EXPECT_TRUE(run.data()["ExecutionTimeMilliseconds"].is_number_integer());

    // The second event has no payload, which shows that the member is optional.
    Answer wrote = Call(
        "WriteEvents",
        {{"Events", {{{"Name", "run_end"}, {"Payload", {{"score", 9}}}}, {{"Name", "menu_open"}}}}},
        token);
    ASSERT_EQ(wrote.status, 200) << wrote.body.dump();
    EXPECT_EQ(wrote.data()["AssignedEventIds"].size(), 2u);

    struct Case {
        std::string call;
        json body;
        std::string token;
        int status;
        // A 0 means no error is expected and only the status is compared.
        int code;
    };
    // No token at all gives 1074 and an unknown one 1100, both with 401. The rows with an Entity
    // name another player or another type, and a token must not be turned into one for either. The
    // last row is the smallest valid event, a control showing that the refusals above it are due
    // to their own faults.
    const std::vector<Case> cases = {
        {"WriteEvents", {{"Events", {{{"Name", "x"}}}}}, "", 401, 1074},
        {"ExecuteFunction", {{"FunctionName", "echo"}}, "not-a-token", 401, 1100},
        {"GetEntityToken", json::object(), std::string(64, 'f'), 401, 1100},
        {"GetEntityToken",
         {{"Entity", {{"Id", b_.id}, {"Type", "title_player_account"}}}},
         token,
         400,
         1000},
        {"GetEntityToken", {{"Entity", {{"Type", "master_player_account"}}}}, token, 400, 1000},
        {"WriteEvents", {{"Events", json::array()}}, token, 400, 1000},
        {"WriteEvents", {{"Events", {{{"Name", ""}}}}}, token, 400, 1000},
        {"WriteEvents", {{"Events", {{{"Name", "x"}, {"Payload", "text"}}}}}, token, 400, 1000},
        {"WriteEvents", {{"Events", {1, 2}}}, token, 400, 1000},
        {"WriteEvents", {{"Events", json::array({json{{"Name", "x"}}})}}, token, 200, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call + " " + c.body.dump());
        Answer r = Call(c.call, c.body, c.token);
        EXPECT_EQ(r.status, c.status) << r.body.dump();
        if (c.code) EXPECT_EQ(r.code(), c.code);
    }
    // Too many events in one call write none of them.
    json many = json::array();
    // The batch of 201 is refused outright and not cut down to a size that would pass.
    for (int i = 0; i < 201; ++i) many.push_back({{"Name", "x"}});
    EXPECT_EQ(Call("WriteEvents", {{"Events", many}}, token).code(), 1000);

    // A token ends with its session: expired, it is refused like its ticket.
    Advance(std::chrono::hours(25));
    // Moved 25 hours on, the token answers 1153 and not the 1100 of an unknown one, so a client
    // can tell that it has to log in again.
    EXPECT_EQ(Call("WriteEvents", {{"Events", {{{"Name", "x"}}}}}, token).code(), 1153);
}

// gtest runs no TEST_P without an instantiation; this one runs the whole suite above once for each
// store.
CORE_TEST_ON_BOTH_STORES(Conformance);

}  // namespace
}  // namespace core_test
