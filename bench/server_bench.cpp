// Load test of dorvik-server over loopback: N keep-alive connections replay the game's call mix
// over a seeded population of players, first as fast as they can (the peak), then paced at half
// of it; then GetLeaderboardAroundPlayer on a small and on a large leaderboard.
//
// It starts its own servers (dorvik-server next to the game, or --server PATH) on fresh stores
// in a temporary folder, seeded directly through SQLite so that a million players take seconds.
// Bounded: every phase runs a fixed time or count.
#include <hiredis/hiredis.h>
#include <libpq-fe.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/core/admin.h"
#include "server/remote/redis_client.h"

// posix_spawn takes the child's environment as an argument; handing it this array lets each server
// inherit the benchmark's own environment.
extern char** environ;

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Seeding opens the store with this title id and the logins send it as TitleId, so both sides have
// to use the one constant.
constexpr const char* kTitle = "D0RV1K";

// Defaults for a run without options; main overwrites them while parsing, and the phases then read
// the struct as const. RunMix takes its duration and connection count from here, so a phase with
// other values needs a modified copy, as the warm-up does.
struct Config {
    std::string server;
    int connections = 32;
    int players = 100000;
    double seconds = 8;
    // Passed to each server process as --threads, so with several servers it counts the threads of
    // one process, not of all together.
    int server_threads = 4;
    int board_small = 1000;
    int board_large = 1000000;
    // Total over the eight connections of TimeAroundPlayer, which divides it evenly: 20000 gives
    // 2500 calls each, and a remainder of the division is dropped.
    int board_calls = 20000;
    // "0-2" or "0,1,2": where the servers run (empty: anywhere); "6-7/8-9": server i on the
    // i-th list, so each of several servers has CPUs of its own.
    std::string server_cpus;
    // Shared stores: servers on a fresh database of this PostgreSQL server (postgresql://USER@
    // HOST:PORT, no database), optionally with Redis; `servers` processes share them, the
    // connections spread over them.
    std::string pg;
    std::string redis;
    int servers = 1;
    int redis_board = 0;  // > 0: a board of this many players put straight into Redis
};

// A CPU list as taskset takes it ("0-2,5"); false when it cannot be read.
bool ParseCpus(const std::string& text, cpu_set_t* set) {
    // The caller's set is uninitialised stack memory, so it is cleared before bits are added. For
    // "0-2,5" the loop sees "0-2" and sets CPUs 0, 1 and 2, then sees "5" and sets that one: four
    // CPUs.
    CPU_ZERO(set);
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        auto dash = part.find('-');
        try {
            // With no dash, find gives npos and substr(0, npos) is the whole part. An empty
            // number, as in "-3" or "1,,2", makes stoi throw, which the catch turns into false.
            int lo = std::stoi(part.substr(0, dash));
            int hi = dash == std::string::npos ? lo : std::stoi(part.substr(dash + 1));
            // CPU_SET must stay inside the fixed-size cpu_set_t, hence the upper bound; a reversed
            // range such as "3-1" is refused instead of adding nothing.
            if (lo < 0 || hi < lo || hi >= CPU_SETSIZE) return false;
            for (int c = lo; c <= hi; ++c) CPU_SET(c, set);
        } catch (const std::exception&) {
            return false;
        }
    }
    // Empty text runs the loop zero times and would leave an empty set, which is reported as
    // unreadable.
    return CPU_COUNT(set) > 0;
}

// Maps a seed index to its account id: a fixed base plus the index as 16 upper-case hex digits, so
// index 10 gives 100000000000000A. Seed, SeedRedisBoard and TimeAroundPlayer rely on the same
// mapping, and SeedPg repeats it in SQL; a change here has to be made there too.
std::string PlayerId(int i) {
    // Sixteen digits and the terminating zero.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llX", 0x1000000000000000ULL + static_cast<unsigned>(i));
    return buf;
}

// Stops the whole process on an SQLite error. DONE and ROW count as success because sqlite3_step
// reports a finished INSERT as SQLITE_DONE, not SQLITE_OK.
void Check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::cerr << "seeding: " << what << ": " << sqlite3_errmsg(db) << "\n";
        std::exit(1);
    }
}

