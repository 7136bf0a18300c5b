// dorvik-server: the backend service over HTTP, and its operator's commands (`admin`).
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/admin/admin_cli.h"
#include "server/core/admin.h"
#include "server/core/service.h"
#include "server/http/access_log.h"
#include "server/http/cors.h"
#include "server/http/front.h"
#include "server/http/metrics.h"
#include "server/http/operations.h"
#include "server/http/tls.h"
#include "server/remote/redis_client.h"
#include "server/remote/remote_backends.h"
#include "wire/text.h"

namespace {

using dorvik::server::Admin;
using dorvik::server::Request;
using dorvik::server::Response;
using dorvik::server::Service;

// The title the game logs in to unless told otherwise.
constexpr const char* kDefaultTitleId = dorvik::wire::kGameTitleId;

const char* kUsage =
    "usage: dorvik-server [--listen HOST:PORT] [--db URL] [--title-id ID] [options]\n"
    "       dorvik-server admin --db URL VERB ...   (dorvik-server admin help)\n"
    "  --listen HOST:PORT    address to serve (default 127.0.0.1:8080; port 0 takes a free one)\n"
    "  --db URL              store: sqlite:PATH (default sqlite:dorvik-server.sqlite) or\n"
    "                        postgresql://USER@HOST:PORT/DB (several servers on one database)\n"
    "  --redis URL           redis://HOST:PORT[/DB]: leaderboards and limits shared by servers\n"
    "  --title-id ID         the title this server hosts (default D0RV1K)\n"
    "  --title-json FILE     title content of a fresh store (default: assets/backend/title.json\n"
    "                        next to the binary)\n"
    "  --public-url URL      base of content addresses handed to clients (default the listen\n"
    "                        address; set it behind a reverse proxy)\n"
    "  --trusted-proxy ADDR  take the caller's address from X-Forwarded-For when the peer is ADDR\n"
    "  --threads N           worker threads (default: one per core)\n"
    "  --no-throttle         no per-player or per-address limits (benchmarks)\n"
    "  --clock-offset S      run the service's clock S seconds from the system's (to rehearse\n"
    "                        a day change)\n"
    "  --metrics-listen HOST:PORT  GET /metrics (Prometheus text) on this address; off unless\n"
    "                        given, and never on the --listen address\n"
    "  --access-log FILE     one JSON line per request to FILE ('-': standard output);\n"
    "                        SIGHUP reopens it\n"
    "  --tls-cert FILE --tls-key FILE  serve HTTPS (TLS 1.2 or later) with this PEM\n"
    "                        certificate chain and key; SIGHUP reads them again\n"
    "  --cors-origin ORIGIN  let pages of ORIGIN (https://HOST[:PORT], or *) call from a\n"
    "                        browser; repeatable; off unless given\n"
    "  --version             print the version and exit\n";

// The front is bound before the store is opened, so that content addresses can name the port
// really taken; until then no request is served, since Run() starts after the store is open.
class OpenedLater : public Service {
public:
    // Null until main() stores the opened service here, and again after it is reset at the end.
    // The overrides below forward without a check, so nothing may call through this object outside
    // that span.
    std::unique_ptr<Service> service;
    Response Handle(const Request& request) override { return service->Handle(request); }
    bool Healthy() override { return service->Healthy(); }
    const std::string& TitleId() const override { return service->TitleId(); }
    Admin& admin() override { return service->admin(); }
    bool StoreIsRemote() const override { return service->StoreIsRemote(); }
    void WhenDurable(std::uint64_t mark, std::function<void(bool)> done) override {
        service->WhenDurable(mark, std::move(done));
    }
};

// Looks for title.json relative to the running binary, not the working directory. An empty string
// means neither place has the file; it is passed on as the path and not treated as an error here.
std::string DefaultTitleJson(const char* argv0) {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Without a readable /proc/self/exe the path typed on the command line is used; that one
    // resolves against the working directory.
    if (ec) exe = std::filesystem::absolute(argv0, ec);
    // Beside a built binary, or where the package puts it.
    for (auto candidate : {exe.parent_path() / "assets" / "backend" / "title.json",
                           exe.parent_path() / ".." / "share" / "dorvik-server" / "title.json"}) {
        if (std::filesystem::exists(candidate, ec)) return candidate.lexically_normal().string();
    }
    return std::string();
}

// HOST:PORT, the host possibly in brackets (IPv6). False when it is not one.
bool SplitAddress(const std::string& text, std::string& host, std::uint16_t& port) {
    // The last colon splits, so an IPv6 host keeps its own: "[::1]:8080" gives host "::1" and port
    // 8080. ":8080" is refused for its missing host.
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    std::string port_text = text.substr(colon + 1);
    unsigned n = 0;
    auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), n);
    // The whole rest must be digits: "80x" stops short of the end, an empty port is an invalid
    // argument, and 65536 is past the last port. host is already written by then, so callers may
    // use it only on true.
    if (ec != std::errc() || end != port_text.data() + port_text.size() || n > 65535) return false;
    port = static_cast<std::uint16_t>(n);
    return true;
}

