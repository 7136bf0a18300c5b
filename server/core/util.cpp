/*
 * Makes and converts the small values the server passes around: random bytes, digests, player ids,
 * times and Base64. Failures of the kernel or of OpenSSL throw, while text that does not parse
 * gives nullopt, so callers can tell bad input from a broken host. Player ids are built from the
 * random and hex helpers, and their parser and formatter agree on one spelling: 16 upper-case hex
 * digits.
 */
#include "server/core/util.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace dorvik::server {

std::string RandomBytes(size_t n) {
    std::string out(n, '\0');
    size_t got = 0;
    while (got < n) {
        // The kernel may return fewer bytes than asked for or be interrupted by a signal, so the
        // loop continues from what it already has.
        ssize_t r = getrandom(out.data() + got, n - got, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("no random bytes from the kernel");
        }
        got += static_cast<size_t>(r);
    }
    return out;
}

std::string Hex(const std::string& bytes, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Unsigned, since a negative char would make the shift below index outside the digits.
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::string Sha256(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // Fetched once: the implicit fetch of EVP_sha256() looks the algorithm up at every call,
    // and every request hashes its ticket.
    static EVP_MD* const fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    const EVP_MD* sha256 = fetched != nullptr ? fetched : EVP_sha256();
    if (EVP_Digest(data.data(), data.size(), digest, &len, sha256, nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    // The raw 32 bytes, not hex text.
    return std::string(reinterpret_cast<char*>(digest), len);
}

std::string NewPlayerId() {
    for (;;) {
        std::string id = Hex(RandomBytes(8), true);
        // Zero is drawn again because ParsePlayerId refuses it.
        if (id != "0000000000000000") return id;
    }
}

// Lower-case digits are refused, so each id has a single text; 16 digits of 4 bits fill the 64
// exactly and cannot overflow.
std::optional<uint64_t> ParsePlayerId(const std::string& id) {
    if (id.size() != 16) return std::nullopt;
    uint64_t v = 0;
    for (char c : id) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        v = v << 4 | static_cast<uint64_t>(d);
    }
    if (v == 0) return std::nullopt;
    return v;
}

// Both written by hand: they go out many times in every answer, and printf's format parsing
// cost more than the rest of the work.
std::string FormatPlayerId(uint64_t id) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, id >>= 4) out[static_cast<size_t>(i)] = kDigits[id & 0xF];
    return out;
}

namespace {
// Fills from the right and pads with zeros: 7 in width 2 gives "07". Digits beyond the width are
// dropped, and the value must not be negative.
void PutDigits(char* at, int value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
}
}  // namespace

std::string IsoTime(int64_t ms) {
    // Rounds down also before 1970, so the fraction stays within 0 to 999: -1 ms is second -1 and
    // fraction 999.
    int64_t secs = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    int64_t frac = ms - secs * 1000;
    constexpr int64_t kYear10000 = 253402300800;  // 10000-01-01T00:00:00Z
    if (secs >= 0 && secs < kYear10000) {
        // The civil date of a day count (days since 1970-01-01), in eras of 400 years.
        const int64_t z = secs / 86400 + 719468, rest = secs % 86400;
        const int64_t era = z / 146097, doe = z - era * 146097;
        // Years are counted from 1 March here, which puts the leap day last; the divisions take
        // out the leap days before dividing by 365. For 1970-01-01, z is 719468, era 4, doe 135080
        // and yoe 369.
        const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        // Month 0 is March. With doy 306, mp is 10, so the day is 1 and the month January, which
        // belongs to the next civil year: 369 + 1600 + 1 = 1970.
        const int64_t mp = (5 * doy + 2) / 153;
        const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
        const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
        const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
        std::string out = "0000-00-00T00:00:00.000Z";
        PutDigits(&out[0], year, 4);
        PutDigits(&out[5], month, 2);
        PutDigits(&out[8], day, 2);
        PutDigits(&out[11], static_cast<int>(rest / 3600), 2);
        PutDigits(&out[14], static_cast<int>(rest / 60 % 60), 2);
        PutDigits(&out[17], static_cast<int>(rest % 60), 2);
        PutDigits(&out[20], static_cast<int>(frac), 3);
        return out;
    }
    // Times before 1970 or from year 10000 on take the slower library path.
    std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(frac));
    return buf;
}

std::optional<int64_t> ParseIsoTime(const std::string& text) {
    int y, mo, d, h, mi, s, n = 0;
    // %n stores how many characters were read and is not counted in the result, hence 6.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &n) != 6)
        return std::nullopt;
    size_t i = static_cast<size_t>(n);
    int64_t ms = 0;
    if (i < text.size() && text[i] == '.') {
        int digits = 0;
        int64_t scale = 100;
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
            // The scale runs 100, 10, 1, then 0, so digits past the third are accepted but add
            // nothing: ".1239" is 123 ms.
            ms += (text[i] - '0') * scale;
            scale /= 10;
        }
        if (digits == 0 || digits > 7) return std::nullopt;
    }
    // The Z must be the last character.
    if (i + 1 != text.size() || text[i] != 'Z') return std::nullopt;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return std::nullopt;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // timegm reads the fields as UTC, whatever the host's time zone, and carries a second of 60
    // into the next minute.
    return static_cast<int64_t>(timegm(&tm)) * 1000 + ms;
}

namespace {
const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string Base64Encode(const std::string& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 |
                     static_cast<uint8_t>(bytes[i + 1]) << 8 | static_cast<uint8_t>(bytes[i + 2]);
        out += {kB64[v >> 18], kB64[(v >> 12) & 63], kB64[(v >> 6) & 63], kB64[v & 63]};
    }
    // One byte left over gives two characters and two pads: "M" becomes "TQ==".
    if (i + 1 == bytes.size()) {
        uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
        out += {kB64[v >> 18], kB64[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8;
        out += {kB64[v >> 18], kB64[(v >> 12) & 63], kB64[(v >> 6) & 63], '='};
    }
    return out;
}

std::optional<std::string> Base64Decode(const std::string& text) {
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    size_t pad = 0;
    for (char c : text) {
        if (c == '=') {
            ++pad;
            continue;
        }
        if (pad) return std::nullopt;
        // strchr would also find the terminating zero of the alphabet, so a zero byte is ruled out
        // first.
        const char* p = c ? std::strchr(kB64, c) : nullptr;
        if (!p) return std::nullopt;
        // Older bits shift out of the top of the unsigned value; at most the low 12 are still
        // needed.
        acc = acc << 6 | static_cast<uint32_t>(p - kB64);
        bits += 6;
        // In "TQ==" the Q brings the count to 12: one byte goes out and the 4 filler bits stay
        // behind.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    if (pad > 2) return std::nullopt;
    return out;
}

}  // namespace dorvik::server
