// Round trip of one call through the client layer and the embedded transport: posted on the
// main thread, sent on the worker to the service core (SQLite in a scratch folder), and
// delivered back by Pump. Reports medians and p99 per call over several rounds.
//
//   backend_client_bench [--calls N] [--rounds N] [--dir DIR]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "backend/client/client.h"
#include "engine/log.h"
#include "server/core/service.h"

namespace {

using Clock = std::chrono::steady_clock;
using backend::client::Client;
using backend::client::Envelope;
using nlohmann::json;

struct Figures {
    double median_us, p99_us;
};

Figures Summarise(std::vector<double> us) {
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)]};
}

// One call, waited for by pumping as a frame loop would (each pump a new frame).
double RoundTrip(Client& client, int64_t& frame, const std::string& call, const json& body) {
    bool done = false, ok = false;
    const auto start = Clock::now();
    client.Post(call, body, [&](const Envelope& e) {
        done = true;
        ok = e.ok;
    });
    while (!done) client.Pump(++frame);
    const auto end = Clock::now();
    if (!ok) std::fprintf(stderr, "%s failed\n", call.c_str());
    return std::chrono::duration<double, std::micro>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    int calls = 2000, rounds = 5;
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("dorvik_client_bench_" + std::to_string(getpid()));
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        if (k == "--calls") calls = std::max(10, std::atoi(argv[i + 1]));
        if (k == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
        if (k == "--dir") dir = argv[i + 1];
    }
    engine::LogSetQuiet(true);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);

    dorvik::server::Options o;
    o.db_url = "sqlite:" + (dir / "backend.sqlite").string();
    o.title_id = "D0RV1K";
    o.throttle = false;
    std::shared_ptr<dorvik::server::Service> service(dorvik::server::Service::Open(o));
    Client client(backend::client::MakeServiceTransport(service), /*lockstep=*/false);
    int64_t frame = 0;

    // Sign in once; the calls below carry its ticket as the game's do.
    bool signed_in = false;
    client.Post("LoginWithCustomID",
                {{"TitleId", "D0RV1K"}, {"CustomId", "bench"}, {"CreateAccount", true}},
                [&](const Envelope& e) {
                    signed_in = e.ok;
                    if (e.ok) client.SetTicket(e.data.value("SessionTicket", ""));
                });
    while (client.Pending() > 0) client.Pump(++frame);
    if (!signed_in) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }

    const std::string record(2000, 'x');  // about the size of a save record
    struct Kind {
        const char* name;
        const char* call;
        json body;
    };
    const Kind kinds[] = {
        {"GetTime", "GetTime", json::object()},
        {"GetUserData", "GetUserData", json::object()},
        {"UpdateUserData (2 KB)", "UpdateUserData", {{"Data", {{"REAL_SAVE", record}}}}},
        {"GetLeaderboard (top 100)",
         "GetLeaderboard",
         {{"StatisticName", "TopScore"}, {"StartPosition", 0}, {"MaxResultsCount", 100}}},
    };
    std::printf("embedded round trip, %d calls x %d rounds (median of round medians)\n", calls,
                rounds);
    for (const Kind& k : kinds) {
        std::vector<double> medians, p99s;
        for (int r = 0; r < rounds; ++r) {
            std::vector<double> us;
            us.reserve(calls);
            for (int i = 0; i < calls; ++i) us.push_back(RoundTrip(client, frame, k.call, k.body));
            Figures f = Summarise(us);
            medians.push_back(f.median_us);
            p99s.push_back(f.p99_us);
        }
        std::sort(medians.begin(), medians.end());
        std::sort(p99s.begin(), p99s.end());
        std::printf("  %-26s median %8.1f us   p99 %8.1f us   (target median <= 200 us)\n", k.name,
                    medians[medians.size() / 2], p99s[p99s.size() / 2]);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
