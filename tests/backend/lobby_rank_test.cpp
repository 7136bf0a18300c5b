// The main menu's world rank comes from the backend: a login asks for the top page, the top
// page asks for the player's own row, and that row is what the rank label shows.
#include "backend/client/client.h"
#include "backend_fixture.h"
#include "lobby/lobby_fixture.h"
#include "ui/label.h"

namespace {

using backend_test::json;
using backend_test::Ok;

TEST_F(LobbyTest, MainMenuShowsTheRankOnceThePagesArrive) {
    auto service = std::make_shared<backend_test::ScriptedService>();
    service->handlers["LoginWithCustomID"] = [](const json&) {
        return backend_test::LoginOk("ME");
    };
    // Fifth place: not on the page from position 1 that the menu asks for first.
    service->handlers["GetLeaderboard"] = [](const json&) {
        return Ok({{"Leaderboard", {{{"PlayFabId", "X"}, {"StatValue", 90}, {"Position", 1}}}}});
    };
    service->handlers["GetLeaderboardAroundPlayer"] = [](const json&) {
        return Ok({{"Leaderboard", {{{"PlayFabId", "ME"}, {"StatValue", 50}, {"Position", 4}}}}});
    };
    PlayFabBase::SetClient(std::make_shared<backend::client::Client>(
        backend::client::MakeServiceTransport(service), true));
    // The lobby's own sign-in on its first frame starts the chain.
    StartLobby();
    EXPECT_EQ(main_menu->lb_best_rank->text(), "5th");
    auto top = service->Calls("GetLeaderboard");
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].body["StatisticName"], "TopScore");
    EXPECT_EQ(top[0].body["StartPosition"], 1);
    EXPECT_EQ(top[0].body["MaxResultsCount"], 100);
    EXPECT_EQ(service->Calls("GetLeaderboardAroundPlayer")[0].body["MaxResultsCount"], 1);
    PlayFabBase::SetClient(nullptr);
}

}  // namespace
