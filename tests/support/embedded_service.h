#pragma once
// The service core in this process, as the embedded backend runs it: a fresh SQLite store in
// the test's folder, the game's title content, no throttling and no log. Other players are
// put on its boards through its own calls, as their games would.
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "server/core/service.h"

namespace test_support {

// With `plain_best`, the best-score board takes plain numbers, as it did before it took only
// checked runs: for screens shown over a board with scores no real run of the test could
// make. The game itself still sends only runs to it.
inline std::shared_ptr<dorvik::server::Service> OpenEmbeddedService(
    const std::filesystem::path& dir, bool plain_best = false) {
    dorvik::server::Options o;
    o.db_url = "sqlite:" + (dir / "backend.sqlite").string();
    o.title_id = dorvik::server::kGameTitleId;
    o.title_json_path = std::string(DORVIK_TEST_ASSETS) + "/backend/title.json";
    if (plain_best) {
        std::ifstream in(o.title_json_path);
        nlohmann::json title = nlohmann::json::parse(in);
        title["statistics"]["TopScore"].erase("verified");
        o.title_json_path = (dir / "title_plain_best.json").string();
        std::ofstream(o.title_json_path) << title.dump();
    }
    o.throttle = false;
    o.log = [](const std::string&) {};
    return std::shared_ptr<dorvik::server::Service>(dorvik::server::Service::Open(o));
}

// One call to the service as a game would make it; the answer's envelope, parsed.
inline nlohmann::json CallService(dorvik::server::Service& service, const std::string& call,
                                  const nlohmann::json& body, const std::string& ticket) {
    dorvik::server::Request r{call, body.dump(), ticket, "application/json", ""};
    return nlohmann::json::parse(service.Handle(r).body);
}

// Another player on the best-score board (of a service opened with `plain_best`): signs in as
// `custom_id` (made when new), takes `name` when one is given, and posts `score`.
inline void AddRival(dorvik::server::Service& service, const std::string& custom_id, int score,
                     const std::string& name = "") {
    using nlohmann::json;
    auto call = [&](const std::string& c, const json& body, const std::string& ticket) {
        return CallService(service, c, body, ticket);
    };
    json login = call("LoginWithCustomID",
                      {{"TitleId", dorvik::server::kGameTitleId},
                       {"CustomId", custom_id},
                       {"CreateAccount", true}},
                      "");
    const std::string ticket = login["data"]["SessionTicket"];
    if (!name.empty()) call("UpdateUserTitleDisplayName", {{"DisplayName", name}}, ticket);
    call("UpdatePlayerStatistics",
         {{"Statistics", {{{"StatisticName", "TopScore"}, {"Value", score}}}}}, ticket);
}

}  // namespace test_support
