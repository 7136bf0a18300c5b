/*
 * Checks the text field by feeding it characters, keys and pointer presses frame by frame, then
 * comparing its stored value with what its label shows. The fixture puts label and input on one
 * touchable box and collects submitted values in a list. Typing reaches the field only while it
 * has focus, so the tests tap it first.
 */
#include "ui/input.h"

#include <gtest/gtest.h>

#include "engine/pointer.h"
#include "ui/label.h"
#include "ui_fixture.h"

namespace {

class InputTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        field = Box("input_name", 0, 0, 400, 80);
        label = field->AddComponent<ui::Label>();
        input = field->AddComponent<ui::Input>();
        input->defaultText = "Your name";
        input->onSubmit.push_back([this] { submitted.push_back(input->value()); });
        Frames(1);
    }
    void Type(const std::string& text) {
        NextFrameInput([text] { engine::Input::AddText(text); });
        Frames(1);
    }
    // Runs one frame with the key down; the release is left for whichever frame comes next.
    void Key(engine::Key key) {
        NextFrameInput([key] { engine::Input::PressKey(key); });
        Frames(1);
        NextFrameInput([key] { engine::Input::ReleaseKey(key); });
    }
    void Tap(engine::GameObject* o) {
        engine::Pointer::Press(o);
        Frames(1);
        engine::Pointer::Release(o);
        Frames(1);
    }
    engine::GameObject* field = nullptr;
    ui::Label* label = nullptr;
    ui::Input* input = nullptr;
    std::vector<std::string> submitted;
};

TEST_F(InputTest, TypesKoreanAndAccentsOnlyWhileFocused) {
    EXPECT_EQ(label->text(), "Your name");  // placeholder while empty
    Type("ignored");
    EXPECT_EQ(input->value(), "");

    Tap(field);
    ASSERT_TRUE(input->isSelected());
    Type("안녕");
    Type(" ¡Año!");
    EXPECT_EQ(input->value(), "안녕 ¡Año!");
    EXPECT_EQ(label->text().rfind("안녕 ¡Año!", 0), 0u);  // shown, with the caret after it

    Key(engine::Key::Backspace);  // one character, not one byte
    EXPECT_EQ(input->value(), "안녕 ¡Año");
    // Five presses take off the space, ¡, A, ñ and o; counted in bytes it would be seven.
    for (int i = 0; i < 5; ++i) Key(engine::Key::Backspace);
    EXPECT_EQ(input->value(), "안녕");
    Key(engine::Key::Backspace);
    EXPECT_EQ(input->value(), "안");
}

TEST_F(InputTest, LimitCountsCharactersNotBytes) {
    input->characterLimit = 5;
    Tap(field);
    // Six characters typed against a limit of 5: the last one is cut, although the five kept take
    // 15 bytes.
    Type("우주비행사님");
    EXPECT_EQ(input->value(), "우주비행사");
    Type("x");
    EXPECT_EQ(input->value(), "우주비행사");
    // Setting the value from code is cut too: ¡, H, o, l and a make five characters.
    input->SetValue("¡Hola, astronauta!");
    EXPECT_EQ(input->value(), "¡Hola");
}

TEST_F(InputTest, EnterSubmitsOnceAndDropsFocus) {
    Tap(field);
    Type("Zelm");
    Key(engine::Key::Enter);
    ASSERT_EQ(submitted, std::vector<std::string>{"Zelm"});
    EXPECT_FALSE(input->isSelected());
    Type("more");
    Frames(1);
    EXPECT_EQ(input->value(), "Zelm");
    EXPECT_EQ(label->text(), "Zelm");  // no caret once unfocused
    EXPECT_EQ(submitted.size(), 1u);
}

TEST_F(InputTest, PressingElsewhereDropsFocusAndMarkupIsShownAsTyped) {
    Box("elsewhere", 0, 300, 100, 100);
    PointerAt(engine::PointerEvent::Type::Down, 0, 0);
    PointerAt(engine::PointerEvent::Type::Up, 0, 0);
    ASSERT_TRUE(input->isSelected());
    Type("[FF0000]red");
    EXPECT_EQ(input->value(), "[FF0000]red");
    // Parsed with the label's own encoding flag: were markup on, the tag would vanish and the text
    // turn red.
    auto lines = ui::ParseMarkup(label->text(), engine::Color::White(), label->supportEncoding);
    ASSERT_EQ(lines[0].runs.size(), 1u);  // not recoloured
    EXPECT_EQ(lines[0].runs[0].text.rfind("[FF0000]red", 0), 0u);

    // The press alone drops focus; no release is sent.
    PointerAt(engine::PointerEvent::Type::Down, 0, 300);
    EXPECT_FALSE(input->isSelected());
}

}  // namespace
