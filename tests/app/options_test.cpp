/*
 * Runs the command-line parser on made-up arguments and checks which values it takes and how it
 * refuses the others. Parse captures the output and the exit code, and the tests expect a refusal
 * to give no options, exit code 2 and a message that names the flag.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Parses a command line; on refusal gives the exit code and what was printed.
struct Parsed {
    // Empty when the command line was refused, so the tests assert it before reading a value.
    std::optional<dorvik::Options> options;
    int exit_code = 0;
    std::string printed;
};
Parsed Parse(std::vector<std::string> args) {
    // ParseOptions gets a normal argv, where element 0 is the program name.
    args.insert(args.begin(), "dorvik");
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must not change or go away before
    // ParseOptions returns.
    for (auto& a : args) argv.push_back(a.data());
    Parsed p;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    p.options = dorvik::ParseOptions(static_cast<int>(argv.size()), argv.data(), p.exit_code);
    // Both streams are joined, so the tests do not depend on which one carries the message.
    p.printed = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    return p;
}

TEST(Options, QuitAfterTakesOnlyAPlainNumberOfSeconds) {
    // Standard number parsing accepts "nan" and "inf", and 1e400 is beyond a double, so a
    // successful conversion alone is not enough.
    for (const char* bad : {"nan", "NaN", "inf", "-inf", "-1", "abc", "1e400", ""}) {
        SCOPED_TRACE(bad);
        const Parsed p = Parse({"--headless", "--quit-after", bad});
        EXPECT_FALSE(p.options);
        EXPECT_EQ(p.exit_code, 2);
        EXPECT_NE(p.printed.find("--quit-after"), std::string::npos) << p.printed;
    }
    for (const char* good : {"0", "2.5", "1e3"}) {
        SCOPED_TRACE(good);
        const Parsed p = Parse({"--quit-after", good});
        ASSERT_TRUE(p.options) << p.printed;
        EXPECT_EQ(*p.options->quit_after, std::stod(good));
    }
}

TEST(Options, SeedThatDoesNotFitIsRefusedNotSaturated) {
    // 18446744073709551616 is 2^64, one more than a uint64_t holds. The largest value that fits is
    // checked after the loop and must come through exactly.
    for (const char* bad : {"-1", "18446744073709551616", "99999999999999999999999", "abc", ""}) {
        SCOPED_TRACE(bad);
        const Parsed p = Parse({"--seed", bad});
        EXPECT_FALSE(p.options);
        EXPECT_EQ(p.exit_code, 2);
        EXPECT_NE(p.printed.find("--seed"), std::string::npos) << p.printed;
    }
    const Parsed p = Parse({"--seed", "18446744073709551615"});
    ASSERT_TRUE(p.options) << p.printed;
    EXPECT_EQ(*p.options->seed, UINT64_MAX);
}

// An address the first call could never reach is refused at start, not discovered later.
TEST(Options, BackendThatCannotBeReachedIsRefused) {
    // Ports 99999 and 0 lie outside 1 to 65535; the other addresses lack a host, a port after the
    // colon or a well-formed bracket pair.
    for (const char* bad : {"", "http://127.0.0.1:99999", "http://127.0.0.1:0", "http://[::1:1",
                            "http://[]:80", "http://host:", "http://:80", "http://[::1]x"}) {
        SCOPED_TRACE(bad);
        const Parsed p = Parse({"--headless", "--backend", bad});
        EXPECT_FALSE(p.options);
        EXPECT_EQ(p.exit_code, 2);
        EXPECT_NE(p.printed.find("--backend"), std::string::npos) << p.printed;
    }
    for (const char* good :
         {"embedded", "http://127.0.0.1:65535", "http://[::1]:8080/", "https://a-b.example"}) {
        SCOPED_TRACE(good);
        EXPECT_TRUE(Parse({"--backend", good}).options);
    }
}

}  // namespace
