#pragma once
// dorvik-server's HTTP front: HTTP/1.1 keep-alive on Boost.Beast, one event loop (io_context)
// per thread, a thread per core, each connection on one loop. With a local store a call runs on
// the loop that read it and a write's answer is held until the shared disk sync covers it (no
// loop sleeps in a sync); with a remote store calls run on a pool of blocking threads. It bounds
// every request (header size, body size, JSON depth) before the service sees it, routes POST
// /Client/{Call}, GET /healthz and GET /content/{KEY}, and stops gracefully: no new connections,
// requests in flight answered, idle connections closed.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/core/admin.h"
#include "server/core/service.h"
#include "server/http/observer.h"
#include "wire/errors.h"
#include "wire/limits.h"
#include "wire/message.h"

namespace dorvik::server::http {

class TlsFiles;
class CorsPolicy;

struct FrontOptions {
    std::string host = "127.0.0.1";
    std::uint16_t port = 8080;
    unsigned threads = 0;  // 0: one per core
    std::size_t body_limit = wire::kMaxBodyBytes;
    std::size_t header_limit = wire::kMaxHeaderBytes;
    int max_json_depth = wire::kMaxJsonDepth;
    std::chrono::seconds idle_timeout{60};
    std::chrono::seconds stop_grace{10};
    // When the peer is this address (a TLS-terminating reverse proxy), the caller's address is
    // the last hop of X-Forwarded-For. Empty: the peer's address is always the caller's.
    std::string trusted_proxy;
    // Told of connections and answered requests (metrics, access log); may be null.
    std::shared_ptr<FrontObserver> observer;
    // TLS on this port (the files and their reloads); null: plain HTTP.
    std::shared_ptr<TlsFiles> tls;
    // Origins whose pages may call from a browser; null: no CORS headers, no preflights.
    std::shared_ptr<const CorsPolicy> cors;
};

// Finds a stored content file for GET /content/{KEY}; an empty content type is guessed from the
// key's extension.
using ContentLookup = std::function<std::optional<Content>(const std::string& key)>;

// What a request asks of the front, already parsed; kept separate from the sockets so the
// routing can be tested as a function.
struct HttpRequest {
    std::string method;  // "GET", "POST", ...
    std::string target;  // "/Client/GetTime?x" ...
    wire::Request call;  // body, ticket, content type, caller; Route names the call from the path
};
struct HttpResponse {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    int retry_after_seconds = 0;
    bool cache = false;              // content files may be cached by the client
    std::uint64_t durable_mark = 0;  // the service's: sent once WhenDurable says so
    std::vector<std::pair<std::string, std::string>> headers;  // more header fields
};

// Routes one request; never throws. Taken by value: the call's body moves on to the service.
HttpResponse Route(Service& service, const ContentLookup& content, HttpRequest request,
                   int max_json_depth);

// An error answer of the wire format; `status` 0 takes the error's usual one.
HttpResponse ErrorResponse(wire::Error error, const std::string& message, int status = 0);

// The content type of a content key, from its extension.
std::string ContentTypeOf(std::string_view key);

class Front {
public:
    Front(Service& service, FrontOptions options, ContentLookup content = {});
    ~Front();
    Front(const Front&) = delete;
    Front& operator=(const Front&) = delete;

    // Binds and listens; answers the bound "HOST:PORT". Throws std::runtime_error when the
    // address cannot be bound.
    std::string Listen();
    // Stops on SIGINT and SIGTERM from now on.
    void StopOnSignals();
    // Serves on the worker threads until stopped and every connection is done; blocking.
    void Run();
    // Graceful stop; safe from any thread, also before Run().
    void Stop();

    struct Impl;  // public so the connection code in front.cpp can reach it

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace dorvik::server::http
