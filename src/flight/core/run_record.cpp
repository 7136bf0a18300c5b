/*
 * Turns a run record into compact bytes and back, and those bytes into base64 text and back.
 * EncodeRun writes the fields through Writer and ends with a checksum over everything before it.
 * DecodeRun checks size, magic, format and checksum in that order, then reads the fields through
 * Reader in the order they were written, testing ranges as it goes. The two must change together,
 * since nothing in the bytes names a field. Decoding failures come back as a Refusal with a
 * reason, not as an exception.
 */
#include "flight/core/run_record.h"

#include <fmt/format.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

#include "engine/crc32.h"

namespace flight {
namespace {

// Four characters without a closing zero, so sizeof gives exactly the number of bytes to write and
// compare.
constexpr char kMagic[4] = {'D', 'R', 'U', 'N'};
constexpr size_t kMaxVersionText = 32;

class Writer {
public:
    void Bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    }
    // Writes seven bits per byte, lowest first, with the top bit set while more follow: 300
    // becomes AC 02 in hex. The cast to a byte drops the higher bits, and 0 still takes one byte.
    void Varint(uint64_t v) {
        while (v >= 0x80) {
            out.push_back(static_cast<uint8_t>(v | 0x80));
            v >>= 7;
        }
        out.push_back(static_cast<uint8_t>(v));
    }
    // Shifting fixes the order as low byte first on any machine; DecodeRun puts the stored
    // checksum together the same way.
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void F32(float f) { U32(std::bit_cast<uint32_t>(f)); }
    std::vector<uint8_t> out;
};

// A cursor over borrowed bytes, which must outlive it. Reads give nothing when the bytes run out,
// so callers must test the result before using it.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> b) : bytes(b) {}
    std::optional<uint64_t> Varint() {
        uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (pos >= bytes.size()) return std::nullopt;
            const uint8_t b = bytes[pos++];
            // Nine bytes have filled 63 bits by now, so the tenth may add just one bit and cannot
            // ask for another byte.
            if (shift == 63 && b > 1) return std::nullopt;  // would not fit 64 bits
            v |= static_cast<uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) return v;
        }
        return std::nullopt;
    }
    std::optional<uint32_t> U32() {
        // The subtraction is unsigned, so it relies on pos not lying past the end.
        if (bytes.size() - pos < 4) return std::nullopt;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes[pos++]) << (8 * i);
        return v;
    }
    std::optional<float> F32() {
        auto v = U32();
        if (!v) return std::nullopt;
        return std::bit_cast<float>(*v);
    }
    std::optional<uint8_t> U8() {
        if (pos >= bytes.size()) return std::nullopt;
        return bytes[pos++];
    }
    std::span<const uint8_t> bytes;
    size_t pos = 0;
};

// Builds a fresh result, so a refusal never carries a half-read record.
DecodedRun Refuse(Refusal r, std::string reason) {
    DecodedRun d;
    d.refusal = r;
    d.reason = std::move(reason);
    return d;
}

}  // namespace

// The service's verdict uses these names as its reason, so renaming one changes what the service
// answers. A value outside the enum falls through to "Unknown".
std::string_view RefusalName(Refusal r) {
    switch (r) {
        case Refusal::None:
            return "None";
        case Refusal::TooLarge:
            return "TooLarge";
        case Refusal::Damaged:
            return "Damaged";
        case Refusal::FutureVersion:
            return "FutureVersion";
        case Refusal::UnknownGameVersion:
            return "UnknownGameVersion";
        case Refusal::UnsupportedStep:
            return "UnsupportedStep";
        case Refusal::ImpossibleInput:
            return "ImpossibleInput";
        case Refusal::TooLong:
            return "TooLong";
        case Refusal::Differs:
            return "Differs";
    }
    return "Unknown";
}

