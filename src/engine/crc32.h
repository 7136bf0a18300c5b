#pragma once
// CRC-32 (the polynomial of zlib, PNG and gzip), for files that check their own bytes.
#include <cstdint>
#include <span>

namespace engine {

// Continues `crc` over `bytes`; 0 starts a new check.
uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);

}  // namespace engine
