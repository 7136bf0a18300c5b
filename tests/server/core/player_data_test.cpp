// Display names and user data: the protocol's limits, uniqueness decided by the store even under
// a race, permissions between players, and the cloud-save round trip the game relies on.
#include <atomic>
#include <thread>

#include "server/core/core_fixture.h"

namespace core_test {
namespace {

// Sends requests as logged-in players and checks the status, error code and data that come back,
// for display names and for per-player key-value data. Each test logs in its own players and
// passes their tickets with the calls. Within a test the steps build on one another: later reads
// check what earlier writes stored or what refused ones left alone, so their order matters. The
// race test goes to the service directly from several threads, while the others use the fixture's
// Call.
class PlayerData : public BothStores {};

// Length is counted in characters, not bytes: the 25 Hangul take 75 bytes in UTF-8 and still pass.
// The cases run in order on one player, so each accepted name replaces the one before.
TEST_P(PlayerData, DisplayNamesHaveThreeToTwentyFiveCharactersAndAreUnique) {
    Player a = Login("a");
    Player b = Login("b");
    struct Case {
        std::string name;
        int status;
    } cases[] = {
        {"ab", 400},
        {"abc", 200},
        {std::string(25, 'x'), 200},
        {std::string(26, 'x'), 400},
        {"별빛길", 200},  // three characters, nine bytes
        {"가나다라마바사아자차카타파하가나다라마바사아자차카", 200},  // 25 Hangul
        {"", 400},
    };
    for (auto& c : cases) {
        Answer r = Call("UpdateUserTitleDisplayName", {{"DisplayName", c.name}}, a.ticket);
        EXPECT_EQ(r.status, c.status) << c.name;
        if (c.status == 400) {
            EXPECT_EQ(r.code(), 1000) << c.name;
        }
        if (c.status == 200) {
            EXPECT_EQ(r.data()["DisplayName"], c.name);
        }
    }
    // Asserted, because the clash below means nothing unless a really holds the name.
    ASSERT_EQ(Call("UpdateUserTitleDisplayName", {{"DisplayName", "Nova"}}, a.ticket).status, 200);
    Answer taken = Call("UpdateUserTitleDisplayName", {{"DisplayName", "Nova"}}, b.ticket);
    EXPECT_EQ(taken.code(), 1058);
    EXPECT_EQ(taken.error(), "NameNotAvailable");
    // Keeping one's own name is not a clash; a freed name can be taken.
    EXPECT_EQ(Call("UpdateUserTitleDisplayName", {{"DisplayName", "Nova"}}, a.ticket).status, 200);
    // Moving a to another name is what frees "Nova" for b on the next line.
    EXPECT_EQ(Call("UpdateUserTitleDisplayName", {{"DisplayName", "Nova2"}}, a.ticket).status, 200);
    EXPECT_EQ(Call("UpdateUserTitleDisplayName", {{"DisplayName", "Nova"}}, b.ticket).status, 200);
    // Read back through a different call, so the name is shown to be kept and not just echoed by
    // the update.
    EXPECT_EQ(Call("GetAccountInfo", json::object(), b.ticket)
                  .data()["AccountInfo"]["TitleInfo"]["DisplayName"],
              "Nova");
}

TEST_P(PlayerData, TwentyPlayersRacingForOneNameGiveOneWinner) {
    std::vector<Player> players;
    for (int i = 0; i < 20; ++i) players.push_back(Login("racer-" + std::to_string(i)));
    std::atomic<int> won{0}, lost{0};
    std::vector<std::thread> threads;
    // Each thread takes its own copy of the player but shares the two counters by reference, hence
    // the atomics. Any status other than 200 counts as lost.
    for (auto& p : players)
        threads.emplace_back([&, p] {
            Response r = service().Handle(Request{"UpdateUserTitleDisplayName",
                                                  R"({"DisplayName":"Champion"})", p.ticket,
                                                  "application/json", ""});
            (r.status == 200 ? won : lost)++;
        });
    // The counters are final only after every join, and destroying a thread that is still joinable
    // would end the process.
    for (auto& t : threads) t.join();
    EXPECT_EQ(won.load(), 1);
    EXPECT_EQ(lost.load(), 19);
}

// The key limit holds per call, not for the total stored: the 128-character key is accepted
// although the first case already left ten keys. Sets and removals count together, so 6 + 5 = 11
// is refused though neither part exceeds ten.
TEST_P(PlayerData, UserDataLimitsPerCall) {
    Player p = Login("a");
    // Builds k0 to k(n-1), so k10 occurs only in the 11-key case and its absence later proves that
    // call wrote nothing.
    auto keys = [](int n) {
        json data = json::object();
        for (int i = 0; i < n; ++i) data["k" + std::to_string(i)] = "v";
        return data;
    };
    struct Case {
        const char* what;
        json body;
        int status, code;
    } cases[] = {
        {"10 keys", {{"Data", keys(10)}}, 200, 0},
        {"11 keys", {{"Data", keys(11)}}, 400, 1147},
        {"6 set and 5 removed",
         {{"Data", keys(6)}, {"KeysToRemove", {"a", "b", "c", "d", "e"}}},
         400,
         1147},
        {"key of 128", {{"Data", {{std::string(128, 'k'), "v"}}}}, 200, 0},
        {"key of 129", {{"Data", {{std::string(129, 'k'), "v"}}}}, 400, 1145},
        {"value of 300000 bytes", {{"Data", {{"big", std::string(300000, 'v')}}}}, 200, 0},
        {"value of 300001 bytes", {{"Data", {{"big", std::string(300001, 'v')}}}}, 400, 1146},
        {"number value", {{"Data", {{"n", 5}}}}, 400, 1000},
        {"unknown permission", {{"Data", {{"n", "5"}}}, {"Permission", "Friends"}}, 400, 1000},
        {"empty key", {{"Data", {{"", "v"}}}}, 400, 1000},
    };
    for (auto& c : cases) {
        Answer a = Call("UpdateUserData", c.body, p.ticket);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body.dump().substr(0, 200);
        // A code of 0 in the table marks an accepted case, which has no error code to compare.
        if (c.code) {
            EXPECT_EQ(a.code(), c.code) << c.what;
        }
    }
    // A refused call changed nothing: no key of the 11 was written.
    Answer all = Call("GetUserData", json::object(), p.ticket);
    EXPECT_FALSE(all.data()["Data"].contains("k10"));
    // Both size cases use the key "big", so 300000 here shows the refused longer value did not
    // replace the accepted one.
    EXPECT_EQ(all.data()["Data"]["big"]["Value"].get<std::string>().size(), 300000u);
}

TEST_P(PlayerData, WritesRemovalsVersionsAndPermissions) {
    Player a = Login("a");
    Player b = Login("b");
    Answer w1 = Call("UpdateUserData",
                     {{"Data", {{"REAL_SAVE", "{\"save_version\":5}"}}}, {"Permission", "Public"}},
                     a.ticket);
    // No Permission is sent, so the new keys come out Private, while REAL_SAVE keeps the Public it
    // was given before.
    Answer w2 = Call("UpdateUserData", {{"Data", {{"diary", "private"}, {"tmp", "x"}}}}, a.ticket);
    ASSERT_EQ(w2.status, 200);
    // Only growth is required, not a step of exactly one.
    EXPECT_GT(w2.data()["DataVersion"].get<int64_t>(), w1.data()["DataVersion"].get<int64_t>());

    Answer own = Call("GetUserData", json::object(), a.ticket);
    EXPECT_EQ(own.data()["Data"]["REAL_SAVE"]["Permission"], "Public");
    EXPECT_EQ(own.data()["Data"]["diary"]["Permission"], "Private");
    EXPECT_TRUE(own.data()["Data"]["diary"].contains("LastUpdated"));

    // Another player reads Public keys only, and nothing it sends can write a's data.
    Answer theirs = Call("GetUserData", {{"PlayFabId", a.id}}, b.ticket);
    EXPECT_TRUE(theirs.data()["Data"].contains("REAL_SAVE"));
    EXPECT_FALSE(theirs.data()["Data"].contains("diary"));
    // The answer is not checked; what counts is that a's own read below still finds the old value.
    Call("UpdateUserData", {{"PlayFabId", a.id}, {"Data", {{"REAL_SAVE", "hijack"}}}}, b.ticket);
    EXPECT_EQ(Call("GetUserData", {{"Keys", {"REAL_SAVE"}}}, a.ticket)
                  .data()["Data"]["REAL_SAVE"]["Value"],
              "{\"save_version\":5}");

    // null and KeysToRemove remove; an empty text stays as an empty value.
    Call("UpdateUserData",
         {{"Data", {{"tmp", nullptr}, {"REAL_SAVE", ""}}}, {"KeysToRemove", {"diary"}}}, a.ticket);
    Answer after = Call("GetUserData", json::object(), a.ticket);
    EXPECT_FALSE(after.data()["Data"].contains("tmp"));
    EXPECT_FALSE(after.data()["Data"].contains("diary"));
    EXPECT_EQ(after.data()["Data"]["REAL_SAVE"]["Value"], "");
    // Keys filter the answer; missing keys are simply absent.
    Answer some = Call("GetUserData", {{"Keys", {"REAL_SAVE", "nope"}}}, a.ticket);
    // REAL_SAVE is empty by now and still counts as present.
    EXPECT_EQ(some.data()["Data"].size(), 1u);
}

// A key is compared whole: one holding a NUL is no other key's prefix, on either store (SQLite's
// JSON reads a text up to its NUL, PostgreSQL sends one up to it).
TEST_P(PlayerData, AKeyWithANulIsNoOtherKey) {
    Player p = Login("a");
    // This key must exist first: otherwise a lookup cut short to "a" would also find nothing and
    // the test would pass wrongly.
    ASSERT_EQ(Call("UpdateUserData", {{"Data", {{"a", "the a value"}}}}, p.ticket).status, 200);
    // The explicit length keeps all three characters; built from the pointer alone, the string
    // would end at the NUL and be "a".
    const std::string nul_key("a\0b", 3);
    Answer write = Call("UpdateUserData", {{"Data", {{nul_key, "not a"}}}}, p.ticket);
    EXPECT_EQ(write.code(), 1000) << write.body.dump();
    Answer removal = Call("UpdateUserData", {{"KeysToRemove", {nul_key}}}, p.ticket);
    EXPECT_EQ(removal.code(), 1000) << removal.body.dump();
    // Unlike a write or removal, a read with such a key is no error; it just matches nothing.
    Answer alone = Call("GetUserData", {{"Keys", {nul_key}}}, p.ticket);
    ASSERT_EQ(alone.status, 200) << alone.body.dump();
    EXPECT_TRUE(alone.data()["Data"].empty()) << alone.body.dump();
    Answer both = Call("GetUserData", {{"Keys", {nul_key, "a"}}}, p.ticket);
    ASSERT_EQ(both.status, 200) << both.body.dump();
    EXPECT_EQ(both.data()["Data"].size(), 1u) << both.body.dump();
    // Also shows that neither refused call changed or removed the value under "a".
    EXPECT_EQ(both.data()["Data"]["a"]["Value"], "the a value");
}

// TEST_P only defines the tests; without an instantiation of the suite none of them would run.
CORE_TEST_ON_BOTH_STORES(PlayerData);

}  // namespace
}  // namespace core_test