// Three bytes become four digits; a short last group is filled with zero bits and padded. The
// single byte 4D in hex gives "TQ==".
std::string RunToBase64(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t n = static_cast<uint32_t>(bytes[i]) << 16 |
                           (i + 1 < bytes.size() ? static_cast<uint32_t>(bytes[i + 1]) << 8 : 0) |
                           (i + 2 < bytes.size() ? static_cast<uint32_t>(bytes[i + 2]) : 0);
        out += kDigits[n >> 18 & 63];
        out += kDigits[n >> 12 & 63];
        out += i + 1 < bytes.size() ? kDigits[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

// Takes padded text without spaces or line breaks. Empty text gives an empty vector, not a
// failure.
std::optional<std::vector<uint8_t>> RunFromBase64(std::string_view text) {
    // The size is estimated as if there were no padding, which can be up to 2 bytes too many,
    // hence the allowance. DecodeRun tests the exact size later.
    if (text.size() % 4 != 0 || text.size() / 4 * 3 > flight::kMaxRecordBytes + 2)
        return std::nullopt;
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Padding may stand only in the last two places of the last group.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++pad;
                continue;
            }
            // Once a '=' has been seen, nothing but another '=' may follow, so "TQ=A" is refused.
            if (pad > 0 || (v[k] = value(c)) < 0) return std::nullopt;
        }
        const uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<uint8_t>(n >> 16));
        // One '=' means two bytes in this group, and two mean one byte.
        if (pad < 2) out.push_back(static_cast<uint8_t>(n >> 8));
        if (pad < 1) out.push_back(static_cast<uint8_t>(n));
    }
    return out;
}

// Does not check the record: a negative number turns into a huge unsigned one, which DecodeRun
// then refuses as out of range.
std::vector<uint8_t> EncodeRun(const RunRecord& r) {
    Writer w;
    w.Bytes(kMagic, sizeof kMagic);
    w.Varint(r.format);
    w.Varint(r.game_version.size());
    w.Bytes(r.game_version.data(), r.game_version.size());
    w.Varint(r.run_seed);
    w.Varint(static_cast<uint64_t>(r.character));
    w.F32(r.fixed_step);
    w.F32(r.view_width);
    w.out.push_back(r.cage_possible ? 1 : 0);
    w.Varint(r.cage_candidates.size());
    for (int k : r.cage_candidates) w.Varint(static_cast<uint64_t>(k));
    w.Varint(static_cast<uint64_t>(r.course_delay));
    w.Varint(r.events.size());
    int64_t last = 0;
    for (const JumpEvent& e : r.events) {
        // Stores the distance from the previous event with the release flag in the lowest bit, so
        // events must be in step order. A press at step 10 and its release at step 14 become 20
        // and 9.
        w.Varint((static_cast<uint64_t>(e.step - last) << 1) | (e.release ? 1 : 0));
        last = e.step;
    }
    w.Varint(static_cast<uint64_t>(r.claim.score));
    w.Varint(static_cast<uint64_t>(r.claim.coins));
    w.Varint(static_cast<uint64_t>(r.claim.rescues));
    w.Varint(static_cast<uint64_t>(r.claim.end_step));
    w.U32(r.claim.end_check);
    // Must stay the last write, as the checksum covers all the bytes before it.
    w.U32(engine::Crc32(w.out));
    // w.out is a member, not a local variable, so without std::move it would be copied.
    return std::move(w.out);
}

