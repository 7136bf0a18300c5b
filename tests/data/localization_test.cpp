// The localisation table, the language option and label binding.
#include "data/localization.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "data/global_option.h"
#include "data/localization_keys.h"
#include "engine/engine_fixture.h"
#include "engine/object.h"
#include "events/event_manager.h"
#include "framework/zelm_defines.h"
#include "ui/label.h"
#include "ui/localize.h"

namespace {

// Holds a missing translation (OnlyEnglish), a quoted comma and placeholders (Reward). It has no
// Base_ keys, and two tests need that: with this table loaded, Base_Quit formats to its own name
// and a label bound to Base_OK keeps its text.
constexpr const char* kTable =
    "KEY,English,Korean,Spanish\n"
    "Hello,Hello,안녕,Hola\n"
    "OnlyEnglish,Only in English,,\n"
    "Reward,\"You got {0} coins, pilot!\",코인 {0}개!,¡{0} monedas!\n";

// Counts Localize broadcasts.
class LocalizeCounter : public engine::Component {
public:
    int count = 0;
    void Awake() override {
        // Registering in Awake means the counter listens as soon as the component is added,
        // without a frame having to run.
        EventManager::AddListener(GlobalOption::Event::Localize, this, &LocalizeCounter::On);
    }
    void On() { ++count; }
};

class LocalizationTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        EventManager::ResetForTests();
        // The table and the listeners are static and outlive a test, so both are emptied before
        // and after each one.
        Localization::Clear();
        engine::Application::SetSystemLanguage("English");
    }
    void TearDown() override {
        EngineTest::TearDown();
        Localization::Clear();
        EventManager::ResetForTests();
    }
    // The language option as the manager scene has it, with a counter listening first.
    GlobalOption* StartOption() {
        // The tests read a count of 1 straight after StartOption, with no frame run: the option
        // broadcasts while it is being added, and a counter created after it would miss that.
        counter_ = engine::GameObject::Create("Counter")->AddComponent<LocalizeCounter>();
        return engine::GameObject::Create("GlobalOption")->AddComponent<GlobalOption>();
    }
    ui::Label* MakeLabel(const char* name = "lb_text") {
        return engine::GameObject::Create(name)->AddComponent<ui::Label>();
    }
    // Belongs to the latest StartOption. After a World::Reset it must not be read until
    // StartOption has run again.
    LocalizeCounter* counter_ = nullptr;
};

TEST_F(LocalizationTest, ParsesQuotingEscapesAndSkipsCommentRows) {
    // One text gathers the awkward forms: a byte order mark, CR LF line ends, a quoted cell that
    // runs over two lines, and a last row without a line break.
    const std::string text =
        "\xEF\xBB\xBFKEY,English,Korean\r\n"
        "Comma,\"a, b\",가\r\n"
        "Quote,\"say \"\"hi\"\"\",\r\n"
        "MultiLine,\"one\r\ntwo\",\r\n"
        "Escape,one\\ntwo,\r\n"
        "Spaces,  padded  ,\r\n"
        "// comment,ignored,\r\n"
        ",no key,\r\n"
        "\r\n"
        "Extra,x,y,z\r\n"
        "Last,after the multi-line cell,";
    // Seven keys count: Comma, Quote, MultiLine, Escape, Spaces, Extra and Last. The comment row,
    // the row without a key and the blank line do not.
    EXPECT_EQ(Localization::Load(text, "test"), 7);
    // The CR LF inside the quoted cell reads as a single LF, and a backslash followed by n becomes
    // a line break. In Extra the fourth cell, z, has no language above it and is dropped.
    struct Case {
        const char* key;
        const char* lang;
        const char* want;
    } cases[] = {
        {"Comma", "English", "a, b"},       {"Comma", "Korean", "가"},
        {"Quote", "English", "say \"hi\""}, {"MultiLine", "English", "one\ntwo"},
        {"Escape", "English", "one\ntwo"},  {"Spaces", "English", "padded"},
        {"Extra", "Korean", "y"},           {"Last", "English", "after the multi-line cell"},
    };
    for (const Case& c : cases) EXPECT_EQ(Localization::Raw(c.key, c.lang), c.want) << c.key;
    EXPECT_FALSE(Localization::Exists("// comment"));
    EXPECT_FALSE(Localization::Exists(""));
    // The languages come in header order, without the key column.
    EXPECT_EQ(Localization::Languages(), (std::vector<std::string>{"English", "Korean"}));
}