// A fresh store (made by the core, with its schema and title content) plus `players` accounts
// with custom ids "bench-<i>" and a TopScore each.
void Seed(const std::string& path, int players) {
    {
        // The core creates the schema first, since the INSERTs below need its tables. The title
        // content is looked up relative to the executable: a binary at ROOT/bench/server_bench
        // finds ROOT/assets/backend/title.json, and without that file the path option keeps its
        // default.
        dorvik::server::Options options;
        options.db_url = "sqlite:" + path;
        options.title_id = kTitle;
        auto exe = std::filesystem::read_symlink("/proc/self/exe");
        auto title = exe.parent_path().parent_path() / "assets" / "backend" / "title.json";
        if (std::filesystem::exists(title)) options.title_json_path = title.string();
        dorvik::server::Admin::Open(options);
    }
    sqlite3* db = nullptr;
    Check(sqlite3_open(path.c_str(), &db), db, "open");
    // One transaction around all rows, without waiting for the disk, is what makes a million
    // players quick to write. Losing the file in a crash costs nothing, because a run seeds its
    // store anew.
    Check(sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr), db,
          "begin");
    // Each statement is compiled once and then reused for every player through bind, step and
    // reset.
    sqlite3_stmt *p = nullptr, *id = nullptr, *st = nullptr;
    Check(
        sqlite3_prepare_v2(db, "INSERT INTO players(id, created) VALUES(?1, ?2)", -1, &p, nullptr),
        db, "players");
    Check(sqlite3_prepare_v2(db,
                             "INSERT INTO identities(kind, ident, player_id) VALUES('custom', ?1, "
                             "?2)",
                             -1, &id, nullptr),
          db, "identities");
    Check(sqlite3_prepare_v2(db,
                             "INSERT INTO statistics(player_id, name, value, updated, seq) "
                             "VALUES(?1, 'TopScore', ?2, ?3, ?4)",
                             -1, &st, nullptr),
          db, "statistics");
    // The fixed generator seed gives the same scores on each run of the same build, so runs can be
    // compared.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> score(0, 5000);
    const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    for (int i = 0; i < players; ++i) {
        std::string pid = PlayerId(i);
        std::string custom = "bench-" + std::to_string(i);
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text; pid and custom last just
        // one turn of the loop.
        sqlite3_bind_text(p, 1, pid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(p, 2, now);
        Check(sqlite3_step(p), db, "player row");
        // A stepped statement has to be reset before it can be bound again for the next player.
        sqlite3_reset(p);
        sqlite3_bind_text(id, 1, custom.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(id, 2, pid.c_str(), -1, SQLITE_TRANSIENT);
        Check(sqlite3_step(id), db, "identity row");
        sqlite3_reset(id);
        sqlite3_bind_text(st, 1, pid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 2, score(rng));
        sqlite3_bind_int64(st, 3, now);
        // The index plus one gives each row its own sequence number, rising from 1 to the number
        // of players.
        sqlite3_bind_int64(st, 4, i + 1);
        Check(sqlite3_step(st), db, "statistic row");
        sqlite3_reset(st);
    }
    // The statements are finalized before the close, because sqlite3_close refuses a connection
    // that still has prepared statements.
    sqlite3_finalize(p);
    sqlite3_finalize(id);
    sqlite3_finalize(st);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
}

// One server process on a free port.
struct Server {
    // Stays -1 until the spawn succeeds, so the destructor can tell whether there is a process to
    // stop.
    pid_t pid = -1;
    std::string host;
    unsigned short port = 0;

    // Starts the process and returns once it has printed its listening line, so a constructed
    // Server has a known address to connect to. The child's standard output is a pipe; the address
    // is read from its first line. If the spawn fails or the line is not the expected one, it
    // throws.
    Server(const Config& config, const std::string& db_url, int index = 0) {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the child, the pipe's write end becomes standard output and the read end is closed,
        // since that one belongs to the parent.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string threads = std::to_string(config.server_threads);
        // Port 0 lets the kernel choose a free port, so several servers can run side by side; the
        // real port comes back in the listening line.
        std::vector<std::string> args = {config.server, "--listen",      "127.0.0.1:0", "--db",
                                         db_url,        "--no-throttle", "--threads",   threads};
        if (!config.redis.empty()) {
            args.push_back("--redis");
            args.push_back(config.redis);
        }
        // posix_spawn wants a null-terminated array of mutable pointers. They point into the
        // strings of args, so args must not change from here until the spawn is done.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The child takes this thread's CPUs: pinned for the spawn, then back to the load's.
        cpu_set_t mine, theirs;
        bool pin = !config.server_cpus.empty();
        if (pin) {
            std::vector<std::string> lists;
            std::stringstream in(config.server_cpus);
            for (std::string part; std::getline(in, part, '/');) lists.push_back(part);
            // Servers beyond the number of lists start again at the first: with "6-7/8-9", servers
            // 0 and 2 run on 6-7 and server 1 on 8-9.
            const std::string& cpus = lists[static_cast<std::size_t>(index) % lists.size()];
            if (!ParseCpus(cpus, &theirs))
                throw std::runtime_error("--server-cpus: not a CPU list: " + cpus);
            // Affinity is inherited by a spawned process, so the present mask is saved, the
            // server's is set on this thread, and the saved one is put back after the spawn. Load
            // threads created later inherit the restored mask, not the server's.
            sched_getaffinity(0, sizeof mine, &mine);
            if (sched_setaffinity(0, sizeof theirs, &theirs) != 0)
                throw std::runtime_error("--server-cpus: cannot run on " + cpus);
        }
        int spawned =
            posix_spawn(&pid, config.server.c_str(), &actions, nullptr, argv.data(), environ);
        // Done before the spawn result is looked at, so that a failed start also leaves this
        // thread on its old CPUs.
        if (pin) sched_setaffinity(0, sizeof mine, &mine);
        if (spawned != 0) throw std::runtime_error("cannot start " + config.server);
        posix_spawn_file_actions_destroy(&actions);
        // The parent must drop its copy of the write end. Otherwise a server that exits before
        // printing anything would never produce an end of file, and the read below would block for
        // good.
        close(out[1]);
        std::string line;
        // Reading byte by byte stops exactly at the newline. If the child exits early, the line
        // stays short or empty and fails the prefix test below.
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        const std::string prefix = "listening on http://";
        // rfind with position 0 can match just at the start, so this is a starts-with test.
        if (line.rfind(prefix, 0) != 0) throw std::runtime_error("server did not start: " + line);
        std::string address = line.substr(prefix.size());
        host = address.substr(0, address.rfind(':'));
        port = static_cast<unsigned short>(std::stoi(address.substr(address.rfind(':') + 1)));
    }
    // Asks the process to end and waits until it has, which also reaps it. Callers count on this
    // wait: the temporary folder is removed, or the database dropped, after the servers are gone.
    // A copy of a Server would signal the same pid a second time, so objects are held in place or
    // by pointer.
    ~Server() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status;
            waitpid(pid, &status, 0);
        }
    }
    // CPU seconds the server has used so far (user + system).
    double CpuSeconds() const {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        // The second field of the stat line is the program name in parentheses, which may itself
        // contain spaces or parentheses. Splitting after the last ')' avoids that; skipping two
        // characters lands on field 3.
        auto close_paren = text.rfind(')');
        std::istringstream rest(text.substr(close_paren + 2));
        std::string field;
        double utime = 0, stime = 0;
        // Counts fields as the proc manual numbers them: 14 is user time and 15 is system time,
        // both in clock ticks. With 100 ticks a second, 250 and 150 ticks make 4 seconds.
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::stod(field);
            if (i == 15) stime = std::stod(field);
        }
        return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
};

