// The lobby as built: the coin pill against long balances, and the collection with no
// character to show.
#include <filesystem>
#include <fstream>

#include "lobby/lobby_fixture.h"

namespace {

namespace fs = std::filesystem;

using LobbySceneTest = LobbyTest;

// Writes balances straight into the user record, broadcasts the coin update and measures the
// labels one frame later. The values run from zero to the largest int32_t, the longest number the
// loop's type can hold.
TEST_F(LobbySceneTest, CoinPillsShrinkLongBalancesOntoOneLine) {
    StartLobby();
    std::vector<ui::Label*> pills;
    for (const char* menu : {"Menu_Main", "Menu_Character"})
        pills.push_back(Find(std::string(menu) + "/coin/lb_coin")->GetComponent<ui::Label>());
    for (int32_t coin : {0, 99'999'999, 100'000'000, 123'456'789, 2'147'483'647}) {
        SCOPED_TRACE(coin);
        UserData::Instance()->coin = coin;
        // Setting the field alone tells the labels nothing; the broadcast makes them read it, and
        // the frame after it lays them out.
        EventManager::Broadcast(CoinUI::EVENT::UPDATE);
        Frames(1);
        for (ui::Label* l : pills) {
            EXPECT_EQ(l->lineCount(), 1) << l->text();
            EXPECT_LE(l->printedSize().x, l->width);
            EXPECT_LE(l->printedSize().y, l->height);
            // A text that fits must keep its full size, so shrinking is allowed for long balances
            // only.
            if (coin == 0) EXPECT_EQ(l->finalFontSize(), static_cast<float>(l->fontSize));
        }
    }
}

// The built assets with a character table that has its header and no rows.
class EmptyCharacterTableTest : public LobbyTest {
protected:
    // Mirrors the asset folder with symlinks and swaps a single file. CSV and CSV/Table are real
    // directories here, because one table inside must differ while its neighbours still point at
    // the built ones.
    void SetUp() override {
        LobbyTest::SetUp();
        const fs::path built = DORVIK_TEST_ASSETS;
        const fs::path root = dir_ / "assets";
        fs::create_directories(root / "CSV" / "Table");
        for (const auto& e : fs::directory_iterator(built))
            if (e.path().filename() != "CSV")
                fs::create_directory_symlink(e.path(), root / e.path().filename());
        fs::create_directory_symlink(built / "CSV" / "Localization", root / "CSV" / "Localization");
        for (const auto& e : fs::directory_iterator(built / "CSV" / "Table"))
            if (e.path().filename() != "Dorvik Table - Character.csv")
                fs::create_symlink(e.path(), root / "CSV" / "Table" / e.path().filename());
        // The stream is a temporary, so the file is closed at the end of this statement, before
        // the tables are read from the new root.
        std::ofstream(root / "CSV" / "Table" / "Dorvik Table - Character.csv")
            << "Index,Kind,Sort,Unlock,Name,Price_Kind,Price\n";
        engine::Resources::SetRoot(root);
        CSVData::ResetForTests();  // read the tables again, from here
    }
    void TearDown() override {
        LobbyTest::TearDown();
        CSVData::ResetForTests();  // the next test reads the built tables
    }
};

TEST_F(EmptyCharacterTableTest, CollectionShowsNoActions) {
    StartLobby();
    // Guards the premise: with rows still loaded, the checks below would say nothing about an
    // empty table.
    ASSERT_TRUE(CSVData::CharacterList.empty());
    OpenCollection();
    for (engine::GameObject* action :
         {list->go_select, list->go_selected, list->go_buy, list->go_rescue, list->icon_select})
        EXPECT_FALSE(action->activeInHierarchy()) << action->name();
}

}  // namespace
