// The wire format's one list, read by both halves: what the server writes for every error the
// client reads back as the same code and name, every call of the list reaches a handler of the
// service, and the text rules on the inputs that matter.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "backend/client/records.h"
#include "server/core/core_fixture.h"
#include "wire/calls.h"
#include "wire/envelope.h"
#include "wire/errors.h"
#include "wire/text.h"

namespace {

using dorvik::wire::Error;

std::vector<Error> AllErrors() {
    return {
#define DORVIK_WIRE_ERROR(name, code, status) Error::name,
#include "wire/errors.def"
#undef DORVIK_WIRE_ERROR
    };
}

TEST(WireErrors, WhatTheServerWritesTheClientReadsAsTheSameError) {
    for (Error e : AllErrors()) {
        const auto& info = dorvik::wire::Info(e);
        SCOPED_TRACE(std::string(info.name));
        EXPECT_EQ(dorvik::wire::FindError(info.code), &info);
        EXPECT_EQ(dorvik::wire::FindError(info.name), &info);
        EXPECT_EQ(backend::client::ErrorCodeName(info.code), info.name);

        auto answer =
            dorvik::wire::ErrorAnswer({e, "why", nlohmann::json{{"Member", {"is wrong"}}},
                                       e == Error::APIClientRequestRateLimitExceeded ? 7 : 0});
        EXPECT_EQ(answer.status, info.status);
        auto env = backend::client::ReadEnvelope(answer.status, answer.body);
        ASSERT_FALSE(env.ok);
        EXPECT_EQ(env.error.Error, info.code);
        EXPECT_EQ(env.error.ErrorName, info.name);
        EXPECT_EQ(env.error.HttpCode, info.status);
        EXPECT_EQ(env.error.ErrorMessage, "why");
        EXPECT_EQ(env.error.ErrorDetails.at("Member"), std::vector<std::string>{"is wrong"});
        if (e == Error::APIClientRequestRateLimitExceeded) {
            EXPECT_EQ(answer.retry_after_seconds, 7);
            EXPECT_EQ(env.error.RetryAfterSeconds, 7);
        }
    }
    // Codes the list does not have still print, as themselves.
    EXPECT_EQ(backend::client::ErrorCodeName(4242), "4242");
    EXPECT_EQ(dorvik::wire::FindError(4242), nullptr);
}

TEST(WireErrors, AStatusOtherThanTheUsualKeepsTheCodeAndItsName) {
    auto answer = dorvik::wire::ErrorAnswer({Error::ServiceUnavailable, "boom", nullptr, 0, 500});
    auto body = nlohmann::json::parse(answer.body);
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(body["code"], 500);
    EXPECT_EQ(body["status"], "InternalServerError");
    EXPECT_EQ(body["error"], "ServiceUnavailable");
    EXPECT_EQ(body["errorCode"], 1123);
}

// Every call of the list has its handler: without a ticket a call is refused as
// unauthenticated and a login for its title id, never as an unknown call.
class WireCalls : public core_test::CoreTest {};
TEST_F(WireCalls, EveryCallReachesItsHandler) {
    for (int i = 0; i < dorvik::wire::kCallCount; ++i) {
        const auto& call = dorvik::wire::Info(static_cast<dorvik::wire::Call>(i));
        SCOPED_TRACE(std::string(call.name));
        auto a = Call(std::string(call.name),
                      call.login ? nlohmann::json{{"TitleId", "NOPE"}} : nlohmann::json::object());
        if (call.login) {
            EXPECT_EQ(a.code(), static_cast<int>(Error::InvalidTitleId));
        } else {
            EXPECT_EQ(a.code(), static_cast<int>(Error::NotAuthenticated));
        }
    }
    EXPECT_EQ(Call("LoginWithSteam", nlohmann::json::object()).code(),
              static_cast<int>(Error::InvalidAPIEndpoint));
}

TEST(WireText, Rules) {
    using namespace dorvik::wire;
    EXPECT_EQ(Utf8Length(""), 0u);
    EXPECT_EQ(Utf8Length("abc"), 3u);
    EXPECT_EQ(Utf8Length("\xed\x95\x9c\xea\xb8\x80"), 2u);  // two Hangul syllables
    EXPECT_EQ(Utf8Length("e\xcc\x81"), 2u);                 // a letter and its accent

    struct Depth {
        std::string text;
        bool within;
    };
    for (const Depth& d : std::vector<Depth>{
             {std::string(64, '[') + std::string(64, ']'), true},
             {std::string(65, '[') + std::string(65, ']'), false},
             {"{\"a\":\"" + std::string(100, '{') + "\"}", true},  // brackets in a string
             {"[\"\\\"[[[\"]", true},                              // an escaped quote stays inside
         })
        EXPECT_EQ(JsonDepthWithin(d.text, 64), d.within) << d.text.substr(0, 20);
    // Against a byte-at-a-time reading of the same rule, on texts of brackets, quotes and
    // backslash runs.
    const auto bytewise = [](std::string_view text, int limit) {
        int depth = 0;
        bool in_string = false, escaped = false;
        for (char c : text) {
            if (in_string) {
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == '"')
                    in_string = false;
            } else if (c == '"') {
                in_string = true;
            } else if (c == '{' || c == '[') {
                if (++depth > limit) return false;
            } else if (c == '}' || c == ']') {
                --depth;
            }
        }
        return true;
    };
    std::mt19937 rng(5);
    for (int i = 0; i < 20000; ++i) {
        std::string text(rng() % 24, ' ');
        for (char& c : text) c = "[]{}\"\\a"[rng() % 7];
        ASSERT_EQ(JsonDepthWithin(text, 3), bytewise(text, 3)) << text;
    }

    for (const char* ok :
         {"application/json", "Application/JSON", "application/json; charset=utf-8"})
        EXPECT_TRUE(IsJsonContentType(ok)) << ok;
    for (const char* bad : {"", "text/plain", "application/jsonp", "application/x-json"})
        EXPECT_FALSE(IsJsonContentType(bad)) << bad;

    for (const char* ok : {"GetTime", "Get_Time2"}) EXPECT_TRUE(ValidCallName(ok)) << ok;
    for (const std::string& bad :
         {std::string(), std::string("Get-Time"), std::string("a/b"), std::string(65, 'a')})
        EXPECT_FALSE(ValidCallName(bad)) << bad;

    for (const char* ok : {"icon.png", "cpi/mines.png", "a-b_c.d/e"})
        EXPECT_TRUE(ValidContentKey(ok)) << ok;
    for (const std::string& bad : {std::string(), std::string("../x"), std::string("a/../b"),
                                   std::string("a//b"), std::string("a/"), std::string("."),
                                   std::string("a b"), std::string("a\\b"), std::string(257, 'a')})
        EXPECT_FALSE(ValidContentKey(bad)) << bad;
}

}  // namespace