// Counts the requests answered, for the stop line.
// Counted on each loop thread's own cache line: one counter that every loop bumps for every
// request would move between their cores each time.
class Served : public dorvik::server::http::FrontObserver {
public:
    void Request(const dorvik::server::http::RequestRecord&) override {
        // Each thread draws its slot number once, at its first request. With more than 64 threads
        // the numbers wrap (the 65th draws 64, and 64 % 64 = 0) and two threads share a slot; the
        // add is atomic, so the sum stays right.
        thread_local const std::size_t slot = next_slot.fetch_add(1) % kSlots;
        slots[slot].count.fetch_add(1, std::memory_order_relaxed);
    }
    // A plain sum over slots read one after another: exact once the loops have stopped, which is
    // when main() calls it, and approximate while they run.
    std::uint64_t Count() const {
        std::uint64_t total = 0;
        for (auto& s : slots) total += s.count.load(std::memory_order_relaxed);
        return total;
    }

private:
    static constexpr std::size_t kSlots = 64;
    struct alignas(64) Slot {
        std::atomic<std::uint64_t> count{0};
    };
    std::array<Slot, kSlots> slots{};
    inline static std::atomic<std::size_t> next_slot{0};
};

int Fail(const std::string& message, int code) {
    std::cerr << "dorvik-server: " << message << "\n";
    return code;
}

}  // namespace

