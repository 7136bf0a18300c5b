// The transport's pieces on their own: request bodies in gzip, Accept-Encoding, the CORS
// policy and the TLS files. Over a socket they are tested in front_test.cpp.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "server/http/compression.h"
#include "server/http/cors.h"
#include "server/http/tls.h"

namespace dorvik::server::http {
namespace {

// Checks the transport's pieces by direct calls. Packed inputs come from the project's own Gzip,
// so the gzip tests are round trips through encoder and decoder, with damaged or oversized
// variants derived from a good body. Most tests run a table of inputs and name the failing row by
// trace or message. The TLS test works on real files in a folder that its fixture creates and
// removes, and it swaps those files under one live object to watch a reload.
std::string Repeat(const std::string& s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

TEST(TransportGzip, RequestBodiesAreDecodedWithinTheLimitOrRefused) {
    const std::size_t limit = 1024 * 1024;
    const std::string json = R"({"Data":{"save":")" + Repeat("abc", 2000) + R"("}})";
    const std::string packed = Gzip(json);
    // A gzip member ends in an 8-byte trailer of checksum and length. Cutting 5 bytes leaves 3 of
    // it, so the compressed data is whole but the member never finishes.
    std::string truncated = packed.substr(0, packed.size() - 5);
    std::string flipped = packed;
    // XOR with a nonzero value is sure to change the byte. The damage lies inside the compressed
    // data, so either inflating fails or the checksum in the trailer does not match.
    flipped[flipped.size() / 2] ^= 0x55;
    // A few kilobytes that inflate to more than the limit.
    const std::string bomb = Gzip(std::string(limit + 1, '0'));
    // The limit is inclusive: 1,048,576 decoded bytes pass, and the bomb's 1,048,577 get 413.
    const std::string at_limit = Gzip(std::string(limit, '0'));
    struct Case {
        const char* what;
        std::string encoding;
        std::string body;
        int status;  // 0: decoded
        std::string decoded;
    };
    // The statuses keep three causes apart: 413 for too much output, 400 for broken gzip data, 415
    // for a coding that is not handled. The 415 rows carry intact gzip bodies, so the header alone
    // must cause the refusal. Joined members are valid gzip and decode to one text, here {"a": and
    // 1} to {"a":1}, whereas other bytes after a member are an error.
    const std::vector<Case> cases = {
        {"no encoding", "", json, 0, json},
        {"identity", "identity", json, 0, json},
        {"gzip", "gzip", packed, 0, json},
        {"any case", "GZip", packed, 0, json},
        {"x-gzip", "x-gzip", packed, 0, json},
        {"listed with identity", "gzip, identity", packed, 0, json},
        {"two members joined", "gzip", Gzip("{\"a\":") + Gzip("1}"), 0, "{\"a\":1}"},
        {"empty body", "gzip", "", 0, ""},
        {"exactly the limit", "gzip", at_limit, 0, std::string(limit, '0')},
        {"bomb", "gzip", bomb, 413, ""},
        {"not gzip at all", "gzip", json, 400, ""},
        {"truncated", "gzip", truncated, 400, ""},
        {"corrupted", "gzip", flipped, 400, ""},
        {"trailing garbage", "gzip", packed + "xyz", 400, ""},
        {"deflate", "deflate", packed, 415, ""},
        {"br", "br", packed, 415, ""},
        {"gzip under an unknown coding", "gzip, br", packed, 415, ""},
        {"gzip twice", "gzip, gzip", Gzip(packed), 415, ""},
    };
    // Guards the bomb row itself: the packed body must stay small, so that its 413 can only come
    // from the inflated size.
    ASSERT_LT(bomb.size(), 16u * 1024);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // DecodeRequestBody replaces the body in place, so each row works on a copy.
        std::string body = c.body;
        auto refused = DecodeRequestBody(c.encoding, body, limit);
        if (c.status == 0) {
            EXPECT_FALSE(refused.has_value());
            EXPECT_EQ(body, c.decoded);
            continue;
        }
        // Fatal, because the lines below dereference the optional.
        ASSERT_TRUE(refused.has_value());
        EXPECT_EQ(refused->status, c.status);
        // A refusal is a JSON envelope like other API errors. Its code repeats the HTTP status,
        // while errorCode is the same for all the refusals in the table.
        auto envelope = nlohmann::json::parse(refused->body);
        EXPECT_EQ(envelope["code"], c.status);
        EXPECT_EQ(envelope["errorCode"], 1071);
        EXPECT_TRUE(envelope["errorMessage"].is_string());
        EXPECT_NE(envelope["status"], "Error");
    }
}

TEST(TransportGzip, AcceptEncodingDecidesAndSmallOrPackedAnswersStayAsTheyAre) {
    // An entry that names gzip outranks the wildcard in either order: "gzip;q=0, *" is a no and
    // "*;q=0, gzip" a yes. A zero weight refuses however it is written, and a weight that cannot
    // be parsed counts as a refusal too.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", false},
        {"gzip", true},
        {"GZIP", true},
        {"deflate, gzip;q=1.0, br", true},
        {"gzip;q=0.5", true},
        {"gzip;q=0", false},
        {"gzip; q=0.000", false},
        {"gzip;Q=0", false},
        {"*", true},
        {"*;q=0", false},
        {"gzip;q=0, *", false},
        {"*;q=0, gzip", true},
        {"identity", false},
        {"br, deflate", false},
        {"gzip;q=nonsense", false},
        {"x-gzip", true},
    };
    for (const auto& [header, expected] : cases) {
        EXPECT_EQ(AcceptsGzip(header), expected) << "Accept-Encoding: " << header;
    }
    // kCompressFrom is the smallest size worth compressing, so one byte less is refused.
    // Parameters after the media type do not matter, and a picture is left alone at any of these
    // sizes because of its type.
    EXPECT_TRUE(WorthCompressing("application/json", kCompressFrom));
    EXPECT_TRUE(WorthCompressing("text/plain; charset=utf-8", 5000));
    EXPECT_FALSE(WorthCompressing("application/json", kCompressFrom - 1));
    EXPECT_FALSE(WorthCompressing("image/png", 100000));