// Whether a connection waits for its answer by polling the socket rather than sleeping in it.
// Over loopback the kernel delivers an answer into the load generator's socket, and wakes the
// thread sleeping there, on the server's CPU and in the server's time: a cost that on a
// network belongs to the receiving machine. Polling keeps the load generator off the socket's
// wait queue, so the server is billed for its own work; --sleeping-client measures with it.
bool g_poll_answers = true;

// One keep-alive connection.
struct Connection {
    // Declared before the socket because members are built in order and the socket is constructed
    // from it.
    asio::io_context ioc;
    tcp::socket socket{ioc};
    // Belongs to the connection, not to one call: a read may take in more bytes than one response
    // needs, and those have to be there for the next.
    beast::flat_buffer buffer;
    // Empty until a login; Call sends the X-Authorization header as soon as this holds something.
    std::string ticket;
    std::string player_id;

    Connection(const std::string& host, unsigned short port) {
        socket.connect({asio::ip::make_address(host), port});
        // Turns off Nagle's algorithm, so small requests leave at once and its delay does not end
        // up in the latencies.
        socket.set_option(tcp::no_delay(true));
    }
    // Sends one POST and blocks until its answer is complete, so a connection has at most one
    // request under way. Returns the "data" member of the answer, or a JSON null if an answer
    // object has none. A status other than 200 throws with the first 200 characters of the body,
    // which ends the calling worker.
    json Call(const std::string& name, const json& body) {
        bhttp::request<bhttp::string_body> req{bhttp::verb::post, "/Client/" + name, 11};
        req.set(bhttp::field::host, "127.0.0.1");
        req.set(bhttp::field::content_type, "application/json");
        if (!ticket.empty()) req.set("X-Authorization", ticket);
        req.body() = body.dump();
        // Sets Content-Length from the body, so it has to come after the body is assigned.
        req.prepare_payload();
        bhttp::write(socket, req);
        bhttp::response<bhttp::string_body> res;
        if (g_poll_answers) {
            while (buffer.size() == 0 && socket.available() == 0) std::this_thread::yield();
        }
        bhttp::read(socket, buffer, res);
        if (res.result_int() != 200) {
            throw std::runtime_error(name + " answered " + std::to_string(res.result_int()) + ": " +
                                     res.body().substr(0, 200));
        }
        return json::parse(res.body())["data"];
    }
};

// The order in which Print lists the calls, and also its filter: a call timed in Worker but not
// named here would be missing from the table and from the "all" line, though still counted in the
// request rate.
const std::vector<std::string> kCalls = {
    "LoginWithCustomID", "GetAccountInfo",         "GetTitleData",   "GetTitleNews",
    "GetUserData",       "UpdatePlayerStatistics", "GetLeaderboard", "GetLeaderboardAroundPlayer",
    "UpdateUserData"};

// Every worker thread fills its own Samples, so recording a latency takes no lock; the parts are
// merged after the threads have been joined.
struct Samples {
    std::map<std::string, std::vector<double>> us;  // per call, microseconds
    long long requests = 0;
    void Merge(const Samples& other) {
        for (auto& [call, v] : other.us) us[call].insert(us[call].end(), v.begin(), v.end());
        requests += other.requests;
    }
};

double Percentile(std::vector<double>& v, double q) {
    if (v.empty()) return 0;
    auto k = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
    return v[k];
}

