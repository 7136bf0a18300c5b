#pragma once
// Small helpers of the core: randomness from the kernel, SHA-256 (OpenSSL's libcrypto), dates,
// player ids and Base64. The wire format's text rules are in wire/text.h.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dorvik::server {

// Random bytes from the kernel's CSPRNG (getrandom); throws std::runtime_error if it fails.
std::string RandomBytes(size_t n);
std::string Hex(const std::string& bytes, bool upper = false);
std::string Sha256(const std::string& data);  // 32 raw bytes

// A new player id: 16 upper-case hex digits, never all zero.
std::string NewPlayerId();
// The 64-bit value of a well-formed player id; nullopt for anything else.
std::optional<uint64_t> ParsePlayerId(const std::string& id);
std::string FormatPlayerId(uint64_t id);

// Milliseconds since the epoch as ISO 8601 UTC with milliseconds and Z; and back (nullopt when
// the text is not such a date).
std::string IsoTime(int64_t ms);
std::optional<int64_t> ParseIsoTime(const std::string& text);

std::string Base64Encode(const std::string& bytes);
std::optional<std::string> Base64Decode(const std::string& text);

}  // namespace dorvik::server