    // 51 bytes repeated 100 times make 5,100, so the packed form has to stay under 1,275.
    std::string big = Repeat(R"({"PlayFabId":"0123456789ABCDEF","StatValue":12345},)", 100);
    std::string packed = Gzip(big);
    EXPECT_LT(packed.size(), big.size() / 4);
    std::string back;
    // The output limit is exactly the original size, which Gunzip must still accept.
    ASSERT_EQ(Gunzip(packed, big.size(), back), Inflated::kOk);
    EXPECT_EQ(back, big);
}

TEST(TransportCors, AllowsTheNamedOriginsOnly) {
    // The second origin is configured with a trailing slash, but browsers send origins without
    // one, so the policy has to match both forms.
    CorsPolicy named({"https://game.example.org", "http://127.0.0.1:5173/"});
    EXPECT_EQ(named.AllowOriginFor("https://game.example.org"), "https://game.example.org");
    // Matching ignores case, yet the answer echoes the origin as it was sent, not as it was
    // configured.
    EXPECT_EQ(named.AllowOriginFor("HTTPS://Game.Example.org"), "HTTPS://Game.Example.org");
    EXPECT_EQ(named.AllowOriginFor("http://127.0.0.1:5173"), "http://127.0.0.1:5173");
    // Each row is a near miss: a sibling host, the allowed name as a mere prefix, the wrong
    // scheme, the opaque origin "null", and no origin at all.
    for (const char* refused : {"https://evil.example.org", "https://game.example.org.evil.net",
                                "http://game.example.org", "null", ""}) {
        EXPECT_EQ(named.AllowOriginFor(refused), "") << refused;
    }
    // The answer differs from origin to origin, so a shared cache must not reuse it for another
    // one.
    EXPECT_TRUE(named.VariesByOrigin());

    auto ok = named.Preflight("OPTIONS", "https://game.example.org", "POST");
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->status, 204);
    EXPECT_TRUE(ok->body.empty());
    // Indexing the map with a missing header yields an empty string, so the searches below fail as
    // ordinary expectations instead of throwing.
    std::map<std::string, std::string> headers(ok->headers.begin(), ok->headers.end());
    EXPECT_NE(headers["Access-Control-Allow-Methods"].find("POST"), std::string::npos);
    for (const char* sent : {"Content-Type", "X-Authorization", "X-EntityToken", "X-PlayFabSDK"}) {
        EXPECT_NE(headers["Access-Control-Allow-Headers"].find(sent), std::string::npos) << sent;
    }
    // A refused preflight is still answered here rather than passed on, and it carries no headers
    // that could grant anything.
    auto refused = named.Preflight("OPTIONS", "https://evil.example.org", "POST");
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->status, 403);
    EXPECT_TRUE(refused->headers.empty());
    // Not preflights: left to the routing.
    EXPECT_FALSE(named.Preflight("OPTIONS", "", "POST"));
    // An OPTIONS request counts as a preflight only with both an origin and a requested method.
    EXPECT_FALSE(named.Preflight("OPTIONS", "https://game.example.org", ""));
    EXPECT_FALSE(named.Preflight("POST", "https://game.example.org", "POST"));

    // With the wildcard each origin sent gets the same "*", so there is nothing to vary by. A
    // request without an origin still gets no header value.
    CorsPolicy any({"*"});
    EXPECT_EQ(any.AllowOriginFor("https://anyone.example"), "*");
    EXPECT_EQ(any.AllowOriginFor(""), "");
    EXPECT_FALSE(any.VariesByOrigin());

    // A malformed origin stops construction instead of becoming an entry that never matches. A
    // path is refused, although the bare trailing slash above is accepted.
    for (const char* bad : {"game.example.org", "https://game.example.org/path", "https://",
                            "https://a b", "https://user@host", ""}) {
        EXPECT_THROW(CorsPolicy({bad}), std::invalid_argument) << bad;
    }
}

