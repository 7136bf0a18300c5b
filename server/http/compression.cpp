#include "server/http/compression.h"

#include <zlib.h>

#include <cctype>
#include <cstdlib>
#include <vector>

#include "server/http/refusal.h"

namespace dorvik::server::http {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool IEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool IsGzipName(std::string_view coding) {
    return IEquals(coding, "gzip") || IEquals(coding, "x-gzip");
}

// The parts of a comma-separated header, trimmed, empty ones left out.
std::vector<std::string_view> ListOf(std::string_view header) {
    std::vector<std::string_view> parts;
    while (!header.empty()) {
        auto comma = header.find(',');
        auto part = Trim(header.substr(0, comma));
        if (!part.empty()) parts.push_back(part);
        if (comma == std::string_view::npos) break;
        header.remove_prefix(comma + 1);
    }
    return parts;
}

}  // namespace

Inflated Gunzip(std::string_view in, std::size_t limit, std::string& out) {
    out.clear();
    z_stream z{};
    // 16 + the largest window: gzip framing only, its CRC and length checked by zlib.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return Inflated::kCorrupt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    char chunk[16384];
    Inflated result = Inflated::kCorrupt;
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        int rc = inflate(&z, Z_NO_FLUSH);
        std::size_t produced = sizeof chunk - z.avail_out;
        if (out.size() + produced > limit) {
            result = Inflated::kTooLarge;
            break;
        }
        out.append(chunk, produced);
        if (rc == Z_STREAM_END) {
            if (z.avail_in == 0) {
                result = Inflated::kOk;
                break;
            }
            // Another member follows (gzip files may be joined); anything else is corrupt.
            if (inflateReset(&z) != Z_OK) break;
            continue;
        }
        if (rc == Z_OK) continue;
        // Z_BUF_ERROR: the input ended inside the stream (truncated); the rest are faults.
        break;
    }
    inflateEnd(&z);
    if (result != Inflated::kOk) out.clear();
    return result;
}

std::string Gzip(std::string_view in) {
    z_stream z{};
    // Level 1, as web servers default to: most of the gain on JSON for a fraction of the work.
    if (deflateInit2(&z, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return std::string(in);
    }
    std::string out;
    out.resize(deflateBound(&z, static_cast<uLong>(in.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) return std::string(in);
    return out;
}

std::optional<HttpResponse> DecodeRequestBody(std::string_view content_encoding, std::string& body,
                                              std::size_t limit) {
    auto codings = ListOf(content_encoding);
    // Codings are listed in the order they were applied: undo the last first. One gzip layer
    // at most: no client sends more, and each would inflate up to the limit again.
    int layers = 0;
    for (auto it = codings.rbegin(); it != codings.rend(); ++it) {
        if (IEquals(*it, "identity")) continue;
        if (!IsGzipName(*it) || ++layers > 1) {
            auto refusal =
                Refusal(415, "UnsupportedMediaType",
                        "The request body's Content-Encoding is not one gzip layer or identity");
            refusal.headers.emplace_back("Accept-Encoding", "gzip");
            return refusal;
        }
        if (body.empty()) continue;  // nothing was sent to decode
        std::string plain;
        switch (Gunzip(body, limit, plain)) {
            case Inflated::kOk:
                body = std::move(plain);
                break;
            case Inflated::kTooLarge:
                return Refusal(
                    413, "RequestEntityTooLarge",
                    "The request body inflates to more than " + std::to_string(limit) + " bytes");
            case Inflated::kCorrupt:
                return Refusal(400, "BadRequest", "The request body is not valid gzip");
        }
    }
    return std::nullopt;
}

bool AcceptsGzip(std::string_view accept_encoding) {
    std::optional<bool> gzip, any;
    for (auto part : ListOf(accept_encoding)) {
        auto semi = part.find(';');
        auto coding = Trim(part.substr(0, semi));
        bool wanted = true;
        // Parameters: only q matters; q=0 (0.0, 0.00, ...) refuses the coding.
        while (semi != std::string_view::npos) {
            part.remove_prefix(semi + 1);
            semi = part.find(';');
            auto param = Trim(part.substr(0, semi));
            if (param.size() < 2 || std::tolower(static_cast<unsigned char>(param[0])) != 'q')
                continue;
            auto eq = Trim(param.substr(1));
            if (eq.empty() || eq.front() != '=') continue;
            std::string value(Trim(eq.substr(1)));
            char* end = nullptr;
            double q = std::strtod(value.c_str(), &end);
            if (end == value.c_str() || *end != '\0' || !(q >= 0.0 && q <= 1.0)) {
                wanted = false;  // a q we cannot read is not taken as consent
            } else {
                wanted = q > 0.0;
            }
        }
        if (IsGzipName(coding)) {
            gzip = wanted;
        } else if (coding == "*") {
            any = wanted;
        }
    }
    if (gzip) return *gzip;
    return any.value_or(false);
}

bool WorthCompressing(std::string_view content_type, std::size_t size) {
    if (size < kCompressFrom) return false;
    return content_type.rfind("application/json", 0) == 0 || content_type.rfind("text/", 0) == 0;
}

}  // namespace dorvik::server::http