TEST_F(LocalizationTest, FilesMergeAndAnEmptyCellKeepsTheEarlierText) {
    Localization::Load(kTable, "a");
    // The languages stand in another order than in the first table, so this also shows that cells
    // are matched by the header's names and not by position.
    Localization::Load("KEY,Spanish,English\nHello,¡Hola!,\nNew,Nuevo,New\n", "b");
    EXPECT_EQ(Localization::Raw("Hello", "Spanish"), "¡Hola!");
    EXPECT_EQ(Localization::Raw("Hello", "English"), "Hello");
    EXPECT_EQ(Localization::Raw("New", "English"), "New");
    EXPECT_EQ(Localization::Raw("Reward", "Korean"), "코인 {0}개!");
}

TEST_F(LocalizationTest, BadInputNeverBreaksALookup) {
    EXPECT_EQ(Localization::Load("", "empty"), 0);
    // A header with only the key column offers no language to store a text under, so its row does
    // not count.
    EXPECT_EQ(Localization::Load("KEY\nHello\n", "no languages"), 0);
    // The open quote runs to the end of the text, so the Next row becomes part of Open's cell and
    // one key is loaded instead of two.
    EXPECT_EQ(Localization::Load("KEY,English\nOpen,\"never closed\nNext,x\n", "open quote"), 1);
    EXPECT_EQ(Localization::Get("Open"), "never closed\nNext,x\n");

    Localization::Load(kTable, "table");
    struct Case {
        const char* lang;
        const char* key;
        const char* want;
    } cases[] = {
        {"Korean", "Hello", "안녕"},
        {"Korean", "OnlyEnglish", "Only in English"},  // missing translation: English
        {"French", "Hello", "Hello"},                  // unknown language: English
        {"Spanish", "NoSuchKey", "NoSuchKey"},         // missing key: the key itself
        {"Spanish", "", ""},
    };
    // A lookup tries the set language, then English, then gives back the key itself, so a screen
    // shows at least a name instead of failing.
    for (const Case& c : cases) {
        Localization::SetLanguage(c.lang);
        EXPECT_EQ(Localization::Get(c.key), c.want) << c.lang << " " << c.key;
    }
}

