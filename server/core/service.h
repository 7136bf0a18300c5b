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
#include <string>

#include "server/core/store.h"
#include "wire/message.h"
#include "wire/text.h"

namespace dorvik::server {

inline constexpr const char* kGameTitleId = wire::kGameTitleId;

// One call as it arrives, already taken off the transport, and its answer.
using Request = wire::Request;
using Response = wire::Response;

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
    // The caller (the HTTP front) sends a writing call's answer only once
    // WhenDurable(answer.durable_mark) says it is on disk, so a local store may return from a
    // write as soon as it is committed. False: every write is durable when Handle returns.
    bool hold_write_answers = false;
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
    // touch memory and a local file (see server/core/call_threads.h).
    virtual bool StoreIsRemote() const { return false; }
    // Calls done(ok) once every write committed up to `mark` (an answer's durable_mark) is
    // durable; ok is false when the sync failed and those writes must not be acknowledged. It
    // may run at once on this thread or later on another.
    virtual void WhenDurable(std::uint64_t mark, std::function<void(bool ok)> done) {
        (void)mark;
        done(true);
    }
};

}  // namespace dorvik::server
