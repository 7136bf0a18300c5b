// Title news, title data, coupons, friends, time and server functions.
#include "backend_fixture.h"

namespace backend_test {
namespace {

using E = PlayFabBase::RESPONSE_EVENT;
using C = PlayFabManager::RESPONSE_EVENT_CUSTOM;

class TitleContentTest : public BackendTest {
protected:
    // Signing in is part of the set-up because requests made while signed out are dropped. Tests
    // add their handlers afterwards, which works because a handler only has to be in place when
    // its request is answered.
    void SetUp() override {
        BackendTest::SetUp();
        service = std::make_shared<ScriptedService>();
        service->handlers["LoginWithCustomID"] = [](const json&) { return LoginOk("ME"); };
        m = Start(service);
        SignIn(m);
    }
    std::shared_ptr<ScriptedService> service;
    // Points at the manager that Start returns; the fixture does not release it.
    PlayFabManager* m = nullptr;
};

TEST_F(TitleContentTest, NewsAreKeptOldestFirst) {
    service->handlers["GetTitleNews"] = [](const json&) {
        // The entries come as newest, oldest, middle, so neither the given order nor its reverse
        // would pass. One timestamp has a fraction of a second and one entry has a body but no
        // title, and both must still be kept.
        return Ok({{"News",
                    {{{"NewsId", "c"}, {"Timestamp", "2026-05-03T00:00:00Z"}, {"Title", "{}"}},
                     {{"NewsId", "a"}, {"Timestamp", "2026-05-01T00:00:00.5Z"}, {"Title", "{}"}},
                     {{"NewsId", "b"}, {"Timestamp", "2026-05-02T00:00:00Z"}, {"Body", "hi"}}}}});
    };
    Hear<E::GetTitleNews>();
    m->RequestGetTitleNews(10);
    Settle();
    EXPECT_EQ(service->Calls("GetTitleNews")[0].body["Count"], 10);
    ASSERT_TRUE(PlayFabCenter::titleNewsList);
    std::string order;
    for (const auto& n : *PlayFabCenter::titleNewsList) order += n.NewsId;
    EXPECT_EQ(order, "abc");
    EXPECT_EQ(listener_->heard.size(), 1u);

    // An answer without a list keeps the old one and says nothing.
    service->handlers["GetTitleNews"] = [](const json&) { return Ok(); };
    m->RequestGetTitleNews(10);
    Settle();
    EXPECT_EQ(PlayFabCenter::titleNewsList->size(), 3u);
    EXPECT_EQ(listener_->heard.size(), 1u);
}

TEST_F(TitleContentTest, TitleDataIsStoredExactlyAndAllKeysAreAskedForByDefault) {
    // The store treats values as plain text: the JSON under Coupon is not parsed, and the empty
    // Video entry is not dropped.
    const std::map<std::string, std::string> data{{"Coupon", R"({"A":5})"}, {"Video", ""}};
    service->handlers["GetTitleData"] = [&](const json&) { return Ok({{"Data", data}}); };
    Hear<E::GetTitleData>();
    m->RequestGetTitleData();
    // Both requests go out before a single Settle and are recorded in the order they were made.
    // The handler ignores the key list and returns the full map both times, so the stored map
    // equals data after the second answer too.
    m->RequestGetTitleData(std::vector<std::string>{"Coupon"});
    Settle();
    auto calls = service->Calls("GetTitleData");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_FALSE(calls[0].body.contains("Keys")) << "no key list asks for every key";
    EXPECT_EQ(calls[1].body["Keys"], json::array({"Coupon"}));
    ASSERT_TRUE(PlayFabCenter::titleDataList);
    EXPECT_EQ(*PlayFabCenter::titleDataList, data);
    EXPECT_EQ(listener_->heard.size(), 2u);
}

TEST_F(TitleContentTest, CouponOutcomes) {
    struct Case {
        const char* what;
        Response answer;
        std::vector<std::string> heard, texts;
    };
    // The texts column is the string passed with the event: the first granted item's id on
    // success, the error's name on failure. An empty grant counts as neither, so both of its lists
    // are empty.
    const Case cases[] = {
        {"two items: one success with the first id",
         Ok({{"GrantedItems",
              {{{"ItemId", "coupon100"}, {"ItemInstanceId", "1"}}, {{"ItemId", "coupon5"}}}}}),
         {"RedeemCouponSuccess"},
         {"coupon100"}},
        {"nothing granted: no event", Ok({{"GrantedItems", json::array()}}), {}, {}},
        {"unknown code: the error code's name",
         Fail(400, 1016, "CouponCodeNotFound"),
         {"RedeemCouponFail"},
         {"CouponCodeNotFound"}},
        {"second use",
         Fail(400, 1226, "CouponAlreadyRedeemed"),
         {"RedeemCouponFail"},
         {"CouponAlreadyRedeemed"}},
    };
    // Both outcomes are listened for in every row, so a row also fails when the wrong event is
    // raised.
    HearText<E::RedeemCouponSuccess>();
    HearText<E::RedeemCouponFail>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One listener serves all rows, so its records are emptied first; otherwise the second row
        // would still see coupon100.
        listener_->heard.clear();
        listener_->texts.clear();
        Response answer = c.answer;
        service->handlers["RedeemCoupon"] = [answer](const json&) { return answer; };
        m->RequestRedeemCoupon("CODE");
        Settle();
        EXPECT_EQ(listener_->heard, c.heard);
        EXPECT_EQ(listener_->texts, c.texts);
    }
}

TEST_F(TitleContentTest, FriendsAreSortedByNameWithUnnamedFirst) {
    service->handlers["GetFriendsList"] = [](const json&) {
        return Ok({{"Friends",
                    {{{"FriendPlayFabId", "1"}, {"TitleDisplayName", "Bob"}},
                     {{"FriendPlayFabId", "2"}},
                     {{"FriendPlayFabId", "3"}, {"TitleDisplayName", "Amy"}, {"Tags", {"x"}}}}}});
    };
    m->RequestGetFriendsList();
    Settle();
    ASSERT_TRUE(PlayFabCenter::friendsList);
    std::string order;
    for (const auto& f : *PlayFabCenter::friendsList) order += f.FriendPlayFabId;
    // A friend without a name sorts as empty text, ahead of Amy and Bob, which gives the ids 2, 3,
    // 1.
    EXPECT_EQ(order, "231");
}

TEST_F(TitleContentTest, AddFriendByIdAndByNameAnnounceTwoShapes) {
    struct Heard : engine::Component {
        int plain = 0, with_flag = 0;
        void Plain() { ++plain; }
        // Adds 1 only for true, so a call that passed false would leave the count at 0 and fail
        // the check.
        void Flag(bool b) { with_flag += b; }
    };
    // One listener per shape: each listens alone, since the bus refuses a mixed list.
    service->handlers["AddFriend"] = [](const json&) { return Ok({{"Created", true}}); };
    auto* heard = listener_->gameObject()->AddComponent<Heard>();
    EventManager::AddListener(E::AddFriendSuccess, heard, &Heard::Plain);
    m->RequestAddFriend("F1");
    Settle();
    EXPECT_EQ(heard->plain, 1);
    // Removal names just the event, which clears the plain handler so that the other shape can be
    // registered alone.
    EventManager::RemoveListener(E::AddFriendSuccess);
    EventManager::AddListener(E::AddFriendSuccess, heard, &Heard::Flag);
    m->RequestAddFriendForDisplayName("Amy");
    Settle();
    EXPECT_EQ(heard->with_flag, 1);
    auto calls = service->Calls("AddFriend");
    // Whole bodies are compared, so a request that sent both the id and the name, or an extra
    // field, would fail.
    EXPECT_EQ(calls[0].body, json({{"FriendPlayFabId", "F1"}}));
    EXPECT_EQ(calls[1].body, json({{"FriendTitleDisplayName", "Amy"}}));

    service->handlers["AddFriend"] = [](const json&) {
        return Fail(400, 1183, "UsersAlreadyFriends");
    };
    Hear<E::AddFriendFail>();
    m->RequestAddFriend("F1");
    Settle();
    EXPECT_EQ(listener_->heard, (std::vector<std::string>{"AddFriendFail"}));
}

TEST_F(TitleContentTest, FriendRequestListIsReadSortedAndTheAnsweredOneDropped) {
    // The list is unsorted on purpose of the check: X has an empty name, and C is the entry being
    // answered. It travels as JSON text inside the JSON answer, so it is parsed a second time.
    const std::string list =
        R"({"FriendList":[{"PlayFabId":"X","DisplayName":""},{"PlayFabId":"B","DisplayName":"Bob"},{"PlayFabId":"A","DisplayName":"Amy"},{"PlayFabId":"C","DisplayName":"Cid"}]})";
    service->handlers["GetUserData"] = [list](const json&) {
        // This key must equal what request_friend_key() gives under REAL, or the list would not be
        // found.
        return Ok({{"Data", {{"REAL_request_friend", {{"Value", list}}}}}});
    };
    Hear<C::ResponseSendAddFriendRemove>();
    m->RequestSendAddFriendRemove("C");
    Settle();
    ASSERT_TRUE(PlayFabCenter::requestFriendsList);
    std::string names;
    for (const auto& f : PlayFabCenter::requestFriendsList->FriendList)
        names += f.DisplayName + ",";
    // C is gone, and X's empty name has become "No name", which sorts after Bob. Sorted as empty
    // text it would have come first, as unnamed entries do in the friends list.
    EXPECT_EQ(names, "Amy,Bob,No name,");
    EXPECT_EQ(listener_->heard, (std::vector<std::string>{"ResponseSendAddFriendRemove"}));
    EXPECT_TRUE(service->Calls("UpdateUserData").empty()) << "the stored list is not rewritten";

    // A list that is not JSON ends the operation quietly.
    service->handlers["GetUserData"] = [](const json&) {
        return Ok({{"Data", {{"REAL_request_friend", {{"Value", "{broken"}}}}}});
    };
    m->RequestSendAddFriendRemove("A");
    Settle();
    // The one event is still that of the first removal; the unreadable list adds none.
    EXPECT_EQ(listener_->heard.size(), 1u);
}

TEST_F(TitleContentTest, TimeScriptsContentAndEventsArriveWithTheirArguments) {
    service->handlers["GetTime"] = [](const json&) {
        // This is one day and 1.5 seconds after the start of year one, so the check below expects
        // 86400 + 1.5 = 86401.5 and the fraction must survive parsing.
        return Ok({{"Time", "0001-01-02T00:00:01.5Z"}});
    };
    service->handlers["ExecuteCloudScript"] = [](const json& b) {
        return Ok({{"FunctionName", b["FunctionName"]}, {"FunctionResult", {{"n", 3}}}});
    };
    service->handlers["GetContentDownloadUrl"] = [](const json&) {
        return Ok({{"URL", "http://127.0.0.1/content/icon"}});
    };
    // Each event carries different arguments, so each gets a method of its own shape that keeps
    // them for the checks after Settle.
    struct Heard : engine::Component {
        double seconds = 0;
        std::string fn, key, url;
        json result;
        void Time(const backend::client::DateTime& t) {
            seconds = backend::client::SecondsSinceYearOne(t);
        }
        void Script(const std::string& f, const json& r) {
            fn = f;
            result = r;
        }
        // The answer holds only the URL, so the key has to be carried over from the request.
        void Url(const std::string& k, const std::string& u) {
            key = k;
            url = u;
        }
    };
    auto* heard = listener_->gameObject()->AddComponent<Heard>();
    EventManager::AddListener(E::GetTime, heard, &Heard::Time);
    EventManager::AddListener(E::CloudScript, heard, &Heard::Script);
    EventManager::AddListener(E::GetContentDownloadUrl, heard, &Heard::Url);
    m->RequestGetTime();
    m->RequestCloudScript("hello");
    m->RequestGetContentDownloadUrl("icon");
    // This request has neither a handler nor a listener here; only the body it sends is checked.
    m->RequestWriteTitleEvent("played");
    Settle();
    EXPECT_DOUBLE_EQ(heard->seconds, 86401.5);
    EXPECT_EQ(heard->fn, "hello");
    EXPECT_EQ(heard->result, json({{"n", 3}}));
    EXPECT_EQ(heard->key, "icon");
    EXPECT_EQ(heard->url, "http://127.0.0.1/content/icon");
    EXPECT_EQ(service->Calls("WriteTitleEvent")[0].body["EventName"], "played");
}

}  // namespace
}  // namespace backend_test
