// A damaged character table must never make buying pay the buyer.
#include "lobby_fixture.h"

namespace {

TEST_F(LobbyTest, NegativePriceNeverPaysTheBuyer) {
    StartLobby();
    auto row = std::find_if(CSVData::CharacterList.begin(), CSVData::CharacterList.end(),
                            [](const CharacterTable& r) { return r.Kind == 1; });
    ASSERT_NE(row, CSVData::CharacterList.end());
    // The tables are loaded once per process: put the price back for the tests after this one.
    struct Restore {
        CharacterTable* row;
        int32_t price;
        ~Restore() { row->Price = price; }
    } restore{&*row, row->Price};
    row->Price = -500;

    UserData::Instance()->coin = 0;
    OpenCollection();
    Focus(1);
    Tap(list->go_buy);
    const UserData& r = *UserData::Instance();
    EXPECT_EQ(r.coin, 0);
    EXPECT_EQ(r.character_list, (std::vector<int32_t>{0, 1}));
}

}  // namespace
