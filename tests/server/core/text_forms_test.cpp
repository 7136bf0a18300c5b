// The hand-written forms that go into every answer (times, player ids, strings) against the C
// library's own: the same text for every value, edges of days, leap years and the four-digit year
// included.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "server/core/util.h"
#include "wire/envelope.h"

namespace {

// Reference form the tests compare with: gmtime_r splits the whole seconds into UTC fields and
// snprintf pads them. A year above 9999 simply prints with five digits, since %04d sets a minimum
// width.
std::string LibcIsoTime(int64_t ms) {
    // Integer division truncates toward zero, so a negative time is lowered by 999 first to round
    // down. For -1 this gives -1000 / 1000 = -1 second, and the remainder below is -1 + 1000 = 999
    // ms; plain division would give second 0 and -1 ms.
    int64_t secs = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms - secs * 1000));
    return buf;
}

TEST(TextForms, IsoTimeIsTheCalendarsOwn) {
    struct Case {
        int64_t ms;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {951782400000, "2000-02-29T00:00:00.000Z"},
        {946684799999, "1999-12-31T23:59:59.999Z"},
        {4107542400000, "2100-03-01T00:00:00.000Z"},
        {1798761600123, "2027-01-01T00:00:00.123Z"},
        {253402300799999, "9999-12-31T23:59:59.999Z"},
    };
    for (const Case& c : cases) EXPECT_EQ(dorvik::server::IsoTime(c.ms), c.text) << c.ms;
    // Beyond the four-digit years and before 1970: as the C library writes them.
    for (int64_t ms : {int64_t{253402300800000}, int64_t{-1}, int64_t{-86400001}})
        EXPECT_EQ(dorvik::server::IsoTime(ms), LibcIsoTime(ms)) << ms;
    // The fixed seed makes a failing value come back on the next run. The modulo keeps times from
    // 0 up to the last millisecond of year 9999.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 200000; ++i) {
        const int64_t ms = static_cast<int64_t>(rng() % uint64_t{253402300800000});
        ASSERT_EQ(dorvik::server::IsoTime(ms), LibcIsoTime(ms)) << ms;
    }
}

TEST(TextForms, PlayerIdsAreSixteenUpperCaseHexDigits) {
    std::mt19937_64 rng(11);
    for (uint64_t id : {uint64_t{0}, uint64_t{1}, uint64_t{0xABCDEF}, ~uint64_t{0}}) {
        char buf[17];
        std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(id));
        EXPECT_EQ(dorvik::server::FormatPlayerId(id), buf);
    }
    for (int i = 0; i < 10000; ++i) {
        // Id 0 can be formatted but is not a valid player id, so parsing its text must give
        // nullopt; other ids must come back unchanged.
        const uint64_t id = rng();
        EXPECT_EQ(dorvik::server::ParsePlayerId(dorvik::server::FormatPlayerId(id)),
                  id ? std::optional<uint64_t>(id) : std::nullopt);
    }
}

TEST(TextForms, TicketHashesAreSha256) {
    EXPECT_EQ(dorvik::server::Hex(dorvik::server::Sha256("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(dorvik::server::Hex(dorvik::server::Sha256("")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// Every string as the serialiser writes it: each escape, other control characters, and text
// with multi-byte or invalid UTF-8.
TEST(TextForms, StringsAreWrittenAsTheSerialiserWritesThem) {
    // The leading bracket shows that AppendJsonString adds to the text already in out instead of
    // replacing it.
    auto same = [](const std::string& s) {
        std::string out = "[";
        dorvik::wire::AppendJsonString(out, s);
        return out == "[" + dorvik::wire::JsonText(nlohmann::json(s));
    };
    // From 128 up, the byte stands alone between two ASCII letters, which is invalid UTF-8.
    for (int c = 0; c < 256; ++c)
        EXPECT_TRUE(same(std::string("a") + static_cast<char>(c) + "b")) << c;
    for (const std::string& s :
         std::vector<std::string>{"", "plain", "\"q\"\\/", "\x7f", "caf\xc3\xa9 \n", "\xff\xfe bad",
                                  "\xe2\x82", std::string(3000, 'r')})
        EXPECT_TRUE(same(s)) << s;
    std::mt19937 rng(3);
    for (int i = 0; i < 5000; ++i) {
        std::string s(rng() % 40, ' ');
        // Odd rounds stay within ASCII, so they stress escapes in valid text; even rounds draw
        // from all byte values and mostly give broken UTF-8.
        for (char& c : s) c = static_cast<char>(rng() % (i % 2 ? 128 : 256));
        ASSERT_TRUE(same(s)) << i;
    }
}

}  // namespace
