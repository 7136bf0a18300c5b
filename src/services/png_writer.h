#pragma once
// A PNG encoder small enough to keep beside the share code: 8-bit RGBA, no filtering,
// deflate "stored" blocks. Files are larger than a compressing encoder's, which is fine for
// the few pictures a player shares, and it needs no library.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace services {

std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& rgba, int width, int height);
bool WritePng(const std::filesystem::path& file, const std::vector<uint8_t>& rgba, int width,
              int height);

}  // namespace services
