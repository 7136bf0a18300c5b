// The backend core's leaderboard at scale: rank look-up, score update and a 100-row page on the
// in-memory rank structure with 1,000,000 and 10,000,000 players (medians and p99 of single
// operations, memory per player), then the same questions through Service::Handle on a store
// of 1,000,000 players (including the rebuild of the ranks when the store opens).
//
//   backend_bench [--players N[,N...]] [--ops N] [--service-players N] [--dir DIR]
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "server/core/leaderboard.h"
#include "server/core/service.h"
#include "server/core/util.h"

namespace {

using Clock = std::chrono::steady_clock;
using dorvik::server::Leaderboard;
using dorvik::server::RankEntry;

struct Args {
    std::vector<size_t> players{1000000, 10000000};
    size_t ops = 200000;
    size_t service_players = 1000000;
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "dorvik_backend_bench";
};

// Options are read as name and value pairs, two arguments at a time; an unknown name ends the
// program with status 2.
Args Parse(int argc, char** argv) {
    Args a;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--players") {
            // A given list replaces both default sizes instead of adding to them.
            a.players.clear();
            size_t pos = 0;
            while (pos < v.size()) {
                // "1000000,10000000" finds the comma at 7 and goes on at 8; the second search
                // finds none, so the end (16) stands in for the comma, and pos = 17 ends the loop.
                size_t comma = v.find(',', pos);
                if (comma == std::string::npos) comma = v.size();
                a.players.push_back(std::stoull(v.substr(pos, comma - pos)));
                pos = comma + 1;
            }
        } else if (k == "--ops") {
            a.ops = std::stoull(v);
        } else if (k == "--service-players") {
            a.service_players = std::stoull(v);
        } else if (k == "--dir") {
            a.dir = v;
        } else {
            std::fprintf(stderr, "unknown option %s\n", k.c_str());
            std::exit(2);
        }
    }
    return a;
}

struct Stats {
    double median_us, p99_us;
};

// Sorts the caller's samples in place and picks by index: of 200 samples, the median is ns[100]
// and the p99 ns[198]. There must be at least one sample, so --ops has to be 10 or more, as the
// page runs take ops / 10. Input is in nanoseconds, the result in microseconds.
Stats Summarise(std::vector<double>& ns) {
    std::sort(ns.begin(), ns.end());
    return {ns[ns.size() / 2] / 1000.0, ns[ns.size() * 99 / 100] / 1000.0};
}

// Times each call on its own, since a p99 can't be had from a total. Each sample therefore also
// holds the cost of reading the clock.
template <class F>
Stats Time(size_t n, F&& op) {
    std::vector<double> ns;
    // Reserved up front so the vector doesn't grow, and move its samples, between two timed calls.
    ns.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        auto t0 = Clock::now();
        op(i);
        ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
    }
    return Summarise(ns);
}

// The second field of statm is the resident size in pages; with 4096-byte pages, 1000 pages give
// 4000 KiB. Gives 0 if the file can't be opened or parsed.
long RssKb() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Results are added to this volatile so the compiler can't drop the look-ups as unused.
volatile size_t g_sink = 0;