DecodedRun DecodeRun(std::span<const uint8_t> bytes) {
    if (bytes.size() > kMaxRecordBytes)
        return Refuse(Refusal::TooLarge, fmt::format("the record is {} bytes; at most {} are read",
                                                     bytes.size(), kMaxRecordBytes));
    // The minimum length keeps the comparison inside the bytes and leaves room for the four
    // checksum bytes subtracted below.
    if (bytes.size() < sizeof kMagic + 4 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return Refuse(Refusal::Damaged, "not a run record (it does not start with DRUN)");
    Reader in(bytes);
    in.pos = sizeof kMagic;
    const auto format = in.Varint();
    if (!format) return Refuse(Refusal::Damaged, "the format number is cut off");
    // Tested before the checksum, so a record of a newer format is reported as such even if its
    // checksum would not match.
    if (*format > RunRecord::kFormat)
        return Refuse(Refusal::FutureVersion,
                      fmt::format("format {} is newer than this build reads (up to {})", *format,
                                  RunRecord::kFormat));
    if (*format == 0) return Refuse(Refusal::Damaged, "format 0 does not exist");
    // The checksum covers everything before it; a damaged record says so before any field does.
    const size_t body = bytes.size() - 4;
    const uint32_t stored =
        static_cast<uint32_t>(bytes[body]) | static_cast<uint32_t>(bytes[body + 1]) << 8 |
        static_cast<uint32_t>(bytes[body + 2]) << 16 | static_cast<uint32_t>(bytes[body + 3]) << 24;
    if (engine::Crc32(bytes.first(body)) != stored)
        return Refuse(Refusal::Damaged,
                      "the checksum does not match: the record was changed or cut");
    // Cuts the checksum off the reader's view, so no field can be read out of it.
    in.bytes = bytes.first(body);

    DecodedRun d;
    RunRecord& r = d.record;
    r.format = static_cast<uint32_t>(*format);
    auto field = [](std::string_view name) {
        return Refuse(Refusal::Damaged,
                      fmt::format("the field '{}' is missing or out of range", name));
    };
    const auto vlen = in.Varint();
    // The remaining length is tested before the text is taken, because assign itself does not
    // check the span's end.
    if (!vlen || *vlen > kMaxVersionText || in.bytes.size() - in.pos < *vlen)
        return field("game version");
    r.game_version.assign(reinterpret_cast<const char*>(in.bytes.data() + in.pos), *vlen);
    in.pos += *vlen;
    const auto seed = in.Varint();
    if (!seed) return field("run seed");
    r.run_seed = *seed;
    const auto character = in.Varint();
    if (!character || *character >= kCharacterKinds) return field("character");
    r.character = static_cast<int>(*character);
    const auto step = in.F32();
    if (!step || !std::isfinite(*step)) return field("fixed step");
    r.fixed_step = *step;
    const auto width = in.F32();
    // The finite test is needed for NaN, which would pass both range comparisons.
    if (!width || !std::isfinite(*width) || *width < 200 || *width > 20000)
        return field("view width");
    r.view_width = *width;
    const auto possible = in.U8();
    if (!possible || *possible > 1) return field("cage possible");
    r.cage_possible = *possible == 1;
    const auto ncand = in.Varint();
    if (!ncand || *ncand > kCharacterKinds) return field("cage candidates");
    // One bit per character already listed: a second 3 finds bit 3 set and is refused. The shift
    // needs kCharacterKinds to be at most 32. The candidates keep the record's order.
    uint32_t seen = 0;
    for (uint64_t i = 0; i < *ncand; ++i) {
        const auto k = in.Varint();
        if (!k || *k >= kCharacterKinds || (seen >> *k & 1)) return field("cage candidates");
        seen |= 1u << *k;
        r.cage_candidates.push_back(static_cast<int>(*k));
    }
    const auto delay = in.Varint();
    if (!delay || *delay > static_cast<uint64_t>(kMaxCourseDelay)) return field("course delay");
    r.course_delay = static_cast<int64_t>(*delay);
    const auto nevents = in.Varint();
    // Each event takes at least a byte, so the count cannot outgrow the record.
    if (!nevents || *nevents > in.bytes.size() - in.pos) return field("events");
    r.events.reserve(static_cast<size_t>(*nevents));
    int64_t at = 0;
    constexpr int64_t kStepLimit = int64_t{1} << 40;  // far beyond any run; keeps sums exact
    for (uint64_t i = 0; i < *nevents; ++i) {
        const auto v = in.Varint();
        // at never passes kStepLimit, so the difference cannot go negative and the sum below
        // cannot overflow. The values 20 and 9 read back as a press at step 10 and a release at
        // step 14. As distances are unsigned, decoded steps never go backwards.
        if (!v || (*v >> 1) > static_cast<uint64_t>(kStepLimit - at)) return field("events");
        at += static_cast<int64_t>(*v >> 1);
        r.events.push_back({at, (*v & 1) != 0});
    }
    // Reads one count of the claim; the limit keeps the cast from turning a large number negative.
    auto claim = [&](int32_t& out) {
        const auto v = in.Varint();
        if (!v || *v > INT32_MAX) return false;
        out = static_cast<int32_t>(*v);
        return true;
    };
    // The || operators run the reads from left to right, which must match the order in EncodeRun,
    // and stop at the first failure.
    if (!claim(r.claim.score) || !claim(r.claim.coins) || !claim(r.claim.rescues))
        return field("claimed result");
    const auto end = in.Varint();
    if (!end || *end > static_cast<uint64_t>(kStepLimit)) return field("end step");
    r.claim.end_step = static_cast<int64_t>(*end);
    const auto check = in.U32();
    if (!check) return field("end check");
    r.claim.end_check = *check;
    // A valid checksum does not prove that the fields fill the record, so leftover bytes are
    // refused here.
    if (in.pos != in.bytes.size())
        return Refuse(Refusal::Damaged, fmt::format("{} bytes follow the record's last field",
                                                    in.bytes.size() - in.pos));
    return d;
}

}  // namespace flight