// Keys and certificates made by the openssl command into a folder of the test's own.
class TlsFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("openssl version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl";
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        dir = std::filesystem::temp_directory_path() / ("dorvik-tls-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Returns the path without its extension; callers add .pem or .key, which lets them pair files
    // freely. The key is written unencrypted, so loading it needs no passphrase.
    std::string Make(const std::string& name) {
        std::string key = (dir / (name + ".key")).string();
        std::string cert = (dir / (name + ".pem")).string();
        std::string cmd =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
            "-days 1 -subj /CN=" +
            name + " -keyout " + key + " -out " + cert + " > /dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return (dir / name).string();
    }
    std::filesystem::path dir;
};

TEST_F(TlsFilesTest, BadFilesAreNamedAndAReloadKeepsTheOldPair) {
    std::string a = Make("a");
    std::string b = Make("b");
    std::ofstream(dir / "junk.pem") << "not a certificate\n";
    struct Case {
        std::string cert, key, says;
    };
    // Each row breaks one side of the pair, and the message must point to that side. In the a.pem
    // with b.key row both files are valid alone; they just do not belong together, and the key is
    // the one named. The last row passes a folder where a certificate file is expected.
    const std::vector<Case> cases = {
        {(dir / "missing.pem").string(), a + ".key", "cannot read the TLS certificate"},
        {a + ".pem", (dir / "missing.key").string(), "cannot read the TLS key"},
        {(dir / "junk.pem").string(), a + ".key", "junk.pem"},
        {a + ".pem", (dir / "junk.pem").string(), "junk.pem"},
        {a + ".pem", b + ".key", "b.key"},
        {dir.string(), a + ".key", "certificate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cert + " / " + c.key);
        try {
            TlsFiles files(c.cert, c.key);
            // Reached only if the constructor did not throw.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }

    // Copies under separate names let the test overwrite the live files and keep a and b intact.
    std::filesystem::copy_file(a + ".pem", dir / "live.pem");
    std::filesystem::copy_file(a + ".key", dir / "live.key");
    TlsFiles live((dir / "live.pem").string(), (dir / "live.key").string());
    // Marks the pair in use: Current must equal it after a refused reload and differ after a
    // successful one.
    auto first = live.Current();
    std::string error;
    // A half-done renewal (the new certificate, the old key) is refused; the old pair stays.
    std::filesystem::copy_file(b + ".pem", dir / "live.pem",
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_FALSE(live.Reload(error));
    EXPECT_NE(error.find("live.key"), std::string::npos) << error;
    EXPECT_EQ(live.Current(), first);
    std::filesystem::copy_file(b + ".key", dir / "live.key",
                               std::filesystem::copy_options::overwrite_existing);
    // The same object reads the same two paths again, so a renewal needs no new TlsFiles.
    EXPECT_TRUE(live.Reload(error)) << error;
    EXPECT_NE(live.Current(), first);
}

}  // namespace
}  // namespace dorvik::server::http
