#pragma once
// The limits of the wire format, shared by the service, the front, the admin and the client.
#include <cstddef>
#include <cstdint>

namespace dorvik::wire {

// A request body, measured before it is read (and, compressed, after it is inflated).
inline constexpr std::size_t kMaxBodyBytes = 1024 * 1024;
// Request headers, with a chunked body's trailers counted in.
inline constexpr std::size_t kMaxHeaderBytes = 16 * 1024;
// Nesting of objects and arrays in a JSON text (the parser and the writer recurse per level).
inline constexpr int kMaxJsonDepth = 64;

// User data.
inline constexpr std::size_t kMaxKeysPerCall = 10;
inline constexpr std::size_t kMaxKeyLength = 128;  // characters
inline constexpr std::size_t kMaxValueBytes = 300000;
// A title-data value.
inline constexpr std::size_t kMaxTitleDataBytes = 1024 * 1024;

// Display names, in characters.
inline constexpr std::size_t kMinDisplayName = 3;
inline constexpr std::size_t kMaxDisplayName = 25;

// Rows of a leaderboard page (and the news a call sends).
inline constexpr int kMaxPage = 100;
// Statistics in one UpdatePlayerStatistics.
inline constexpr std::size_t kMaxStatisticsPerCall = 25;

// A login identity (custom id, device id), in bytes.
inline constexpr std::size_t kMaxIdentity = 256;
// A content key, in bytes.
inline constexpr std::size_t kMaxContentKey = 256;

// Session tickets live a day.
inline constexpr int64_t kTicketLifetimeMs = 24LL * 3600 * 1000;

}  // namespace dorvik::wire
