/*
 * Derives short, bounded names for requests and errors from raw text, so that client input cannot
 * put odd characters or long strings into labels.
 */
#include "server/http/observer.h"

namespace dorvik::server::http {

namespace {

bool IsName(std::string_view text) {
    if (text.empty() || text.size() > 64) return false;
    for (char c : text) {
        bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

// The result points into the target or at a literal, so the target must outlive it.
// "/Client/GetTime?x" gives "GetTime"; a name IsName rejects gives "other".
std::string_view CallOf(std::string_view target) {
    auto q = target.find('?');
    std::string_view path = q == std::string_view::npos ? target : target.substr(0, q);
    constexpr std::string_view kClient = "/Client/";
    if (path.substr(0, kClient.size()) == kClient) {
        std::string_view call = path.substr(kClient.size());
        return IsName(call) ? call : "other";
    }
    if (path == "/healthz") return "healthz";
    if (path.substr(0, 9) == "/content/") return "content";
    return "other";
}

std::string ErrorNameOf(int status, std::string_view answer) {
    if (status < 400) return {};
    // Matches compact JSON only, with no space after the colon. The closing quote in the pattern
    // keeps "errorCode" from matching.
    constexpr std::string_view kError = "\"error\":\"";
    auto at = answer.find(kError);
    if (at == std::string_view::npos) return {};
    auto rest = answer.substr(at + kError.size());
    auto end = rest.find('"');
    if (end == std::string_view::npos || !IsName(rest.substr(0, end))) return {};
    return std::string(rest.substr(0, end));
}

}  // namespace dorvik::server::http