// Works in a fixed order: parse and check the options, bind the ports, open the store, start the
// operator's side, serve, then stop the operator's side and close the store. Exit code 2 means a
// mistake in the options (unusable TLS files or CORS origins included), 1 a failure to start after
// that, 0 a normal stop.
int main(int argc, char** argv) {
    dorvik::server::RegisterRemoteBackends();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "admin") {
        std::string title_json = DefaultTitleJson(argv[0]);
        std::vector<std::string> rest(args.begin() + 1, args.end());
        // Only a full pair is taken out: a --title-json at the very end has no value (i + 1 < size
        // fails) and stays for RunAdmin to see. The first pair wins, and both words are erased so
        // that RunAdmin gets just the remaining arguments.
        for (std::size_t i = 0; i + 1 < rest.size(); ++i) {
            if (rest[i] == "--title-json") {
                title_json = rest[i + 1];
                rest.erase(rest.begin() + static_cast<long>(i),
                           rest.begin() + static_cast<long>(i) + 2);
                break;
            }
        }
        return dorvik::server::admin::RunAdmin(rest, title_json, std::cout, std::cerr);
    }

    std::string listen = "127.0.0.1:8080";
    std::string public_url;
    dorvik::server::Options options;
    options.db_url = "sqlite:dorvik-server.sqlite";
    options.title_id = kDefaultTitleId;
    options.title_json_path = DefaultTitleJson(argv[0]);
    options.log = [](const std::string& line) { std::cerr << "dorvik-server: " << line << "\n"; };
    // The front sends a write's answer after the shared sync that covers it.
    options.hold_write_answers = true;
    dorvik::server::http::FrontOptions front_options;
    std::string metrics_listen;
    std::string access_log_path;
    std::string tls_cert, tls_key;
    std::vector<std::string> cors_origins;

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string flag = args[i];
        std::string value;
        bool has_value = false;
        // The first '=' splits, so a value may hold more of them: "--db=x?a=b" gives flag "--db"
        // and value "x?a=b". Words not starting with "--" are left whole.
        if (auto eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = flag.substr(eq + 1);
            flag = flag.substr(0, eq);
            has_value = true;
        }
        // Gets the value for either spelling. In the two-word form it moves i forward, so the loop
        // does not read the value as the next flag; false means the command line ended first.
        auto take = [&]() -> bool {
            if (has_value) return true;
            if (i + 1 >= args.size()) return false;
            value = args[++i];
            return true;
        };
        if (flag == "--help" || flag == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (flag == "--version") {
            std::cout << "dorvik-server " << DORVIK_VERSION << "\n";
            return 0;
        } else if (flag == "--no-throttle") {
            options.throttle = false;
        } else if (flag == "--listen" || flag == "--db" || flag == "--redis" ||
                   flag == "--title-id" || flag == "--title-json" || flag == "--public-url" ||
                   flag == "--threads" || flag == "--trusted-proxy" || flag == "--metrics-listen" ||
                   flag == "--access-log" || flag == "--tls-cert" || flag == "--tls-key" ||
                   flag == "--cors-origin" || flag == "--clock-offset") {
            // Empty values are refused here, because further down an empty string is how an option
            // that was not given is told.
            if (!take() || value.empty()) return Fail(flag + " needs a value\n" + kUsage, 2);
            if (flag == "--listen") listen = value;
            if (flag == "--db") options.db_url = value;
            if (flag == "--redis") options.redis_url = value;
            if (flag == "--title-id") options.title_id = value;
            if (flag == "--title-json") options.title_json_path = value;
            if (flag == "--public-url") public_url = value;
            if (flag == "--trusted-proxy") front_options.trusted_proxy = value;
            if (flag == "--metrics-listen") metrics_listen = value;
            if (flag == "--access-log") access_log_path = value;
            if (flag == "--tls-cert") tls_cert = value;
            if (flag == "--tls-key") tls_key = value;
            if (flag == "--cors-origin") cors_origins.push_back(value);
            if (flag == "--clock-offset") {
                int64_t seconds = 0;
                auto [end, ec] =
                    std::from_chars(value.data(), value.data() + value.size(), seconds);
                // 100 * 366 * 86400 = 3162240000 seconds, past 32 bits, hence the LL. The bound
                // also keeps now() plus the offset inside a 64-bit nanosecond clock, which reaches
                // about 292 years either side of 1970.
                constexpr int64_t kCentury = 100LL * 366 * 86400;
                if (ec != std::errc() || end != value.data() + value.size() ||
                    seconds < -kCentury || seconds > kCentury)
                    return Fail(
                        "--clock-offset takes whole seconds (within a century), not " + value, 2);
                // Adds to the system clock at each call, so the shifted clock still runs; only the
                // offset is captured.
                options.now = [seconds] {
                    return std::chrono::system_clock::now() + std::chrono::seconds(seconds);
                };
            }
            if (flag == "--threads") {
                unsigned n = 0;
                auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
                // Zero is refused because a thread count of 0 stands for one per core below.
                if (ec != std::errc() || end != value.data() + value.size() || n < 1 || n > 1024) {
                    return Fail("--threads takes a number from 1 to 1024, not " + value, 2);
                }
                front_options.threads = n;
            }
        } else {
            return Fail("unknown option " + args[i] + "\n" + kUsage, 2);
        }
    }

    if (!options.redis_url.empty()) {
        try {
            // Parsed just for its errors: a malformed URL ends the program with the usage code
            // before any port or store is opened. The options keep the text itself.
            dorvik::server::ParseRedisUrl(options.redis_url);
        } catch (const std::exception& e) {
            return Fail(std::string("--redis: ") + e.what(), 2);
        }
    }

    if (tls_cert.empty() != tls_key.empty()) return Fail("--tls-cert and --tls-key go together", 2);
    if (!tls_cert.empty()) {
        try {
            // The constructor already loads the pair, so an unusable file stops the start here and
            // not at the first handshake.
            front_options.tls = std::make_shared<dorvik::server::http::TlsFiles>(tls_cert, tls_key);
        } catch (const std::exception& e) {
            return Fail(e.what(), 2);
        }
    }
    if (!cors_origins.empty()) {
        try {
            front_options.cors = std::make_shared<dorvik::server::http::CorsPolicy>(cors_origins);
        } catch (const std::exception& e) {
            return Fail(e.what(), 2);
        }
    }
    const std::string scheme = front_options.tls ? "https://" : "http://";

    std::string host;
    std::uint16_t port = 0;
    if (!SplitAddress(listen, host, port))
        return Fail("--listen takes HOST:PORT, not " + listen, 2);
    front_options.host = host;
    front_options.port = port;
    std::string metrics_host;
    std::uint16_t metrics_port = 0;
    if (!metrics_listen.empty()) {
        if (!SplitAddress(metrics_listen, metrics_host, metrics_port))
            return Fail("--metrics-listen takes HOST:PORT, not " + metrics_listen, 2);
        // Port 0 is exempt: two listeners asking for a free port get two different ones, though
        // the texts are equal.
        if (metrics_listen == listen && port != 0)
            return Fail("--metrics-listen must not be the players' address " + listen, 2);
    }

    // The operator's side: what the front tells goes to the counters of the stop line, the
    // access log and the metrics.
    auto observers = std::make_shared<dorvik::server::http::ObserverList>();
    // main() keeps its own pointer besides the list's, to read the count after the front has
    // stopped.
    auto served = std::make_shared<Served>();
    observers->Add(served);
    std::shared_ptr<dorvik::server::http::AccessLog> access_log;
    if (!access_log_path.empty()) {
        try {
            access_log = std::make_shared<dorvik::server::http::AccessLog>(access_log_path);
        } catch (const std::exception& e) {
            return Fail(e.what(), 1);
        }
        observers->Add(access_log);
    }
    std::shared_ptr<dorvik::server::http::Metrics> metrics;
    if (!metrics_listen.empty()) {
        // Both "postgres:" and "postgresql:" URLs begin with this; anything else counts as SQLite.
        bool sqlite = options.db_url.rfind("postgres", 0) != 0;
        // "sqlite:" is 7 characters long: "sqlite:a.db" becomes "a.db", and a bare path is taken
        // as it is.
        std::string path =
            options.db_url.rfind("sqlite:", 0) == 0 ? options.db_url.substr(7) : options.db_url;
        metrics = std::make_shared<dorvik::server::http::Metrics>(
            DORVIK_VERSION, sqlite ? "sqlite" : "postgresql",
            sqlite ? dorvik::server::http::SqliteFigures(path)
                   : dorvik::server::http::StoreFigures{});
        observers->Add(metrics);
    }
    front_options.observer = observers;

    // Past a file-size limit a write must fail (and be answered 503), not kill the server.
    signal(SIGXFSZ, SIG_IGN);

    OpenedLater service;
    // Reaches the service through the reference at each call, so it can be built now although the
    // store is opened later.
    dorvik::server::http::ContentLookup content =
        [&service](const std::string& key) -> std::optional<dorvik::server::Content> {
        return service.admin().GetContent(key);
    };
    dorvik::server::http::Front front(service, front_options, content);
    front.StopOnSignals();
    std::string bound;
    dorvik::server::http::Operations operations;
    std::string metrics_bound;
    try {
        // Ports come first: a taken port ends the start before the store is opened, and with port
        // 0 the real number is known only from here on.
        bound = front.Listen();
        if (metrics) {
            metrics_bound = operations.ListenMetrics(metrics_host, metrics_port,
                                                     [metrics] { return metrics->Render(); });
        }
    } catch (const std::exception& e) {
        return Fail(e.what(), 1);
    }
    options.content_base_url = public_url.empty() ? scheme + bound : public_url;
    // Bases given with and without a closing slash come out the same. The empty() test matters for
    // a value of nothing but slashes, where back() would run out of characters.
    while (!options.content_base_url.empty() && options.content_base_url.back() == '/') {
        options.content_base_url.pop_back();
    }
    try {
        // From here on the forwarding object has a target. The options are complete only now,
        // since content_base_url may need the bound port.
        service.service = Service::Open(options);
    } catch (const std::exception& e) {
        return Fail("cannot open the store " + dorvik::server::admin::RedactedUrl(options.db_url) +
                        ": " + e.what(),
                    1);
    }
    // SIGHUP: the access log opens its file again (after a rotation). The title content needs
    // no signal: the servers re-read it from the store when an admin command changes it.
    // SIGHUP: and the TLS files are read again (a renewed certificate); new connections take
    // them, and a bad pair leaves the old one in use.
    operations.OnHangup([access_log, tls = front_options.tls] {
        std::string error;
        if (access_log && !access_log->Reopen(error)) {
            std::cerr << "dorvik-server: " << error << " (still writing the old file)" << std::endl;
        } else if (access_log) {
            std::cerr << "dorvik-server: SIGHUP: access log reopened" << std::endl;
        }
        if (!tls) return;
        if (tls->Reload(error)) {
            std::cerr << "dorvik-server: SIGHUP: TLS certificate reloaded" << std::endl;
        } else {
            std::cerr << "dorvik-server: SIGHUP: " << error << " (still using the old certificate)"
                      << std::endl;
        }
    });
    operations.Start();
    // hardware_concurrency() may return 0 when it cannot tell, hence the max with 1. The number is
    // for the start line alone; front_options is left as it was.
    unsigned threads = front_options.threads != 0
                           ? front_options.threads
                           : std::max(1u, std::thread::hardware_concurrency());
    std::cerr << "dorvik-server: " << DORVIK_VERSION << " started: store "
              << dorvik::server::admin::RedactedUrl(options.db_url)
              << (options.redis_url.empty()
                      ? std::string()
                      : ", ranks " + dorvik::server::admin::RedactedUrl(options.redis_url))
              << ", title " << service.TitleId() << ", " << threads << " thread(s), on " << scheme
              << bound
              << (metrics_bound.empty() ? std::string()
                                        : ", metrics on http://" + metrics_bound + "/metrics")
              << std::endl;
    // Goes to standard output, apart from the messages on standard error: a process that starts
    // the server with port 0 can read the port from it, and endl flushes it through a pipe at
    // once.
    std::cout << "listening on " << scheme << bound << std::endl;
    front.Run();
    // Metrics and SIGHUP handling stop before the store goes, and the front has already returned
    // from Run(); after the reset a call through OpenedLater would meet a null pointer.
    operations.Stop();
    service.service.reset();  // closes the store cleanly
    std::cerr << "dorvik-server: stopped after serving " << served->Count() << " request(s)"
              << std::endl;
    return 0;
}