TEST_F(LocalizationTest, FormatFillsNumberedPlaceholdersOnly) {
    // The number in braces is an index into the arguments: with a and b, {1} is b, and {0} may be
    // used twice. A placeholder without an argument, or with anything but a number inside, stays
    // as written.
    struct Case {
        const char* text;
        std::vector<std::string> args;
        const char* want;
    } cases[] = {
        {"You got {0} coins!", {"120"}, "You got 120 coins!"},
        {"{1} then {0}, {0}", {"a", "b"}, "b then a, a"},
        {"{1} has no value", {"a"}, "{1} has no value"},
        {"stray { and } and {x} and {}", {"a"}, "stray { and } and {x} and {}"},
        {"{0", {"a"}, "{0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Localization::Format(c.text, c.args), c.want) << c.text;

    Localization::Load(kTable, "table");
    Localization::SetLanguage("English");
    EXPECT_EQ(ZelmDefines::CSVFormat(CSV::Base_Quit), "Base_Quit");
}

TEST_F(LocalizationTest, KeysAreNamedAndOrderedAsTheScreensReadThem) {
    // The way from key to name and back also catches two keys sharing a name, since the name could
    // lead back to only one of them.
    for (int i = 0; i < kCSVCount; ++i) {
        const CSV key = static_cast<CSV>(i);
        ASSERT_STRNE(CSVName(key), "") << i;
        EXPECT_EQ(CSVFromName(CSVName(key)), key) << CSVName(key);
    }
    EXPECT_STREQ(CSVName(CSV::Base_Quit), "Base_Quit");
    EXPECT_STREQ(CSVName(CSV::Base_CloudStoage), "Base_CloudStoage");
    // These pairs have to stay neighbours in the enum, because adding 1 to the ON or High key must
    // give the OFF or Low key. A key inserted between them fails here.
    EXPECT_STREQ(CSVName(static_cast<CSV>(static_cast<int>(CSV::Lobby_Option_ON) + 1)),
                 "Lobby_Option_OFF");
    EXPECT_STREQ(CSVName(static_cast<CSV>(static_cast<int>(CSV::Lobby_Quality_High) + 1)),
                 "Lobby_Quality_Low");
    // The value just past the last key has an empty name, which is why the loop above insists on
    // names that are not empty.
    EXPECT_STREQ(CSVName(static_cast<CSV>(kCSVCount)), "");
    EXPECT_FALSE(CSVFromName("Base_Nope").has_value());
}

TEST_F(LocalizationTest, ShippedTableSpeaksEveryKeyInAllThreeLanguages) {
    // An assertion, because without a table every check below would fail and bury the real cause.
    ASSERT_GT(Localization::LoadFolder(), 0);
    for (int i = 0; i < kCSVCount; ++i) {
        const std::string key = CSVName(static_cast<CSV>(i));
        // Raw is used and not Get, because Get falls back to English and would hide a missing
        // translation.
        for (const char* lang : {"English", "Korean", "Spanish"})
            EXPECT_NE(Localization::Raw(key, lang), "") << key << " in " << lang;
    }
    // The save messages, asked for by name.
    for (const char* key : {"Base_SaveRecovered", "Base_SaveReplaced", "Base_SaveLeftAlone",
                            "Base_SaveFailed", "Blank_Store", "Blank_Quit", "Base_Link_Failed"})
        for (const char* lang : {"English", "Korean", "Spanish"})
            EXPECT_NE(Localization::Raw(key, lang), "") << key << " in " << lang;
    // The game's name is spelled one way in each language, wherever it appears.
    for (const char* lang : {"English", "Korean", "Spanish"})
        EXPECT_EQ(Localization::Raw("Service_Interstitial_Hint", lang)
                      .rfind(Localization::Raw("Title_GameName", lang) + ":", 0),
                  0u)
            << lang;
    // Follows one shipped text all the way, from the enum value through the lookup in the set
    // language to the amount filled in.
    Localization::SetLanguage("Korean");
    EXPECT_EQ(ZelmDefines::CSVFormat(CSV::Lobby_Reward, "120"), "코인 120개를 받았어요!");
    Localization::SetLanguage("English");
    EXPECT_EQ(ZelmDefines::CSVFormat(CSV::Lobby_Reward, "120"), "You got 120 coins!");
}

TEST_F(LocalizationTest, FirstStartTakesTheDeviceLanguageWhenTheGameSpeaksIt) {
    struct Case {
        const char* device;
        GlobalOption::Language want;
    } cases[] = {
        {"Korean", GlobalOption::Language::Korean},
        {"Spanish", GlobalOption::Language::Spanish},
        {"French", GlobalOption::Language::English},
        {"", GlobalOption::Language::English},
    };
    for (const Case& c : cases) {
        // Each round has to look like a first start. Without DeleteAll the Locale stored by the
        // round before would win over the device language, and without a new world the earlier
        // option would still be the one that acts.
        engine::World::Reset();
        EventManager::ResetForTests();
        engine::Prefs::DeleteAll();
        engine::Application::SetSystemLanguage(c.device);
        GlobalOption* option = StartOption();
        ASSERT_EQ(GlobalOption::Instance(), option);
        EXPECT_EQ(option->currentLanguage, c.want) << c.device;
        EXPECT_EQ(option->selectLanguage, c.want) << c.device;
        // The language taken from the device is stored at once, so later starts read it as the
        // player's choice.
        EXPECT_EQ(engine::Prefs::GetString("Locale"), GlobalOption::LanguageName(c.want))
            << c.device;
        EXPECT_EQ(Localization::Language(), GlobalOption::LanguageName(c.want));
        // One broadcast is expected per start, even when the language is the English that things
        // fall back to.
        EXPECT_EQ(counter_->count, 1) << c.device;
    }
}

TEST_F(LocalizationTest, StoredChoiceBeatsTheDeviceAndANonsenseChoiceFallsBackToEnglish) {
    engine::Application::SetSystemLanguage("Korean");
    engine::Prefs::SetString("Locale", "Spanish");
    EXPECT_EQ(StartOption()->currentLanguage, GlobalOption::Language::Spanish);

    // A new world is needed because a second option beside a live one does nothing. The stored
    // preferences outlive it.
    engine::World::Reset();
    engine::Prefs::SetString("Locale", "Klingon");
    GlobalOption* option = StartOption();
    // The device still speaks Korean here, so a stored choice that cannot be read leads to English
    // and not back to the device language.
    EXPECT_EQ(option->currentLanguage, GlobalOption::Language::English);
    // The nonsense value is replaced in the store as well, so the next start finds a readable one.
    EXPECT_EQ(engine::Prefs::GetString("Locale"), "English");
}

TEST_F(LocalizationTest, ChangingTheLanguageAppliesNextFrameAndPersists) {
    GlobalOption* option = StartOption();
    ui::Label* bound = MakeLabel("bound");
    ZelmDefines::LocalizeLabel(bound, CSV::Base_Close);
    // Binding sets the text at once; no frame has run yet.
    EXPECT_EQ(bound->text(), "Close");
    ASSERT_EQ(counter_->count, 1);

    // selectLanguage is only the wish. The option compares notes in its next frame, and that is
    // when currentLanguage, the stored choice and the labels change.
    option->selectLanguage = GlobalOption::Language::Spanish;
    EXPECT_EQ(engine::Prefs::GetString("Locale"), "English");  // not before the next frame
    Frames(1);
    EXPECT_EQ(option->currentLanguage, GlobalOption::Language::Spanish);
    EXPECT_EQ(ZelmDefines::GetLocalization(CSV::Base_Close), "Cerrar");
    EXPECT_EQ(bound->text(), "Cerrar");
    EXPECT_EQ(counter_->count, 2);
    Frames(3);
    EXPECT_EQ(counter_->count, 2);  // once per change, not per frame

    // The choice is on disk, and the next start takes it over the device language.
    engine::Prefs::Close();
    engine::World::Reset();
    // Reopened from the file, so Spanish can come only from what was written to disk.
    engine::Prefs::Open(dir_ / "prefs.json");
    engine::Application::SetSystemLanguage("Korean");
    EXPECT_EQ(StartOption()->currentLanguage, GlobalOption::Language::Spanish);
}

TEST_F(LocalizationTest, OnlyTheFirstOptionActs) {
    GlobalOption* first = StartOption();
    GlobalOption* second = engine::GameObject::Create("Another")->AddComponent<GlobalOption>();
    EXPECT_EQ(GlobalOption::Instance(), first);
    // The count stays at 1 because the second option does not broadcast when it is added.
    EXPECT_EQ(counter_->count, 1);
    second->selectLanguage = GlobalOption::Language::Korean;
    Frames(1);
    EXPECT_EQ(first->currentLanguage, GlobalOption::Language::English);
    EXPECT_EQ(counter_->count, 1);

    engine::GameObject::Destroy(first->gameObject());
    Frames(1);
    // The second option is still in the world but does not take over when the first one goes.
    EXPECT_EQ(GlobalOption::Instance(), nullptr);
}

TEST_F(LocalizationTest, LocalizeLabelBindsKnownKeysAndShowsUnknownOnes) {
    // A code key the table lacks leaves the label as the screen built it.
    Localization::Load(kTable, "small");
    ui::Label* keep = MakeLabel("keep");
    keep->SetText("as built");
    ZelmDefines::LocalizeLabel(keep, CSV::Base_OK);
    EXPECT_EQ(keep->text(), "as built");
    // Drops the small table, which lacks the Base_Music looked up below.
    Localization::Clear();

    GlobalOption* option = StartOption();
    ui::Label* byName = MakeLabel("byName");
    ZelmDefines::LocalizeLabel(byName, std::string("Base_Music"));
    ZelmDefines::LocalizeLabel(byName, std::string("Base_Music"));  // rebinding adds nothing
    EXPECT_EQ(byName->text(), "Music");
    std::vector<ui::Localize*> bound;
    byName->gameObject()->GetComponentsInChildren(bound);
    EXPECT_EQ(bound.size(), 1u);

    ui::Label* unknown = MakeLabel("unknown");
    ZelmDefines::LocalizeLabel(unknown, std::string("Lobby_NoSuchText"));
    // A name given as a string is shown when the table lacks it, so the gap is visible on screen,
    // while an enum key above left the old text. No Localize is attached, so there is nothing to
    // update later.
    EXPECT_EQ(unknown->text(), "Lobby_NoSuchText");
    EXPECT_EQ(unknown->gameObject()->GetComponent<ui::Localize>(), nullptr);

    // A label bound while hidden is right when it shows again.
    byName->gameObject()->SetActive(false);
    option->selectLanguage = GlobalOption::Language::Korean;
    Frames(1);
    byName->gameObject()->SetActive(true);
    EXPECT_EQ(byName->text(), "배경음");

    // There is nothing to compare: the test passes if both overloads return when given no label.
    ZelmDefines::LocalizeLabel(nullptr, CSV::Base_OK);
    ZelmDefines::LocalizeLabel(nullptr, std::string("Base_OK"));
}

TEST_F(LocalizationTest, LookupsWorkWithoutTheOptionAndReportMissingKeysByName) {
    // A scene opened on its own looks texts up before the manager scene exists.
    EXPECT_EQ(ZelmDefines::GetLocalization(CSV::Base_Yes), "Yes");
    EXPECT_EQ(ZelmDefines::GetLocalization("Base_NotInTable"), "Base_NotInTable");
    EXPECT_EQ(ZelmDefines::ShareText(), ZelmDefines::GetLocalization(CSV::Lobby_ShareText));
}

}  // namespace
