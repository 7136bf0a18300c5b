/*
 * Builds a PNG in memory from RGBA pixels and can write it to a file. Pixels become scanlines, the
 * scanlines a zlib stream, and the stream the body of one IDAT chunk between the header and end
 * chunks.
 */
#include "services/png_writer.h"

#include <fstream>
#include <span>

#include "engine/crc32.h"

namespace services {
namespace {

// Most significant byte first, as PNG and the Adler-32 trailer need: 258 becomes 00 00 01 02.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    Put32(out, static_cast<uint32_t>(data.size()));
    // The checksum covers the type and the data but not the length, so its start is marked after
    // the length is written.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Put32(out, engine::Crc32(std::span(out).subspan(start)));
}

}  // namespace

std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& rgba, int width, int height) {
    // The buffer must hold exactly four bytes per pixel; a 2 by 3 picture needs 24. Anything else
    // gives an empty result, which WritePng treats as failure.
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        return {};
    // Raw scanlines: a filter byte (0, none) before each row.
    std::vector<uint8_t> raw;
    const size_t row = static_cast<size_t>(width) * 4;
    raw.reserve((row + 1) * height);
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rgba.begin() + y * row, rgba.begin() + (y + 1) * row);
    }
    // zlib stream of stored blocks (at most 65535 bytes each) with its Adler-32.
    std::vector<uint8_t> z{0x78, 0x01};
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        // Reducing at each step keeps both sums below 65536, so they fit the two halves of one
        // 32-bit value.
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    size_t pos = 0;
    do {
        const size_t len = std::min<size_t>(65535, raw.size() - pos);
        // Only the final block carries the end flag. A 100 by 200 picture has 401 * 200 = 80200
        // raw bytes, split into 65535 and 14665.
        const bool last = pos + len == raw.size();
        z.push_back(last ? 1 : 0);
        // The length goes low byte first, then its complement: 5 bytes give 05 00 FA FF.
        z.push_back(static_cast<uint8_t>(len & 0xFF));
        z.push_back(static_cast<uint8_t>(len >> 8));
        z.push_back(static_cast<uint8_t>(~len & 0xFF));
        z.push_back(static_cast<uint8_t>((~len >> 8) & 0xFF));
        z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + len);
        pos += len;
    } while (pos < raw.size());
    Put32(z, (b << 16) | a);

    std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    Put32(header, static_cast<uint32_t>(width));
    Put32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", {});
    return png;
}

bool WritePng(const std::filesystem::path& file, const std::vector<uint8_t>& rgba, int width,
              int height) {
    std::vector<uint8_t> png = EncodePng(rgba, width, height);
    if (png.empty()) return false;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // Flushed so that the returned state includes errors from the last buffered bytes.
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace services
