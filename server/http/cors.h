#pragma once
// Cross-origin calls from browsers: which page origins may call, and the answers to their
// preflight requests. Off unless origins are given.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/http/front.h"

namespace dorvik::server::http {

class CorsPolicy {
public:
    // Origins as a browser sends them ("https://game.example.org", "http://127.0.0.1:5173"),
    // or "*" for any. Throws std::invalid_argument for a value that is no origin.
    explicit CorsPolicy(const std::vector<std::string>& origins);

    // The Access-Control-Allow-Origin of an answer to a request from `origin`; empty when
    // the origin is not allowed (or none was sent), and the answer then carries no CORS headers.
    std::string AllowOriginFor(std::string_view origin) const;
    // True when answers differ by the Origin they were asked from (so caches must know).
    bool VariesByOrigin() const { return !any_; }

    // The answer to a preflight (OPTIONS with Origin and Access-Control-Request-Method): 204
    // with what may be sent (the allowed origin is added as to any answer), or 403 without CORS
    // headers for an origin not allowed. Nothing for any other request.
    std::optional<HttpResponse> Preflight(std::string_view method, std::string_view origin,
                                          std::string_view request_method) const;

private:
    bool any_ = false;
    std::vector<std::string> origins_;  // lower case
};

}  // namespace dorvik::server::http