void BenchStructure(size_t n, size_t ops) {
    // Seeded with the size, so a run with the same n draws the same sequence again.
    std::mt19937_64 rng(n);
    // Scores spread like a game's: most players low, a long tail up, many ties.
    std::exponential_distribution<double> score(1.0 / 3000);
    // Read before the rows exist, and again after the block below has destroyed their vector, so
    // the difference is meant to show the board alone.
    long rss0 = RssKb();
    Leaderboard board;
    {
        std::vector<RankEntry> entries(n);
        // The second field counts from 1 to n, and `| 1` makes each player id odd, hence never
        // zero.
        for (size_t i = 0; i < n; ++i)
            entries[i] = {static_cast<int32_t>(score(rng)), static_cast<int64_t>(i + 1),
                          (rng() | 1)};
        auto t0 = Clock::now();
        board.Build(std::move(entries));
        std::printf("  build from %zu rows: %.2f s\n", n,
                    std::chrono::duration<double>(Clock::now() - t0).count());
    }
    long rss1 = RssKb();
    std::vector<uint64_t> ids;
    // The ids come from the board itself, so every player looked up below is present and the
    // result of Rank can be dereferenced. They are gathered after rss1 to stay out of the resident
    // figure.
    for (auto& e : board.Range(0, n)) ids.push_back(e.player);
    // The build used 1 to n, so each update carries a higher number than any before it.
    int64_t seq = static_cast<int64_t>(n) + 1;

    Stats rank = Time(ops, [&](size_t) { g_sink = g_sink + *board.Rank(ids[rng() % ids.size()]); });
    Stats update = Time(ops, [&](size_t) {
        board.Set(ids[rng() % ids.size()], static_cast<int32_t>(score(rng)), ++seq);
    });
    // Pages start at any rank from 0 to n - 1, not just at the top.
    Stats page =
        Time(ops / 10, [&](size_t) { g_sink = g_sink + board.Range(rng() % n, 100).size(); });
    Stats around = Time(ops / 10, [&](size_t) {
        size_t r = *board.Rank(ids[rng() % ids.size()]);
        // The ranks are unsigned, so r - 50 would wrap near the top: rank 80 starts at 30, rank 30
        // at 0.
        g_sink = g_sink + board.Range(r > 50 ? r - 50 : 0, 100).size();
    });
    std::printf("  rank look-up      median %.3f us  p99 %.3f us\n", rank.median_us, rank.p99_us);
    std::printf("  score update      median %.3f us  p99 %.3f us\n", update.median_us,
                update.p99_us);
    std::printf("  top page (100)    median %.3f us  p99 %.3f us\n", page.median_us, page.p99_us);
    std::printf("  around (rank+100) median %.3f us  p99 %.3f us\n", around.median_us,
                around.p99_us);
    std::printf("  memory: %.1f bytes per player held, %.1f bytes per player resident\n",
                static_cast<double>(board.MemoryBytes()) / static_cast<double>(n),
                static_cast<double>(rss1 - rss0) * 1024.0 / static_cast<double>(n));
}

