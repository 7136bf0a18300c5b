/*
 * Runs short scripts through engine::ParseScript and checks what comes back: a list of actions
 * ordered by time, or an error text and no actions. The arguments of parsed key and pad actions
 * then go on to KeyChord and PadFromName, which turn them into engine values.
 */
#include "engine/script.h"

#include <gtest/gtest.h>

namespace {

TEST(ScriptParse, ReadsEveryVerbInTimeOrder) {
    auto p = engine::ParseScript(
        "# warm-up\n"
        "2.5 tap Menu_Main/btn_start\n"
        "1 key Space   # jump\n"
        "3 drag CharacterList -300 0\n"
        "4 type 안녕 Año\n"
        "5 autopilot on\n"
        "6 back\n"
        "7 quit\n");
    ASSERT_EQ(p.error, "");
    // Asserted, because the lines below index into the list and would read past the end of a
    // shorter one.
    ASSERT_EQ(p.actions.size(), 7u);
    EXPECT_EQ(p.actions[0].verb, "key");
    EXPECT_EQ(p.actions[1].arg, "Menu_Main/btn_start");
    EXPECT_EQ(p.actions[2].dx, -300);
    EXPECT_EQ(p.actions[3].arg, "안녕 Año");
    EXPECT_EQ(p.actions[1].line, 2);
}

TEST(ScriptParse, BadLinesNameTheirNumber) {
    struct Case {
        const char* text;
        const char* expect;
    } cases[] = {
        {"1 tap X\nsoon tap Y\n", "script line 2: the time must be"},
        {"1 fly X\n", "script line 1: unknown verb 'fly'"},
        {"1 tap\n", "script line 1: 'tap' needs an argument"},
        {"1 back now\n", "'back' takes no argument"},
        {"1 autopilot maybe\n", "autopilot takes 'on' or 'off'"},
        {"1 drag X 10\n", "drag takes OBJECT DX DY"},
        {"1 key Hyper\n", "unknown key 'Hyper'"},
        {"1 key Shift+\n", "unknown key 'Shift+'"},
        {"1 key Shift+Hyper\n", "unknown key 'Shift+Hyper'"},
        {"1 pad Z\n", "unknown controller button 'Z'"},
        {"1 pad\n", "'pad' needs an argument"},
        {"-1 quit\n", "script line 1: the time must be"},
        {"1 buttons now\n", "buttons takes nothing, 'watch' or 'watch FOLDER'"},
    };
    for (auto& c : cases) {
        auto p = engine::ParseScript(c.text);
        EXPECT_NE(p.error.find(c.expect), std::string::npos) << c.text << " -> " << p.error;
        // One bad line drops the whole script, even the valid "1 tap X" ahead of it in the first
        // case.
        EXPECT_TRUE(p.actions.empty());
    }
}

TEST(ScriptParse, KeyChordsAndControllerButtons) {
    auto p = engine::ParseScript("1 key Shift+Tab\n2 pad Start\n3 pad A\n");
    ASSERT_EQ(p.error, "");
    ASSERT_EQ(p.actions.size(), 3u);
    EXPECT_EQ(engine::KeyChord(p.actions[0].arg),
              (std::vector<engine::Key>{engine::Key::Shift, engine::Key::Tab}));
    EXPECT_EQ(p.actions[1].verb, "pad");
    EXPECT_EQ(engine::PadFromName(p.actions[1].arg), engine::Pad::Start);
    // Covers the values below Unknown, so a new button must be declared before it to be tested.
    for (int b = 0; b < static_cast<int>(engine::Pad::Unknown); ++b)
        EXPECT_EQ(engine::PadFromName(engine::PadName(static_cast<engine::Pad>(b))),
                  static_cast<engine::Pad>(b));
}

}  // namespace
