#pragma once
// dorvik-server's HTTP front: HTTP/1.1 keep-alive on Boost.Beast, one event loop (io_context)
// per thread, a thread per core, each connection on one loop; calls that wait for a durable
// write run on a pool of their own so no loop sleeps through a disk sync. It bounds every request
// (header size, body size, JSON depth) before the service sees it, routes POST /Client/{Call}, GET
// /healthz and GET /content/{KEY}, and stops gracefully: no new connections, requests in flight
// answered, idle connections closed.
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

namespace dorvik::server::http {

class TlsFiles;
class CorsPolicy;

struct FrontOptions {
    std::string host = "127.0.0.1";
    std::uint16_t port = 8080;
    unsigned threads = 0;  // 0: one per core
    std::size_t body_limit = 1024 * 1024;
    std::size_t header_limit = 16 * 1024;
    int max_json_depth = 64;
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
    std::string body;
    std::string content_type;
    std::string ticket;
    std::string remote;
};
struct HttpResponse {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    int retry_after_seconds = 0;
    bool cache = false;  // content files may be cached by the client
    std::vector<std::pair<std::string, std::string>> headers;  // more header fields
};

// Routes one request; never throws.
HttpResponse Route(Service& service, const ContentLookup& content, const HttpRequest& request,
                   int max_json_depth);

// An error answer of the wire format.
HttpResponse ErrorResponse(int status, const std::string& error, int error_code,
                           const std::string& message);

// True when the JSON text nests objects and arrays no deeper than `limit`. Only brackets
// outside strings count; the text need not be valid JSON (the service rejects that itself).
bool JsonDepthWithin(std::string_view text, int limit);

// Content keys: letters, digits and "._-/", no empty or dot-only part.
bool ValidContentKey(std::string_view key);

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
