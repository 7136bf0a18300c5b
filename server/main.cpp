// dorvik-server: the backend service over HTTP, and its operator's commands (`admin`).
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "server/admin/admin_cli.h"
#include "server/core/admin.h"
#include "server/core/redis_client.h"
#include "server/core/service.h"
#include "server/http/front.h"

namespace {

using dorvik::server::Admin;
using dorvik::server::Request;
using dorvik::server::Response;
using dorvik::server::Service;

// The title the game logs in to unless told otherwise.
constexpr const char* kDefaultTitleId = "D0RV1K";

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
    "  --no-throttle         no per-player or per-address limits (benchmarks)\n";

// The front is bound before the store is opened, so that content addresses can name the port
// really taken; until then no request is served, since Run() starts after the store is open.
class OpenedLater : public Service {
public:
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

std::string DefaultTitleJson(const char* argv0) {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) exe = std::filesystem::absolute(argv0, ec);
    auto candidate = exe.parent_path() / "assets" / "backend" / "title.json";
    return std::filesystem::exists(candidate, ec) ? candidate.string() : std::string();
}

int Fail(const std::string& message, int code) {
    std::cerr << "dorvik-server: " << message << "\n";
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "admin") {
        std::string title_json = DefaultTitleJson(argv[0]);
        std::vector<std::string> rest(args.begin() + 1, args.end());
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
    dorvik::server::http::FrontOptions front_options;

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string flag = args[i];
        std::string value;
        bool has_value = false;
        if (auto eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = flag.substr(eq + 1);
            flag = flag.substr(0, eq);
            has_value = true;
        }
        auto take = [&]() -> bool {
            if (has_value) return true;
            if (i + 1 >= args.size()) return false;
            value = args[++i];
            return true;
        };
        if (flag == "--help" || flag == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (flag == "--no-throttle") {
            options.throttle = false;
        } else if (flag == "--listen" || flag == "--db" || flag == "--redis" ||
                   flag == "--title-id" || flag == "--title-json" || flag == "--public-url" ||
                   flag == "--threads" || flag == "--trusted-proxy") {
            if (!take() || value.empty()) return Fail(flag + " needs a value\n" + kUsage, 2);
            if (flag == "--listen") listen = value;
            if (flag == "--db") options.db_url = value;
            if (flag == "--redis") options.redis_url = value;
            if (flag == "--title-id") options.title_id = value;
            if (flag == "--title-json") options.title_json_path = value;
            if (flag == "--public-url") public_url = value;
            if (flag == "--trusted-proxy") front_options.trusted_proxy = value;
            if (flag == "--threads") {
                unsigned n = 0;
                auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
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
            dorvik::server::ParseRedisUrl(options.redis_url);
        } catch (const std::exception& e) {
            return Fail(std::string("--redis: ") + e.what(), 2);
        }
    }

    // HOST:PORT, the host possibly in brackets (IPv6).
    auto colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return Fail("--listen takes HOST:PORT, not " + listen, 2);
    }
    std::string host = listen.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    std::string port_text = listen.substr(colon + 1);
    unsigned port = 0;
    auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (ec != std::errc() || end != port_text.data() + port_text.size() || port > 65535) {
        return Fail("--listen has no valid port: " + listen, 2);
    }
    front_options.host = host;
    front_options.port = static_cast<std::uint16_t>(port);

    // Past a file-size limit a write must fail (and be answered 503), not kill the server.
    signal(SIGXFSZ, SIG_IGN);

    OpenedLater service;
    dorvik::server::http::ContentLookup content =
        [&service](const std::string& key) -> std::optional<dorvik::server::Content> {
        return service.admin().GetContent(key);
    };
    dorvik::server::http::Front front(service, front_options, content);
    front.StopOnSignals();
    std::string bound;
    try {
        bound = front.Listen();
    } catch (const std::exception& e) {
        return Fail(e.what(), 1);
    }
    options.content_base_url = public_url.empty() ? "http://" + bound : public_url;
    while (!options.content_base_url.empty() && options.content_base_url.back() == '/') {
        options.content_base_url.pop_back();
    }
    try {
        service.service = Service::Open(options);
    } catch (const std::exception& e) {
        return Fail("cannot open the store " + dorvik::server::admin::RedactedUrl(options.db_url) +
                        ": " + e.what(),
                    1);
    }
    std::cout << "listening on http://" << bound << std::endl;
    front.Run();
    service.service.reset();  // closes the store cleanly
    std::cerr << "dorvik-server: stopped" << std::endl;
    return 0;
}
