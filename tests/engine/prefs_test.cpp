#include "engine/prefs.h"

#include <fstream>
#include <sstream>

#include "engine_fixture.h"

namespace {

std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

using PrefsTest = EngineTest;

TEST_F(PrefsTest, RoundTripThroughTheFile) {
    engine::Prefs::SetString("REAL_SAVE", R"({"coin":5})");
    engine::Prefs::SetInt("BGM", 1);
    engine::Prefs::SetInt("Big", 9007199254740993LL);
    engine::Prefs::SetFloat("Volume", 0.25);
    ASSERT_TRUE(engine::Prefs::Save());
    EXPECT_FALSE(std::filesystem::exists(dir_ / "prefs.json.tmp"));

    engine::Prefs::Close();
    EXPECT_FALSE(engine::Prefs::HasKey("BGM"));
    EXPECT_EQ(engine::Prefs::Open(dir_ / "prefs.json"), "");
    EXPECT_EQ(engine::Prefs::GetString("REAL_SAVE"), R"({"coin":5})");
    EXPECT_EQ(engine::Prefs::GetInt("BGM"), 1);
    EXPECT_EQ(engine::Prefs::GetInt("Big"), 9007199254740993LL);
    EXPECT_DOUBLE_EQ(engine::Prefs::GetFloat("Volume"), 0.25);
    // Operators read the file: integers are written without a fraction.
    EXPECT_NE(ReadAll(dir_ / "prefs.json").find("\"BGM\": 1,"), std::string::npos);
}

TEST_F(PrefsTest, MissingAndMistypedValuesGiveTheFallback) {
    engine::Prefs::SetString("Name", "zelda");
    EXPECT_EQ(engine::Prefs::GetInt("Name", 7), 7);
    EXPECT_EQ(engine::Prefs::GetString("Nothing", "x"), "x");
    engine::Prefs::DeleteKey("Name");
    EXPECT_FALSE(engine::Prefs::HasKey("Name"));
}

TEST_F(PrefsTest, CorruptFileIsKeptAsideAndReported) {
    engine::Prefs::Close();
    {
        std::ofstream out(dir_ / "prefs.json");
        out << "{\"REAL_SAVE\": \"{coin\":";  // cut off mid-write
    }
    std::string msg = engine::Prefs::Open(dir_ / "prefs.json");
    EXPECT_NE(msg.find("not a JSON object"), std::string::npos);
    EXPECT_FALSE(engine::Prefs::HasKey("REAL_SAVE"));
    int kept = 0;
    for (auto& e : std::filesystem::directory_iterator(dir_))
        if (e.path().filename().string().rfind("prefs.json.corrupt-", 0) == 0) {
            ++kept;
            EXPECT_EQ(ReadAll(e.path()), "{\"REAL_SAVE\": \"{coin\":");
        }
    EXPECT_EQ(kept, 1);
    engine::Prefs::SetInt("BGM", 0);
    EXPECT_TRUE(engine::Prefs::Save());
    EXPECT_EQ(engine::Prefs::Open(dir_ / "prefs.json"), "");
    EXPECT_EQ(engine::Prefs::GetInt("BGM", 1), 0);
}

TEST_F(PrefsTest, DeleteAllEmptiesTheStore) {
    engine::Prefs::SetInt("A", 1);
    engine::Prefs::SetInt("B", 2);
    engine::Prefs::DeleteAll();
    EXPECT_FALSE(engine::Prefs::HasKey("A"));
    engine::Prefs::Save();
    EXPECT_EQ(ReadAll(dir_ / "prefs.json"), "{}\n");
}

}  // namespace