// Replays sessions until `until`: a login and four reads, then runs of a score post, two
// leaderboard pages and a read-modify-write of a 2 KB record. `interval` paces the requests
// (zero: as fast as the server answers).
void Worker(const Config& config, const std::vector<Server*>& servers, int seed,
            Clock::time_point until, std::chrono::nanoseconds interval, Samples& out,
            std::atomic<bool>& failed) {
    try {
        // Seeds are consecutive, so the remainder spreads the connections in turn: with three
        // servers, seeds 1000, 1001 and 1002 go to servers 1, 2 and 0.
        const Server& server = *servers[static_cast<std::size_t>(seed) % servers.size()];
        Connection c(server.host, server.port);
        // A different seed per worker gives each its own sequence of players and scores, the same
        // on every run.
        std::mt19937 rng(static_cast<unsigned>(seed));
        std::uniform_int_distribution<int> who(0, config.players - 1);
        std::uniform_int_distribution<int> score(0, 6000);
        std::string record(2048, 'r');
        auto next = Clock::now();
        // Every request of the mix goes through here. The timer starts after the pacing sleep, so
        // a latency covers the call alone and not the wait for its turn.
        auto timed = [&](const std::string& name, const json& body) {
            if (interval.count() > 0) {
                std::this_thread::sleep_until(next);
                // The timetable advances by a fixed step and not from the moment of sending. A
                // worker delayed by a slow answer finds its next times already past and sends
                // without sleeping until it has caught up, which holds the average rate.
                next += interval;
            }
            auto start = Clock::now();
            json data = c.Call(name, body);
            out.us[name].push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            ++out.requests;
            return data;
        };
        // The time is checked before each session and each run, not before each request, so a
        // worker may finish a little after the deadline. A failure elsewhere stops this worker at
        // its next session.
        while (Clock::now() < until && !failed) {
            // Without this the new login would carry the previous player's ticket in its header.
            c.ticket.clear();
            json login =
                timed("LoginWithCustomID", {{"TitleId", kTitle},
                                            {"CustomId", "bench-" + std::to_string(who(rng))},
                                            {"CreateAccount", true}});
            c.ticket = login["SessionTicket"];
            c.player_id = login["PlayFabId"];
            timed("GetAccountInfo", json::object());
            timed("GetTitleData", json::object());
            timed("GetTitleNews", {{"Count", 10}});
            timed("GetUserData", json::object());
            for (int run = 0; run < 3 && Clock::now() < until; ++run) {
                // The coin balance: the best-score board takes only checked runs.
                timed("UpdatePlayerStatistics",
                      {{"Statistics", {{{"StatisticName", "Coin"}, {"Value", score(rng)}}}}});
                timed("GetLeaderboard", {{"StatisticName", "TopScore"},
                                         {"StartPosition", 0},
                                         {"MaxResultsCount", 100}});
                timed("GetLeaderboardAroundPlayer",
                      {{"StatisticName", "TopScore"}, {"MaxResultsCount", 10}});
                timed("GetUserData", {{"Keys", {"REAL_SAVE"}}});
                // Changes the first byte to 'a', 'b' or 'c', so consecutive writes in a session do
                // not store the same record.
                record[0] = static_cast<char>('a' + run);
                timed("UpdateUserData", {{"Data", {{"REAL_SAVE", record}}}});
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "worker: " << e.what() << "\n";
        failed = true;
    }
}

// Sums over all servers of the phase: with two servers each using 1.5 cores, cpu_cores is 3.
struct PhaseResult {
    double rate = 0;       // requests per second
    double cpu_cores = 0;  // server CPU seconds per second
    Samples samples;
};

double CpuSeconds(const std::vector<Server*>& servers) {
    double sum = 0;
    for (auto* s : servers) sum += s->CpuSeconds();
    return sum;
}

// Runs one timed phase of the mix and gathers its figures. A total_rate of zero means no pacing:
// each connection sends its next request as soon as the last is answered. Anything above zero is
// the target for all connections together.
PhaseResult RunMix(const Config& config, const std::vector<Server*>& servers, double total_rate) {
    // Sized in full before the first thread starts, because the workers hold references to its
    // elements and a reallocation would leave them dangling.
    std::vector<Samples> per(static_cast<std::size_t>(config.connections));
    std::vector<std::thread> threads;
    std::atomic<bool> failed{false};
    auto interval = std::chrono::nanoseconds(0);
    if (total_rate > 0) {
        interval =
            std::chrono::nanoseconds(static_cast<long long>(1e9 * config.connections / total_rate));
    }
    double cpu0 = CpuSeconds(servers);
    auto start = Clock::now();
    auto until = start + std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double>(config.seconds));
    for (int i = 0; i < config.connections; ++i) {
        // std::thread copies its arguments; the ref and cref wrappers make the workers share the
        // caller's objects, which stay alive until the join below.
        threads.emplace_back(Worker, std::cref(config), std::cref(servers), 1000 + i, until,
                             interval, std::ref(per[static_cast<std::size_t>(i)]),
                             std::ref(failed));
    }
    for (auto& t : threads) t.join();
    // The real duration is used and not config.seconds, because the requests that ran past the
    // deadline are in the count as well.
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    double cpu = CpuSeconds(servers) - cpu0;
    if (failed) throw std::runtime_error("a worker failed");
    PhaseResult result;
    for (auto& s : per) result.samples.Merge(s);
    result.rate = static_cast<double>(result.samples.requests) / elapsed;
    result.cpu_cores = cpu / elapsed;
    return result;
}

// Takes the result as non-const: Percentile reorders the samples, and indexing the map adds an
// empty entry for a call that was not made.
void Print(const char* title, PhaseResult& r, const Config& config) {
    std::printf("%s\n", title);
    std::printf(
        "  requests/s: %.0f   server CPU: %.2f cores   per server core: %.0f req/s"
        "   per server thread (%d): %.0f req/s\n",
        r.rate, r.cpu_cores, r.cpu_cores > 0 ? r.rate / r.cpu_cores : 0, config.server_threads,
        r.rate / config.server_threads);
    // The last line takes its percentiles from all samples pooled together. Averaging the
    // percentiles of the single calls would not give the same figure.
    std::vector<double> all;
    for (const auto& call : kCalls) {
        auto& v = r.samples.us[call];
        if (v.empty()) continue;
        all.insert(all.end(), v.begin(), v.end());
        std::printf("  %-28s n=%-8zu p50 %8.3f ms   p99 %8.3f ms\n", call.c_str(), v.size(),
                    Percentile(v, 0.5) / 1000, Percentile(v, 0.99) / 1000);
    }
    std::printf("  %-28s n=%-8zu p50 %8.3f ms   p99 %8.3f ms\n", "all", all.size(),
                Percentile(all, 0.5) / 1000, Percentile(all, 0.99) / 1000);
}

// One call with no store work (GetTime) as fast as the connections go: what the front and the
// core's request path cost by themselves, without the store's durable writes.
void FrontOnly(const Config& config, const Server& server) {
    std::vector<Samples> per(static_cast<std::size_t>(config.connections));
    std::vector<std::thread> threads;
    std::atomic<bool> failed{false};
    double cpu0 = server.CpuSeconds();
    auto start = Clock::now();
    auto until = start + std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double>(config.seconds / 2));
    for (int i = 0; i < config.connections; ++i) {
        // The index is captured by value because the loop variable moves on while the thread runs;
        // the rest is shared by reference and outlives the join.
        threads.emplace_back([&, i] {
            try {
                Connection c(server.host, server.port);
                // Logs in through Call directly, so the login is not among the samples or in the
                // request count.
                json login =
                    c.Call("LoginWithCustomID", {{"TitleId", kTitle},
                                                 {"CustomId", "bench-" + std::to_string(i)},
                                                 {"CreateAccount", true}});
                c.ticket = login["SessionTicket"];
                // The reference is to this thread's own element, so no two threads write to the
                // same Samples.
                auto& out = per[static_cast<std::size_t>(i)];
                while (Clock::now() < until) {
                    auto t0 = Clock::now();
                    c.Call("GetTime", json::object());
                    out.us["GetTime"].push_back(
                        std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
                    ++out.requests;
                }
            } catch (const std::exception& e) {
                std::cerr << "GetTime worker: " << e.what() << "\n";
                failed = true;
            }
        });
    }
    for (auto& t : threads) t.join();
    if (failed) throw std::runtime_error("a GetTime worker failed");
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    PhaseResult r;
    for (auto& s : per) r.samples.Merge(s);
    r.rate = static_cast<double>(r.samples.requests) / elapsed;
    r.cpu_cores = (server.CpuSeconds() - cpu0) / elapsed;
    auto& v = r.samples.us["GetTime"];
    std::printf("GetTime alone (no store work):\n");
    std::printf(
        "  requests/s: %.0f   server CPU: %.2f cores   per server core: %.0f req/s"
        "   p50 %.3f ms   p99 %.3f ms\n",
        r.rate, r.cpu_cores, r.cpu_cores > 0 ? r.rate / r.cpu_cores : 0, Percentile(v, 0.5) / 1000,
        Percentile(v, 0.99) / 1000);
}

// Latencies (µs) of GetLeaderboardAroundPlayer for random players of a board of `size`, from
// eight connections spread over `servers`.
std::vector<double> TimeAroundPlayer(const Config& config,
                                     const std::vector<const Server*>& servers,
                                     const std::string& statistic, int size) {
    // A fixed number, independent of --connections, so board latencies stay comparable between
    // runs with different mix settings.
    const int connections = 8;
    std::vector<std::vector<double>> per(connections);
    std::vector<std::thread> threads;
    std::atomic<bool> failed{false};
    for (int i = 0; i < connections; ++i) {
        threads.emplace_back([&, i] {
            try {
                const Server& server = *servers[static_cast<std::size_t>(i) % servers.size()];
                Connection c(server.host, server.port);
                json login =
                    c.Call("LoginWithCustomID", {{"TitleId", kTitle},
                                                 {"CustomId", "bench-" + std::to_string(i)},
                                                 {"CreateAccount", true}});
                c.ticket = login["SessionTicket"];
                std::mt19937 rng(static_cast<unsigned>(i));
                std::uniform_int_distribution<int> who(0, size - 1);
                // Bounded by a count and not by time, so a small and a large board give the same
                // number of samples.
                for (int n = 0; n < config.board_calls / connections; ++n) {
                    auto t0 = Clock::now();
                    json page =
                        c.Call("GetLeaderboardAroundPlayer", {{"StatisticName", statistic},
                                                              {"MaxResultsCount", 10},
                                                              {"PlayFabId", PlayerId(who(rng))}});
                    per[static_cast<std::size_t>(i)].push_back(
                        std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
                    // Checked after the sample is taken, so it adds nothing to the latency. It
                    // catches a board that is empty or not the expected one, and it means that
                    // boards need at least ten players.
                    if (page["Leaderboard"].size() != 10)
                        throw std::runtime_error("a short page on board " + statistic);
                }
            } catch (const std::exception& e) {
                std::cerr << "board worker: " << e.what() << "\n";
                failed = true;
            }
        });
    }
    for (auto& t : threads) t.join();
    if (failed) throw std::runtime_error("a board worker failed");
    std::vector<double> all;
    for (auto& v : per) all.insert(all.end(), v.begin(), v.end());
    return all;
}

// GetLeaderboardAroundPlayer for random seeded players on a board of `size` players.
std::pair<double, double> AroundPlayer(const Config& config, const std::string& dir, int size) {
    // The size is part of the file name, so boards of different sizes get separate stores in the
    // folder.
    std::string db = dir + "/board" + std::to_string(size) + ".sqlite";
    auto seed_start = Clock::now();
    Seed(db, size);
    double seeded = std::chrono::duration<double>(Clock::now() - seed_start).count();
    auto start = Clock::now();
    Server server(config, "sqlite:" + db);
    // The constructor returns when the listening line arrives, so this is the time from the spawn
    // until the server announces its address, with whatever it does to the store before that.
    double started = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all = TimeAroundPlayer(config, {&server}, "TopScore", size);
    double p50 = Percentile(all, 0.5), p99 = Percentile(all, 0.99);
    std::printf(
        "  board of %8d players: seeded in %.1f s, server up in %.1f s, "
        "GetLeaderboardAroundPlayer p50 %.3f ms  p99 %.3f ms (n=%zu)\n",
        size, seeded, started, p50 / 1000, p99 / 1000, all.size());
    // In microseconds, as measured; main needs just the ratio of two such pairs. The server is
    // stopped when the function returns.
    return {p50, p99};
}

// A fresh database on the PostgreSQL server, made by the core (schema, title content), then the
// same population as Seed() written by the database itself.
std::string SeedPg(const Config& config, int players) {
    // The process id keeps benchmarks running at the same time apart. An older database left under
    // the same id is dropped first.
    std::string name = "bench_" + std::to_string(getpid());
    // Runs one statement and throws on an error. The status is read before the result is freed. A
    // failed connection shows up here too: PQexec then returns null, and PQresultStatus treats
    // null as a fatal error.
    auto exec = [](PGconn* c, const std::string& sql) {
        PGresult* r = PQexec(c, sql.c_str());
        auto status = PQresultStatus(r);
        PQclear(r);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw std::runtime_error("seeding: " + std::string(PQerrorMessage(c)));
    };
    PGconn* admin = PQconnectdb((config.pg + "/postgres").c_str());
    exec(admin, "DROP DATABASE IF EXISTS " + name);
    // Sent as a statement of its own, because PostgreSQL does not allow CREATE DATABASE inside a
    // transaction block.
    exec(admin, "CREATE DATABASE " + name);
    PQfinish(admin);
    std::string url = config.pg + "/" + name;
    {
        dorvik::server::Options options;
        options.db_url = url;
        options.title_id = kTitle;
        auto exe = std::filesystem::read_symlink("/proc/self/exe");
        auto title = exe.parent_path().parent_path() / "assets" / "backend" / "title.json";
        if (std::filesystem::exists(title)) options.title_json_path = title.string();
        dorvik::server::Admin::Open(options);
    }
    PGconn* c = PQconnectdb(url.c_str());
    std::string n = std::to_string(players);
    // The SQL form of PlayerId: the decimal number is 0x1000000000000000, and upper matches its
    // %X. For i = 10 both give 100000000000000A; if they differed, lookups by PlayerId would miss
    // these rows.
    const char* id = "upper(lpad(to_hex(1152921504606846976 + i), 16, '0'))";
    // Applies to this session alone: the seeding does not wait for the log to reach the disk,
    // while the servers' connections keep their own setting.
    exec(c, "SET synchronous_commit = off");
    exec(c, std::string("INSERT INTO players(id, created) SELECT ") + id +
                ", 0 FROM generate_series(0, " + n + " - 1) i");
    exec(c, std::string("INSERT INTO identities(kind, ident, player_id) SELECT 'custom', "
                        "'bench-' || i, ") +
                id + " FROM generate_series(0, " + n + " - 1) i");
    exec(c, std::string("INSERT INTO statistics(player_id, name, value, updated, seq) SELECT ") +
                id + ", 'TopScore', (random() * 5000)::int, 0, i + 1 FROM generate_series(0, " + n +
                " - 1) i");
    // The seeded rows brought their own seq values, 1 to players, without touching the sequence.
    // After this setval the next value is players + 2, above all of them.
    exec(c, "SELECT setval('stat_seq', " + std::to_string(players + 1) + ")");
    // Gives the planner statistics on the tables just filled, so that the first queries are not
    // planned as if they were empty.
    exec(c, "ANALYZE");
    PQfinish(c);
    return url;
}

// A board of `size` players written straight into Redis in the ranks' own layout (score: the
// negated value; member: 16 hex digits of the reached order, then the player id), pipelined.
void SeedRedisBoard(const Config& config, const std::string& statistic, int size) {
    dorvik::server::RedisPool pool(dorvik::server::ParseRedisUrl(config.redis));
    // Both keys of the board go, as entries left from an earlier run would mix with the new ones:
    // the sorted set holds the ranks, and the hash finds a player's member in it.
    pool.Command({"DEL", "dorvik:z:" + statistic, "dorvik:h:" + statistic});
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> score(0, 5000000);
    std::vector<std::vector<std::string>> batch;
    for (int i = 0; i < size; ++i) {
        char seq[17];
        std::snprintf(seq, sizeof seq, "%016llx", static_cast<unsigned long long>(i + 1));
        std::string id = PlayerId(i), member = seq + id;
        // Redis sorts ascending, so negating puts the highest score first. Equal scores are
        // ordered by the bytes of the member, and the zero-padded sequence in front makes the
        // lower number win. The player with i = 0 and score 500 gets score -500 and member
        // 0000000000000001 followed by 1000000000000000.
        batch.push_back({"ZADD", "dorvik:z:" + statistic, std::to_string(-score(rng)), member});
        batch.push_back({"HSET", "dorvik:h:" + statistic, id, member});
        // Two commands per player, so a full batch is 10000 players; the second condition sends
        // the remainder after the last one.
        if (batch.size() >= 20000 || i + 1 == size) {
            // A command rejected inside a pipeline does not stop the others, so each reply has to
            // be looked at.
            for (auto& r : pool.Pipeline(batch))
                if (r.get()->type == REDIS_REPLY_ERROR) throw std::runtime_error("Redis seeding");
            batch.clear();
        }
    }
    // Set last, when the board is complete. It is the same key that WaitForRedisRanks polls.
    pool.Command({"SET", "dorvik:ranks-ready", "1"});
}

// A server that finds Redis empty builds the boards there first and answers ranks from
// PostgreSQL meanwhile: measuring during that would time the rebuild, not the servers.
void WaitForRedisRanks(const Config& config) {
    dorvik::server::RedisPool pool(dorvik::server::ParseRedisUrl(config.redis));
    auto until = Clock::now() + std::chrono::seconds(120);
    // EXISTS answers 1 once the key is there. It is asked every 50 ms, and after two minutes the
    // run is given up.
    while (pool.Command({"EXISTS", "dorvik:ranks-ready"}).get()->integer != 1) {
        if (Clock::now() > until) throw std::runtime_error("the servers never filled Redis");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// GetLeaderboardAroundPlayer on the Redis board through the running servers.
void RedisBoard(const Config& config, const std::vector<Server*>& servers) {
    auto seed_start = Clock::now();
    SeedRedisBoard(config, "BigBoard", config.redis_board);
    double seeded = std::chrono::duration<double>(Clock::now() - seed_start).count();
    std::vector<double> all =
        TimeAroundPlayer(config, std::vector<const Server*>(servers.begin(), servers.end()),
                         "BigBoard", config.redis_board);
    std::printf(
        "  Redis board of %d players: seeded in %.1f s, GetLeaderboardAroundPlayer p50 %.3f ms  "
        "p99 %.3f ms (n=%zu)\n",
        config.redis_board, seeded, Percentile(all, 0.5) / 1000, Percentile(all, 0.99) / 1000,
        all.size());
}

}  // namespace

int main(int argc, char** argv) {
    Config config;
    auto exe = std::filesystem::read_symlink("/proc/self/exe");
    // By default the server is expected one folder above the benchmark's own:
    // ROOT/bench/server_bench starts ROOT/dorvik-server.
    config.server = (exe.parent_path().parent_path() / "dorvik-server").string();
    bool mix = true, boards = true;
    std::string seed_only;  // --seed-store FILE: seed a store for another load generator, then stop
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Returns the value after the current option and moves i past it, so the loop does not
        // take the value for an option.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << a << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--server")
            config.server = next();
        else if (a == "--connections")
            config.connections = std::stoi(next());
        else if (a == "--players")
            config.players = std::stoi(next());
        else if (a == "--seconds")
            config.seconds = std::stod(next());
        else if (a == "--server-threads")
            config.server_threads = std::stoi(next());
        else if (a == "--board-large")
            config.board_large = std::stoi(next());
        else if (a == "--board-calls")
            config.board_calls = std::stoi(next());
        else if (a == "--server-cpus")
            config.server_cpus = next();
        else if (a == "--pg")
            config.pg = next();
        else if (a == "--redis")
            config.redis = next();
        else if (a == "--servers")
            config.servers = std::max(1, std::stoi(next()));
        else if (a == "--redis-board")
            config.redis_board = std::stoi(next());
        else if (a == "--no-boards")
            boards = false;
        else if (a == "--no-mix")
            mix = false;
        else if (a == "--sleeping-client")
            g_poll_answers = false;
        else if (a == "--seed-store")
            seed_only = next();
        else {
            std::cerr << "usage: server_bench [--server PATH] [--connections N] [--players N]\n"
                         "       [--seconds S] [--server-threads N] [--board-large N]\n"
                         "       [--board-calls N] [--server-cpus LIST[/LIST...]] [--no-mix] "
                         "[--no-boards]\n"
                         "       [--sleeping-client] [--seed-store FILE]\n"
                         "       [--pg postgresql://USER@HOST:PORT [--redis redis://HOST:PORT]\n"
                         "        [--servers N] [--redis-board N]]\n";
            return 2;
        }
    }
    // Handled after all options have been read, so --players counts wherever it stands, and before
    // the temporary folder is made, so there is nothing to remove.
    if (!seed_only.empty()) {
        Seed(seed_only, config.players);
        return 0;
    }
    // mkdtemp replaces the X characters in place with the name it chose, so this has to be a
    // writable array and not a pointer to a literal.
    char tmpl[] = "/tmp/dorvik-server-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    std::string dir = tmpl;
    int rc = 0;
    try {
        std::printf("machine: %u cores; server threads %d%s%s; %d connections (%s); %d players\n",
                    std::thread::hardware_concurrency(), config.server_threads,
                    config.server_cpus.empty() ? "" : " on CPUs ", config.server_cpus.c_str(),
                    config.connections,
                    g_poll_answers ? "polling for answers" : "sleeping for answers",
                    config.players);
        if (!config.pg.empty()) {
            // Servers sharing PostgreSQL (and Redis): the mix, then the big Redis board.
            std::string url = SeedPg(config, config.players);
            // Owned through pointers, so a growing vector moves the pointers and not the servers.
            // The addresses in the second vector stay valid, and no Server is destroyed, and its
            // process stopped, along the way.
            std::vector<std::unique_ptr<Server>> owned;
            std::vector<Server*> servers;
            for (int i = 0; i < config.servers; ++i) {
                owned.push_back(std::make_unique<Server>(config, url, i));
                servers.push_back(owned.back().get());
            }
            std::printf("%d server(s) on PostgreSQL%s\n", config.servers,
                        config.redis.empty() ? "" : " + Redis");
            if (!config.redis.empty()) WaitForRedisRanks(config);
            if (mix) {
                // Unmeasured: every server opens its database connections and caches tickets,
                // so the figures are the steady state a long-running server sees.
                Config warm = config;
                // RunMix reads its duration from the configuration, hence the copy; its result is
                // dropped.
                warm.seconds = 2;
                RunMix(warm, servers, 0);
                PhaseResult peak = RunMix(config, servers, 0);
                Print("mix at the peak (closed loop):", peak, config);
                PhaseResult half = RunMix(config, servers, peak.rate / 2);
                Print("mix paced at half the peak:", half, config);
            }
            if (config.redis_board > 0 && !config.redis.empty()) RedisBoard(config, servers);
            // Stops the servers and waits for them before the database goes. FORCE then ends any
            // session still open on it, which would otherwise make the DROP fail.
            owned.clear();
            PGconn* c = PQconnectdb((config.pg + "/postgres").c_str());
            PQclear(PQexec(
                c, ("DROP DATABASE IF EXISTS " + url.substr(url.rfind('/') + 1) + " WITH (FORCE)")
                       .c_str()));
            PQfinish(c);
            // The phases below work on SQLite stores and are skipped in this mode.
            boards = false;
            mix = false;
        }
        // The SQLite phases use one server, whatever --servers says. It lives inside this block,
        // so it has stopped before the boards are measured and takes no CPU from them.
        if (mix) {
            std::string db = dir + "/mix.sqlite";
            Seed(db, config.players);
            Server server(config, "sqlite:" + db);
            std::vector<Server*> servers = {&server};
            PhaseResult peak = RunMix(config, servers, 0);
            Print("mix at the peak (closed loop):", peak, config);
            // The second phase depends on the first: a peak of 9000 requests a second is followed
            // by a run paced at 4500, which shows the latencies without a saturated server.
            PhaseResult half = RunMix(config, servers, peak.rate / 2);
            Print("mix paced at half the peak:", half, config);
            FrontOnly(config, server);
        }
        if (boards) {
            std::printf("leaderboard size:\n");
            auto small = AroundPlayer(config, dir, config.board_small);
            auto large = AroundPlayer(config, dir, config.board_large);
            // Shows how latency grows with the board: 0.2 ms on the small one and 0.3 ms on the
            // large one print as 1.50x.
            std::printf("  large / small: p50 %.2fx  p99 %.2fx\n", large.first / small.first,
                        large.second / small.second);
        }
    } catch (const std::exception& e) {
        std::cerr << "server_bench: " << e.what() << "\n";
        rc = 1;
    }
    // Reached after an exception as well. The servers are locals of the try block, so unwinding
    // has stopped them before their stores are deleted.
    std::filesystem::remove_all(dir);
    return rc;
}
