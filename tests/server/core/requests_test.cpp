// The path every request takes: call names, content type, body checks, tickets and their
// expiry, logins by each identity, and what never reaches the log or the store in the clear.
#include <fstream>
#include <sstream>

#include "server/core/core_fixture.h"
#include "server/core/store.h"

namespace core_test {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;

// Value-parameterized, so each test body runs once per store; a test that suits one store alone
// must look at store_ and skip itself.
class Requests : public BothStores {};

TEST_P(Requests, RefusesBadRequestsWithTheirDocumentedErrors) {
    Player p = Login("device-1");
    // The accepted body further down trims one bracket from each end of deep_ok, so 63 arrays
    // inside the outer object make 64 levels. The refused one puts all 65 arrays of deep_bad
    // inside an object.
    std::string deep_ok = std::string(64, '[') + std::string(64, ']');
    std::string deep_bad = std::string(65, '[') + std::string(65, ']');
    struct Case {
        const char* what;
        std::string call, body, ticket, type;
        int status, code;
        const char* detail;  // member named in errorDetails, or nullptr
    } cases[] = {
        {"unknown call", "NoSuchCall", "{}", p.ticket, "application/json", 404, 1131, nullptr},
        {"wrong content type", "GetTime", "{}", p.ticket, "text/plain", 400, 1144, nullptr},
        {"no ticket", "GetTime", "{}", "", "application/json", 401, 1074, nullptr},
        {"forged ticket", "GetTime", "{}", "0123456789abcdef0123456789abcdef", "application/json",
         401, 1100, nullptr},
        {"not JSON", "GetTime", "{\"a\":", p.ticket, "application/json", 400, 1000, "body"},
        {"not an object", "GetTime", "[1]", p.ticket, "application/json", 400, 1000, "body"},
        {"nested 65 deep", "GetTime", "{\"a\":" + deep_bad + "}", p.ticket, "application/json", 400,
         1000, "body"},
        {"wrong member type", "GetTitleNews", "{\"Count\":\"ten\"}", p.ticket, "application/json",
         400, 1000, "Count"},
        {"missing member", "GetLeaderboard", "{}", p.ticket, "application/json", 400, 1000,
         "StatisticName"},
        {"page over 100", "GetLeaderboard",
         "{\"StatisticName\":\"TopScore\",\"MaxResultsCount\":101}", p.ticket, "application/json",
         400, 1000, "MaxResultsCount"},
        {"login without its id", "LoginWithCustomID", "{\"TitleId\":\"D0RV1K\"}", "",
         "application/json", 400, 1000, "CustomId"},
        {"login for another title", "LoginWithCustomID",
         "{\"TitleId\":\"OTHER\",\"CustomId\":\"x\",\"CreateAccount\":true}", "",
         "application/json", 400, 1004, nullptr},
    };
    for (auto& c : cases) {
        // Sent as raw text, because several rows aren't valid JSON or carry a content type that
        // must be refused.
        Answer a = Raw(c.call, c.body, c.ticket, c.type);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body.dump();
        EXPECT_EQ(a.code(), c.code) << c.what;
        // The body's "code" member repeats the HTTP status and is not the number a.code() returns:
        // for the forged ticket they are 401 and 1100.
        EXPECT_EQ(a.body["code"], c.status) << c.what;
        // Rows with a null detail leave errorDetails unchecked.
        if (c.detail) {
            EXPECT_TRUE(a.body["errorDetails"].contains(c.detail)) << c.what;
        }
    }
    // Nesting up to 64 is fine; charset parameters of the content type too.
    EXPECT_EQ(Raw("ExecuteCloudScript",
                  "{\"FunctionName\":\"echo\",\"FunctionParameter\":" +
                      deep_ok.substr(1, deep_ok.size() - 2) + "}",
                  p.ticket)
                  .status,
              200);
    EXPECT_EQ(Raw("GetTime", "{}", p.ticket, "application/json; charset=utf-8").status, 200);
}

TEST_P(Requests, LoginsCreateFindAndKeepIdentitiesApart) {
    std::string title = service().TitleId();
    Answer missing = Call("LoginWithCustomID",
                          {{"TitleId", title}, {"CustomId", "nobody"}, {"CreateAccount", false}});
    // With CreateAccount false an unknown id is an error, and no player is made for it.
    EXPECT_EQ(missing.code(), 1001);

    Answer first = Call("LoginWithCustomID",
                        {{"TitleId", title}, {"CustomId", "same"}, {"CreateAccount", true}});
    ASSERT_EQ(first.status, 200);
    std::string id = first.data()["PlayFabId"];
    EXPECT_EQ(id.size(), 16u);
    // A player id is 16 upper-case hexadecimal digits; npos means that no other character was
    // found.
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_TRUE(first.data()["NewlyCreated"].get<bool>());
    // A first login's last login is itself.
    EXPECT_EQ(first.data()["LastLoginTime"], "2027-01-01T00:00:00.000Z");

    // Moves the clock so that the second login happens at a different time from the first.
    Advance(milliseconds(1500));
    Answer again = Call("LoginWithCustomID",
                        {{"TitleId", title}, {"CustomId", "same"}, {"CreateAccount", true}});
    EXPECT_EQ(again.data()["PlayFabId"], id);
    EXPECT_FALSE(again.data()["NewlyCreated"].get<bool>());
    EXPECT_TRUE(again.data().contains("LastLoginTime"));
    // Each login issues its own ticket and leaves the earlier one valid, which the loop below
    // proves by using both.
    EXPECT_NE(again.data()["SessionTicket"], first.data()["SessionTicket"]);
    // Both tickets act for the same player.
    for (auto t : {first.data()["SessionTicket"], again.data()["SessionTicket"]})
        EXPECT_EQ(Call("GetAccountInfo", json::object(), t).data()["AccountInfo"]["PlayFabId"], id);

    // The same text under another identity kind is another player.
    Answer android = Call("LoginWithAndroidDeviceID", {{"TitleId", title},
                                                       {"AndroidDeviceId", "same"},
                                                       {"OS", "Android"},
                                                       {"CreateAccount", true}});
    Answer gc = Call("LoginWithGameCenter",
                     {{"TitleId", title}, {"PlayerId", "same"}, {"CreateAccount", true}});
    EXPECT_NE(android.data()["PlayFabId"], id);
    EXPECT_NE(gc.data()["PlayFabId"], id);
    // With the two checks above, this compares all three players pairwise, so no two identity
    // kinds share an account.
    EXPECT_NE(gc.data()["PlayFabId"], android.data()["PlayFabId"]);
}

TEST_P(Requests, TicketsExpireAfterADayAndSurviveARestart) {
    Player p = Login("device-1");
    // One millisecond short of a day the ticket still works. The later step of one more
    // millisecond brings its age to exactly 24 hours, which is already refused. The successful
    // calls in between don't extend its life.
    Advance(hours(24) - milliseconds(1));
    EXPECT_EQ(Call("GetTime", json::object(), p.ticket).status, 200);
    Open();  // a fresh service on the same store knows the ticket from the store alone
    EXPECT_EQ(Call("GetTime", json::object(), p.ticket).status, 200);
    Advance(milliseconds(1));
    Answer a = Call("GetTime", json::object(), p.ticket);
    EXPECT_EQ(a.status, 401);
    // An expired ticket has its own code, 1153, unlike the 1100 given for a ticket the server
    // doesn't know.
    EXPECT_EQ(a.code(), 1153);
    EXPECT_EQ(a.error(), "ExpiredAuthToken");
    // A new login gives a new ticket that works.
    EXPECT_EQ(Call("GetTime", json::object(), Login("device-1").ticket).status, 200);
}

// Logins are as many as clients make: a player keeps its newest tickets only, in the store and
// in the server's memory, and another player's are untouched.
TEST_P(Requests, APlayerKeepsItsNewestTicketsOnly) {
    // Logs in before all the others, so its ticket is the oldest of the test; that it survives
    // shows the limit is counted per player and not over all tickets.
    Player other = Login("other");
    std::vector<std::string> tickets;
    // Three logins more than the limit, so the tickets at indexes 0 to 2 must be dropped. Were the
    // limit 10, 13 tickets would be made and indexes 3 to 12 would still work.
    for (int i = 0; i < dorvik::server::kTicketsPerPlayer + 3; ++i) {
        tickets.push_back(Login("busy").ticket);
        // Gives each ticket a different time of issue, so there is no tie over which ones are
        // newest.
        Advance(milliseconds(1000));
    }
    for (bool restarted : {false, true}) {
        if (restarted) Open();  // what the store kept, without the server's memory
        for (size_t i = 0; i < tickets.size(); ++i) {
            Answer a = Call("GetTime", json::object(), tickets[i]);
            EXPECT_EQ(a.status, i < 3 ? 401 : 200) << "ticket " << i << ", restarted " << restarted;
            if (i < 3) {
                // The code is 1100 and not 1153: the ticket was forgotten, not expired.
                EXPECT_EQ(a.code(), 1100) << a.body.dump();
            }
        }
        EXPECT_EQ(Call("GetTime", json::object(), other.ticket).status, 200);
    }
}

TEST_P(Requests, SecretsStayOutOfTheStoreAndTheLog) {
    if (store_ != "sqlite") GTEST_SKIP() << "reads the SQLite file itself";
    Player p = Login("my-secret-custom-id");
    Call("UpdateUserData", {{"Data", {{"k", "secret-value-123"}}}}, p.ticket);
    // A failing call is included so that the log check covers a refused request as well as
    // successful ones.
    Call("NoSuchCall", json::object(), p.ticket);
    // Lets go of the service before its database file is read.
    service_.reset();
    std::ifstream in(DbPath(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // In write-ahead mode, recent commits may be in this file and not yet in the main one. If it
    // doesn't exist, nothing is appended and the bytes already read are kept.
    std::ifstream wal(DbPath() + "-wal", std::ios::binary);
    bytes << wal.rdbuf();
    // Only the ticket is searched for in the store; the custom id and the user data are checked
    // against the log alone.
    EXPECT_EQ(bytes.str().find(p.ticket), std::string::npos) << "ticket stored in the clear";
    for (auto& line : log_) {
        EXPECT_EQ(line.find(p.ticket), std::string::npos) << line;
        EXPECT_EQ(line.find("my-secret-custom-id"), std::string::npos) << line;
        EXPECT_EQ(line.find("secret-value-123"), std::string::npos) << line;
    }
}

TEST_P(Requests, AccountInfoShowsLoginIdentitiesOnlyToTheirOwner) {
    Player a = Login("alice-device");
    Player b = Login("bob-device");
    Answer own = Call("GetAccountInfo", json::object(), a.ticket);
    EXPECT_EQ(own.data()["AccountInfo"]["CustomIdInfo"]["CustomId"], "alice-device");
    // Asking for another player's account succeeds, but the answer leaves out the login identity.
    Answer other = Call("GetAccountInfo", {{"PlayFabId", a.id}}, b.ticket);
    ASSERT_EQ(other.status, 200);
    EXPECT_EQ(other.data()["AccountInfo"]["PlayFabId"], a.id);
    EXPECT_FALSE(other.data()["AccountInfo"].contains("CustomIdInfo"));
    // A well-formed id that belongs to no player gives 1001, the same code as a login that finds
    // no account.
    EXPECT_EQ(Call("GetAccountInfo", {{"PlayFabId", "00000000000000AA"}}, b.ticket).code(), 1001);
}

TEST_P(Requests, LinkCustomIdRefusesAnIdOfAnotherPlayerUnlessForced) {
    Player a = Login("alice-device");
    Player b = Login("bob-device");
    // This refusal must come before the forced call, since afterwards the id belongs to b and
    // there is no conflict left to test.
    EXPECT_EQ(Call("LinkCustomID", {{"CustomId", "alice-device"}}, b.ticket).code(), 1184);
    EXPECT_EQ(
        Call("LinkCustomID", {{"CustomId", "alice-device"}, {"ForceLink", true}}, b.ticket).status,
        200);
    // Forcing the link moves the id: logging in with it now reaches b, and no longer a.
    EXPECT_EQ(Login("alice-device").id, b.id);
    EXPECT_NE(Login("bob-device").id, b.id);  // bob's old id now makes a new account
    (void)a;
}

TEST_P(Requests, ThrottlesPerPlayerAndPerAddressFromTheTitleConfiguration) {
    std::ofstream(dir_ / "title.json")
        << R"({"throttle":{"player":{"requests":3,"seconds":10},"address":{"requests":5,"seconds":60}}})";
    // The limits come from the file just written, so it must exist before the service is opened
    // with its path.
    Options o = MakeOptions();
    o.title_json_path = (dir_ / "title.json").string();
    Open(o);
    Player p = Login("device-1");
    // All three calls pass although a login came just before, so the login didn't use up any of
    // the player's three requests.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Call("GetTime", json::object(), p.ticket).status, 200);
    Answer limited = Call("GetTime", json::object(), p.ticket);
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.code(), 1199);
    EXPECT_GT(limited.retry_after, 0);
    // The wait is given twice, in the answer itself and in the body, and both must agree.
    EXPECT_EQ(limited.body["retryAfterSeconds"], limited.retry_after);
    // A step as long as the whole window, so the next call is counted in a new one wherever the
    // earlier calls fell.
    Advance(std::chrono::seconds(10));
    EXPECT_EQ(Call("GetTime", json::object(), p.ticket).status, 200);

    // The address limit also covers logins.
    int refused = 0;
    // The clock stands still here, so all seven logins meet the limit of 5 and 7 - 5 = 2 are
    // refused. The exact count also shows that no earlier call was charged to this address.
    for (int i = 0; i < 7; ++i)
        if (Raw("LoginWithCustomID",
                json{{"TitleId", "D0RV1K"}, {"CustomId", "x"}, {"CreateAccount", true}}.dump(), "",
                "application/json", "10.0.0.1")
                .status == 429)
            ++refused;
    EXPECT_EQ(refused, 2);

    // The options still name the same title.json, so this switch has to override its limits: ten
    // calls pass where three were allowed. The old ticket still works because the store kept it
    // across the reopening.
    o.throttle = false;
    Open(o);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Call("GetTime", json::object(), p.ticket).status, 200);
}

CORE_TEST_ON_BOTH_STORES(Requests);

}  // namespace
}  // namespace core_test
