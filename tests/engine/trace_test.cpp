// The trace writer: one JSON line per event with its fields typed as given; texts from
// outside never stop the game.
#include "engine/trace.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace {

class TraceTest : public EngineTest {
protected:
    // Closes the trace here too, for a test that stopped at a failed ASSERT before it reached
    // Lines(); the trace is shared by the whole process.
    void TearDown() override {
        engine::Trace::Close();
        EngineTest::TearDown();
    }
    // Ends the trace before reading, so events emitted after this call are not in the result. An
    // empty file and one that cannot be opened both give an empty vector.
    std::vector<std::string> Lines() {
        engine::Trace::Close();
        std::ifstream in(dir_ / "trace.jsonl", std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

TEST_F(TraceTest, FieldsKeepTheirTypesAndOrder) {
    ASSERT_TRUE(engine::Trace::Open(dir_ / "trace.jsonl"));
    const std::string name = "Popup_Pause";
    engine::Trace::Emit("wall", {{"n", 3}, {"x", 1200.5f}, {"pattern", "THREE"}, {"on", true}});
    // 1 << 40 is 1099511627776, too big for 32 bits, so a field narrowed to int on the way would
    // show up here.
    engine::Trace::Emit("popup_open", {{"name", name}, {"big", uint64_t{1} << 40}, {"neg", -2}});
    engine::Trace::Emit("quit");
    engine::Trace::Emit("nested", nlohmann::ordered_json{{"list", {1, 2}}});
    engine::Trace::Emit("mixed", {{"n", 1}, {"obj", nlohmann::ordered_json{{"a", 1}}}});
    EXPECT_EQ(
        Lines(),
        (std::vector<std::string>{
            R"({"t":0.0,"frame":0,"ev":"wall","n":3,"x":1200.5,"pattern":"THREE","on":true})",
            R"({"t":0.0,"frame":0,"ev":"popup_open","name":"Popup_Pause","big":1099511627776,"neg":-2})",
            R"({"t":0.0,"frame":0,"ev":"quit"})",
            R"({"t":0.0,"frame":0,"ev":"nested","list":[1,2]})",
            R"({"t":0.0,"frame":0,"ev":"mixed","n":1,"obj":{"a":1}})"}));
}

TEST_F(TraceTest, InvalidUtf8IsReplacedNotThrown) {
    ASSERT_TRUE(engine::Trace::Open(dir_ / "trace.jsonl"));
    // \xC3 opens a two-byte sequence, but \x28 is a plain "(" and cannot continue it, so only the
    // \xC3 is replaced and the bracket stays. \xFF never occurs in UTF-8. Each bad byte becomes
    // U+FFFD, written EF BF BD.
    const std::string broken = "bad \xC3\x28 text \xFF";
    EXPECT_NO_THROW(engine::Trace::Emit("notice", {{"type", "INFO"}, {"text", broken}}));
    EXPECT_NO_THROW(engine::Trace::Emit("notice", nlohmann::ordered_json{{"text", broken}}));
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    const std::string expected_text = "bad \xEF\xBF\xBD( text \xEF\xBF\xBD";
    for (const std::string& line : lines)
        EXPECT_EQ(nlohmann::json::parse(line)["text"], expected_text) << line;
}

TEST_F(TraceTest, NothingIsWrittenWhenClosed) {
    // Emitted before Open: the event has to be dropped, not held back and written once a file is
    // there.
    engine::Trace::Emit("quit");
    EXPECT_FALSE(engine::Trace::Enabled());
    ASSERT_TRUE(engine::Trace::Open(dir_ / "trace.jsonl"));
    EXPECT_TRUE(Lines().empty());
}

}  // namespace
