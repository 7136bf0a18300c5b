/*
 * Decides which browser origins may read answers and answers their preflight requests. The
 * constructor checks the configured origins and stores them in lower case; AllowOriginFor looks a
 * request's origin up in that list, and Preflight builds on its result. Nothing changes after
 * construction, so the const methods need no lock.
 */
#include "server/http/cors.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "server/http/refusal.h"

namespace dorvik::server::http {

namespace {

// What the calls are sent with, the client libraries' own headers included.
constexpr const char* kAllowedHeaders =
    "Content-Type, Content-Encoding, X-Authorization, X-Authentication, X-EntityToken, "
    "X-PlayFabSDK";
constexpr const char* kAllowedMethods = "POST, GET, HEAD, OPTIONS";

std::string Lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// scheme "://" host [":" port], nothing after it: what a browser puts in Origin.
bool LooksLikeOrigin(std::string_view origin) {
    auto sep = origin.find("://");
    // A separator at position 0 means there is no scheme, as in "://host".
    if (sep == std::string_view::npos || sep == 0) return false;
    auto rest = origin.substr(sep + 3);
    if (rest.empty()) return false;
    // Spaces, control characters and non-ASCII bytes are refused, so an international host name
    // must be given in its ASCII form.
    for (char c : origin) {
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            return false;
    }
    return rest.find_first_of("/?#@") == std::string_view::npos;
}

}  // namespace

CorsPolicy::CorsPolicy(const std::vector<std::string>& origins) {
    for (std::string_view origin : origins) {
        if (origin == "*") {
            // "*" overrides the list, but the remaining values are still checked and can still
            // throw.
            any_ = true;
            continue;
        }
        if (!origin.empty() && origin.back() == '/') origin.remove_suffix(1);
        if (!LooksLikeOrigin(origin)) {
            throw std::invalid_argument("--cors-origin takes SCHEME://HOST[:PORT] or *, not " +
                                        std::string(origin));
        }
        origins_.push_back(Lower(origin));
    }
}

std::string CorsPolicy::AllowOriginFor(std::string_view origin) const {
    // Tested before the wildcard, so a request without an Origin gets no CORS header even under
    // "*".
    if (origin.empty()) return std::string();
    if (any_) return "*";
    std::string lower = Lower(origin);
    if (std::find(origins_.begin(), origins_.end(), lower) == origins_.end()) return std::string();
    // Lower case serves only the lookup; the browser compares the header with its own origin
    // exactly, so the text goes back as it was sent.
    return std::string(origin);
}

std::optional<HttpResponse> CorsPolicy::Preflight(std::string_view method, std::string_view origin,
                                                  std::string_view request_method) const {
    // A plain OPTIONS request is no preflight and goes on to the normal routing.
    if (method != "OPTIONS" || origin.empty() || request_method.empty()) return std::nullopt;
    std::string allowed = AllowOriginFor(origin);
    // The origin is known to be non-empty here, so an empty result can only mean it is not
    // allowed.
    if (allowed.empty()) {
        return Refusal(403, "Forbidden", "Calls from this origin are not allowed");
    }
    HttpResponse response;
    response.status = 204;
    // With an empty type the front leaves Content-Type out, as a 204 has no body.
    response.content_type.clear();
    // Access-Control-Allow-Origin is added by the front, as to every answer for this origin.
    response.headers = {{"Access-Control-Allow-Methods", kAllowedMethods},
                        {"Access-Control-Allow-Headers", kAllowedHeaders},
                        {"Access-Control-Max-Age", "600"}};
    return response;
}

}  // namespace dorvik::server::http
