#pragma once
// The backend service's core: every call of the wire format, answered from a JSON request body
// to a JSON answer body. The HTTP front (dorvik-server) and the game's embedded transport both
// hand requests to a Service, so the served and the embedded paths cannot drift.
//
// A Service owns its store and its clock; there are no globals, so tests make one per case.
// Handle() is thread-safe: the HTTP front calls it from several worker threads at once.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace dorvik::server {

// The game's title on a store made from assets/backend/title.json (a store or the options may
// name another).
inline constexpr const char* kGameTitleId = "D0RV1K";

// One call as it arrives, already taken off the transport.
struct Request {
    std::string call;          // "LoginWithCustomID", "GetUserData", ...
    std::string body;          // the JSON body as received (bounded by the front)
    std::string ticket;        // X-Authorization (or X-Authentication); empty when absent
    std::string content_type;  // "application/json" expected
    std::string remote;        // the caller's address, for throttling; empty when embedded
};

// One answer: the HTTP status and the JSON body of the wire format.
struct Response {
    int status = 200;
    std::string body;
    int retry_after_seconds = 0;  // set with 429
};

// Where a service keeps its data: "sqlite:PATH" (here), "postgresql://..." (scale-out).
struct Options {
    std::string db_url;
    std::string title_id;
    std::string title_json_path;  // title content of a fresh store (assets/backend/title.json)
    std::string redis_url;        // optional, scale-out ranks and throttling
    bool throttle = true;
    // The service's clock, replaceable by tests (expiry, server time, throttling windows).
    std::function<std::chrono::system_clock::time_point()> now;
    // Base of the addresses GetContentDownloadUrl hands out ("http://HOST:PORT"); the title
    // configuration's "content_base_url" when empty.
    std::string content_base_url;
    // Where the core's diagnostics go (never a ticket, an id or a data value); stderr when unset.
    std::function<void(const std::string&)> log;
};

class Admin;

class Service {
public:
    // Opens (creating and migrating) the store. Throws StoreError with a clear message when it
    // cannot be opened.
    static std::unique_ptr<Service> Open(const Options& options);
    virtual ~Service() = default;

    virtual Response Handle(const Request& request) = 0;
    // True when the store answers (GET /healthz).
    virtual bool Healthy() = 0;
    virtual const std::string& TitleId() const = 0;
    // The operator's commands on this service's own store; changes take effect at once here.
    virtual Admin& admin() = 0;

    // True when a call may hold its thread on another process (a database or Redis over the
    // network): the HTTP front then answers every call off its event loops. False: calls only
    // touch memory and a local file, and writes can defer their sync (see DeferredSync).
    virtual bool StoreIsRemote() const { return false; }
    // Calls done(ok) once every write committed up to `mark` (a DeferredSync's) is durable;
    // ok is false when the sync failed and those writes must not be acknowledged. It may run
    // at once on this thread or later on another.
    virtual void WhenDurable(std::uint64_t mark, std::function<void(bool ok)> done) {
        (void)mark;
        done(true);
    }
};

struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace dorvik::server