// Takes ROW and DONE as success too, so it serves sqlite3_step as well as open, prepare and exec.
void Check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Fills a fresh store with players and TopScore rows in one transaction, straight in SQL.
void FillStore(const std::string& path, size_t n) {
    sqlite3* db = nullptr;
    Check(sqlite3_open(path.c_str(), &db), db);
    Check(sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt *p = nullptr, *s = nullptr;
    Check(sqlite3_prepare_v2(db, "INSERT INTO players(id, created) VALUES(?1, 0)", -1, &p, nullptr),
          db);
    Check(sqlite3_prepare_v2(db,
                             "INSERT INTO statistics(player_id, name, value, updated, seq) "
                             "VALUES(?1, 'TopScore', ?2, 0, ?3)",
                             -1, &s, nullptr),
          db);
    std::mt19937_64 rng(42);
    std::exponential_distribution<double> score(1.0 / 3000);
    for (size_t i = 0; i < n; ++i) {
        std::string id = dorvik::server::FormatPlayerId(rng() | 1);
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text, as id lives for one pass of
        // the loop.
        sqlite3_bind_text(p, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        Check(sqlite3_step(p), db);
        // A stepped statement must be reset before it can be bound again.
        sqlite3_reset(p);
        sqlite3_bind_text(s, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, 2, static_cast<int64_t>(score(rng)));
        sqlite3_bind_int64(s, 3, static_cast<int64_t>(i + 1));
        Check(sqlite3_step(s), db);
        sqlite3_reset(s);
    }
    // Both statements go before the close, which SQLite refuses while any are left.
    sqlite3_finalize(p);
    sqlite3_finalize(s);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

void BenchService(const Args& a) {
    namespace fs = std::filesystem;
    // Deletes everything under the folder, here and again at the end, so --dir must not name one
    // that holds anything to keep.
    fs::remove_all(a.dir);
    fs::create_directories(a.dir);
    std::string path = (a.dir / "bench.sqlite").string();
    dorvik::server::Options o;
    o.db_url = "sqlite:" + path;
    o.title_id = "BENCH";
    o.throttle = false;
    // FillStore needs the tables to prepare its inserts, so the service is opened once to make
    // them and let go before the rows are written.
    dorvik::server::Service::Open(o).reset();  // the schema
    auto t0 = Clock::now();
    FillStore(path, a.service_players);
    std::printf("  fill %zu players: %.1f s\n", a.service_players,
                std::chrono::duration<double>(Clock::now() - t0).count());
    t0 = Clock::now();
    auto service = dorvik::server::Service::Open(o);
    std::printf("  open with rank rebuild: %.2f s\n",
                std::chrono::duration<double>(Clock::now() - t0).count());

    auto call = [&](const std::string& name, const std::string& body, const std::string& ticket) {
        return service->Handle({name, body, ticket, "application/json", ""});
    };
    std::string login = call("LoginWithCustomID",
                             R"({"TitleId":"BENCH","CustomId":"bench","CreateAccount":true})", "")
                            .body;
    auto key = login.find("\"SessionTicket\":\"");
    // 17 is the length of the searched text, `"SessionTicket":"`, so the 32 characters taken start
    // right after the opening quote.
    std::string ticket = login.substr(key + 17, 32);
    // Gives the bench player a score before its own place on the board is asked for.
    call("UpdatePlayerStatistics", R"({"Statistics":[{"StatisticName":"TopScore","Value":3000}]})",
         ticket);
    // The default 200000 ops give 2000 calls; the floor of 200 leaves at least 50 for the updates,
    // which take n / 4.
    size_t n = std::max<size_t>(200, a.ops / 100);
    Stats around = Time(n, [&](size_t) {
        call("GetLeaderboardAroundPlayer", R"({"StatisticName":"TopScore","MaxResultsCount":1})",
             ticket);
    });
    Stats top = Time(n, [&](size_t) {
        call("GetLeaderboard",
             R"({"StatisticName":"TopScore","StartPosition":0,"MaxResultsCount":100})", ticket);
    });
    // The value rises by one with each call, so after the first, which repeats 3000, every update
    // changes the score.
    Stats update = Time(n / 4, [&](size_t i) {
        call("UpdatePlayerStatistics",
             R"({"Statistics":[{"StatisticName":"TopScore","Value":)" + std::to_string(3000 + i) +
                 "}]}",
             ticket);
    });
    std::printf("  GetLeaderboardAroundPlayer (1 row)  median %.1f us  p99 %.1f us\n",
                around.median_us, around.p99_us);
    std::printf("  GetLeaderboard (top 100)            median %.1f us  p99 %.1f us\n",
                top.median_us, top.p99_us);
    std::printf("  UpdatePlayerStatistics (durable)    median %.1f us  p99 %.1f us\n",
                update.median_us, update.p99_us);

    // Durable writes from many threads at once, as the HTTP front makes them.
    const int threads = 8, per_thread = 150;
    // Each thread gets an account of its own, w0 to w7, signed in before the clock starts.
    std::vector<std::string> tickets;
    for (int t = 0; t < threads; ++t) {
        std::string body = call("LoginWithCustomID",
                                R"({"TitleId":"BENCH","CreateAccount":true,"CustomId":"w)" +
                                    std::to_string(t) + "\"}",
                                "")
                               .body;
        tickets.push_back(body.substr(body.find("\"SessionTicket\":\"") + 17, 32));
    }
    std::string record(2048, 'x');
    t0 = Clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            // The index added to the record makes each write differ from the thread's last one. t
            // is captured by value because the outer loop goes on changing it; the rest is
            // captured by reference and outlives the threads, which are joined below.
            for (int i = 0; i < per_thread; ++i)
                call("UpdateUserData",
                     R"({"Data":{"REAL_SAVE":")" + record + std::to_string(i) + "\"}}", tickets[t]);
        });
    for (auto& th : pool) th.join();
    // Read after the last join, so it covers all 8 * 150 = 1200 writes; 2 s would give 600
    // writes/s.
    double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("  UpdateUserData 2 KB from %d threads: %.0f durable writes/s\n", threads,
                threads * per_thread / secs);
    // The service is let go before the folder with its store is removed.
    service.reset();
    fs::remove_all(a.dir);
}

}  // namespace

int main(int argc, char** argv) {
    Args a = Parse(argc, argv);
    for (size_t n : a.players) {
        std::printf("rank structure, %zu players:\n", n);
        BenchStructure(n, a.ops);
    }
    // --service-players 0 leaves this part out.
    if (a.service_players > 0) {
        std::printf("service on SQLite, %zu players:\n", a.service_players);
        BenchService(a);
    }
    return 0;
}
