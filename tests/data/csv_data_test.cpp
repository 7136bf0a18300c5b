/*
 * Checks the table loader, from the conversion of single cells up to whole load runs. The
 * conversion, enum and SKU tests need no files. The fixture's tests put CSV files in a temporary
 * assets folder, point the resource root and the log at it, call LoadDataAll and then compare the
 * static lists and the log text. The lists and the loaded state are shared by the whole process
 * and a repeated load does nothing, so ResetForTests must come before any load that should read
 * the files again.
 */
#include "data/csv_data.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/resources.h"

namespace fs = std::filesystem;

namespace {

TEST(CSVDataConvert, ParsesLikeTheTableNeeds) {
    struct Case {
        const char* text;
        int32_t as_int;
        int64_t as_long;
        float as_float;
    };
    // Surrounding spaces and a plus sign are accepted, but text after the digits makes the whole
    // cell 0, as in 12abc. The float fallback explains why 1e3 is 1000 as an int and 0 as a long.
    const Case cases[] = {
        {"12", 12, 12, 12.0f},
        {"7.9", 7, 0, 7.9f},  // integers fall back to a truncated float; longs do not
        {"-7.9", -7, 0, -7.9f},
        {"abc", 0, 0, 0.0f},
        {"", 0, 0, 0.0f},
        {" 5 ", 5, 5, 5.0f},
        {"+3", 3, 3, 3.0f},
        {"0", 0, 0, 0.0f},
        {"1e3", 1000, 0, 1000.0f},
        {"12abc", 0, 0, 0.0f},
        {"5000000000", INT32_MAX, 5000000000LL, 5e9f},  // saturates instead of wrapping
        {"-5000000000", INT32_MIN, -5000000000LL, -5e9f},
        {"nan", 0, 0, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CSVData::ObjectToInt(c.text), c.as_int) << c.text;
        EXPECT_EQ(CSVData::ObjectToLong(c.text), c.as_long) << c.text;
        // The float result for nan is left unchecked, and the 0.0f in that row only fills the
        // column. A NaN compares unequal to everything, so an equality check could not accept one.
        if (std::string(c.text) != "nan") {
            EXPECT_FLOAT_EQ(CSVData::ObjectToFloat(c.text), c.as_float) << c.text;
        }
    }
    // The type of the first argument picks the conversion: the same text 7.9 gives 7 for a 32-bit
    // target and 0 for a 64-bit one.
    EXPECT_EQ(CSVData::GetValue(int32_t{}, "7.9"), 7);
    EXPECT_EQ(CSVData::GetValue(int64_t{}, "7.9"), 0);
    EXPECT_EQ(CSVData::GetValue(std::string(), "x"), "x");
}

TEST(CSVDataRecords, EnumNamesMatchExactly) {
    // Unlike numbers, names are neither trimmed nor matched without regard to case; a miss gives
    // an empty optional instead of a default kind.
    EXPECT_EQ(CharacterTable::ParseUnlock("Rescue"), CharacterTable::UNLOCK_KIND::Rescue);
    EXPECT_EQ(CharacterTable::ParseUnlock("rescue"), std::nullopt);
    EXPECT_EQ(CharacterTable::ParseUnlock(" None"), std::nullopt);
    EXPECT_EQ(ShopCashTable::ParseID("COIN_V1"), ShopCashTable::ID_KIND::COIN_V1);
    EXPECT_EQ(ShopCashTable::ParseID("coin_v1"), std::nullopt);
}

TEST(CSVDataRecords, SkuFollowsThePlatform) {
    ShopCashTable row;
    row.Android_ID = "android.sku";
    row.iOS_ID = "ios.sku";
    // The expected SKU holds only off iOS, so the platform is asserted before the result is
    // compared.
    ASSERT_FALSE(engine::Application::IsIOS());
    EXPECT_EQ(row.GetSKU(), "android.sku");
}

// Loads tables from a throw-away assets folder and captures the log.
class CSVDataLoad : public ::testing::Test {
protected:
    void SetUp() override {
        old_root_ = engine::Resources::Root();
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folders.
        dir_ = fs::temp_directory_path() /
               ("dorvik_csv_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an aborted run with the same id is cleared first. The log file lies
        // inside the folder, so the folder must exist before logging is directed there.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "CSV/Table");
        engine::Resources::SetRoot(dir_);
        engine::LogToFile((dir_ / "test.log").string());
        // The tables are static, so rows from an earlier test would otherwise remain and the next
        // load would be skipped.
        CSVData::ResetForTests();
    }
    void TearDown() override {
        CSVData::ResetForTests();
        // The log and the resource root both point into the folder, so they are redirected before
        // it is removed.
        engine::LogToFile("");
        engine::Resources::SetRoot(old_root_);
        fs::remove_all(dir_);
    }
    void WriteTable(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a load reads it. An existing table is overwritten, and binary mode keeps the bytes
        // exactly as given.
        std::ofstream(dir_ / "CSV/Table" / ("Dorvik Table - " + name + ".csv"), std::ios::binary)
            << text;
    }
    void CopyShippedTables() {
        for (const char* name : {"Character", "ShopCash"}) {
            const std::string file = std::string("Dorvik Table - ") + name + ".csv";
            // copy_file throws when the target exists, so this can run only once per folder and
            // before any WriteTable for the same tables.
            fs::copy_file(ShippedTables() / file, dir_ / "CSV/Table" / file);
        }
    }
    static fs::path ShippedTables() {
        const fs::path built = fs::path(DORVIK_TEST_ASSETS) / "CSV/Table";
        if (fs::exists(built / "Dorvik Table - Character.csv")) return built;
        // Without built assets the source tree is used: three parent steps lead from this source
        // file through tests/data and tests to the root that holds assets.
        return fs::path(__FILE__).parent_path().parent_path().parent_path() / "assets/CSV/Table";
    }
    // Returns an empty string when the file does not exist as well as when nothing was logged.
    std::string Log() const {
        std::ifstream in(dir_ / "test.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path old_root_;
    fs::path dir_;
};

TEST_F(CSVDataLoad, ShippedTablesAreComplete) {
    CopyShippedTables();
    CSVData::LoadDataAll();
    EXPECT_EQ(Log(), "") << "the shipped tables load without a complaint";

    ASSERT_EQ(CSVData::CharacterList.size(), 20u);
    std::set<int32_t> kinds, sorts;
    int rescue = 0;
    for (const auto& c : CSVData::CharacterList) {
        kinds.insert(c.Kind);
        sorts.insert(c.Sort);
        EXPECT_FALSE(c.Name.empty()) << "kind " << c.Kind;
        if (c.GetUnLock() == CharacterTable::UNLOCK_KIND::Rescue) ++rescue;
        // Kind 0 is the character a player has from the start in terms of data: it costs nothing
        // and has no unlock condition, while every other kind needs a price above zero.
        if (c.Kind == 0) {
            EXPECT_EQ(c.Price, 0);
            EXPECT_EQ(c.GetUnLock(), CharacterTable::UNLOCK_KIND::None);
        } else {
            EXPECT_GT(c.Price, 0) << "kind " << c.Kind;
        }
    }
    // Twenty different kinds with 0 as the lowest and 19 as the highest leave no gap and no
    // repeat.
    EXPECT_EQ(kinds.size(), 20u);
    EXPECT_EQ(*kinds.begin(), 0);
    EXPECT_EQ(*kinds.rbegin(), 19);
    EXPECT_EQ(sorts.size(), 20u) << "entries are named by Sort, so it must be unique";
    EXPECT_GE(rescue, 1);

    auto by_sort = CSVData::CharacterList;
    std::sort(by_sort.begin(), by_sort.end(), [](auto& a, auto& b) { return a.Sort < b.Sort; });
    // The check fails only when a price is lower than the one before it, so equal neighbours pass.
    EXPECT_TRUE(std::is_sorted(by_sort.begin(), by_sort.end(), [](auto& a, auto& b) {
        return a.Price < b.Price;
    })) << "prices rise in display order";

    const auto video =
        std::find_if(CSVData::ShopCashList.begin(), CSVData::ShopCashList.end(),
                     [](auto& s) { return s.GetID() == ShopCashTable::ID_KIND::COIN_V1; });
    // This must be an ASSERT, because the next line dereferences the iterator.
    ASSERT_NE(video, CSVData::ShopCashList.end());
    EXPECT_GT(video->ItemCount, 0);
    EXPECT_EQ(CSVData::ShopCashList.size(), 3u);
}

TEST_F(CSVDataLoad, SecondLoadChangesNothing) {
    CopyShippedTables();
    CSVData::LoadDataAll();
    ASSERT_TRUE(CSVData::IsLoaded());
    const size_t characters = CSVData::CharacterList.size();
    // The new file has a single row, so a load that read it again would change the count.
    WriteTable("Character",
               "Index,Kind,Sort,Unlock,Name,Price_Kind,Price\n0,0,0,None,Solo,Coin,0\n");
    CSVData::LoadDataAll();
    EXPECT_EQ(CSVData::CharacterList.size(), characters);
}

TEST_F(CSVDataLoad, FillsEveryColumnByName) {
    // Columns in another order than the record's, and a duplicate key replacing its first row.
    WriteTable("ShopCash",
               "ID,Index,Kind,ItemCount,ItemCount_Default,Price,Android_ID,iOS_ID\n"
               "NO_ADS,1,NoAds,1,1,\"$1,99\",a.noads,i.noads\n"
               "COIN_V1,2,Video,30,25,Free,a.video,i.video\n"
               "NO_ADS,9,NoAds,2,2,$2.99,a.noads2,i.noads2\n");
    CSVData::LoadDataAll();
    ASSERT_EQ(CSVData::ShopCashList.size(), 2u);
    // The repeated NO_ADS row takes the place of the first one and is not appended, so it stays at
    // position 0 with Index 9, and COIN_V1 remains second.
    const auto& first = CSVData::ShopCashList[0];
    EXPECT_EQ(first.Index, 9);
    EXPECT_EQ(first.Price, "$2.99");
    const auto& video = CSVData::ShopCashList[1];
    EXPECT_EQ(video.ID, "COIN_V1");
    EXPECT_EQ(video.Kind, "Video");
    EXPECT_EQ(video.ItemCount, 30);
    EXPECT_EQ(video.ItemCount_Default, 25);
    EXPECT_EQ(video.Android_ID, "a.video");
    EXPECT_EQ(video.iOS_ID, "i.video");
    EXPECT_TRUE(CSVData::CharacterList.empty()) << "a missing table gives an empty list";
    EXPECT_NE(Log().find("Dorvik Table - Character"), std::string::npos) << Log();
}

TEST_F(CSVDataLoad, MalformedRowStopsItsTableAndSaysWhere) {
    struct Case {
        const char* name;
        std::string character_rows;
        const char* message;
    };
    const std::string header = "Index,Kind,Sort,Unlock,Name,Price_Kind,Price\n";
    const std::string good = "0,0,1,None,Cat,Coin,0\n1,1,2,Rescue,Bot,Coin,100\n";
    const Case cases[] = {
        {"missing column", good + "2,2,3,None,Blob,Coin\n3,3,4,None,Ok,Coin,5\n",
         "line 4: no 'Price' column"},
        {"unknown unlock", good + "2,2,3,Secret,Blob,Coin,9\n3,3,4,None,Ok,Coin,5\n",
         "line 4: Unlock 'Secret' names no unlock kind"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the reset, the second case would find the tables already loaded and read
        // nothing.
        CSVData::ResetForTests();
        // The old log is removed so that a message from the previous case cannot satisfy this one,
        // and logging is then opened again on a new file.
        fs::remove(dir_ / "test.log");
        engine::LogToFile((dir_ / "test.log").string());
        WriteTable("Character", header + c.character_rows);
        WriteTable("ShopCash",
                   "Index,ID,Kind,ItemCount,ItemCount_Default,Price,Android_ID,iOS_ID\n"
                   "0,COIN_V1,Video,30,30,Free,a,i\n1,BOGUS,X,1,1,1,b,j\n");
        CSVData::LoadDataAll();
        ASSERT_EQ(CSVData::CharacterList.size(), 2u) << "rows before the bad one are kept";
        EXPECT_EQ(CSVData::CharacterList[1].GetUnLock(), CharacterTable::UNLOCK_KIND::Rescue);
        // A bad row ends only its own table: ShopCash is still read after Character stops, and
        // keeps the row before BOGUS.
        EXPECT_EQ(CSVData::ShopCashList.size(), 1u);
        const std::string log = Log();
        EXPECT_NE(log.find("Dorvik Table - Character' " + std::string(c.message)),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("ID 'BOGUS' names no product"), std::string::npos) << log;
    }
}

// Tables that load but give the game little to work with say so, so a bad build is noticed.
TEST_F(CSVDataLoad, ThinTablesAreReported) {
    const std::string char_header = "Index,Kind,Sort,Unlock,Name,Price_Kind,Price\n";
    const std::string shop_header =
        "Index,ID,Kind,ItemCount,ItemCount_Default,Price,Android_ID,iOS_ID\n";
    struct Case {
        const char* name;
        std::string character, shop;
        const char* message;
    };
    const Case cases[] = {
        {"empty character table", "", shop_header + "0,COIN_V1,Video,30,30,Free,a,i\n",
         "table 'CSV/Table/Dorvik Table - Character': no data rows"},
        {"header only", char_header, shop_header + "0,COIN_V1,Video,30,30,Free,a,i\n",
         "table 'CSV/Table/Dorvik Table - Character': no data rows"},
        {"no video reward", char_header + "0,0,0,None,Cat,Coin,0\n",
         shop_header + "0,NO_ADS,NoAds,1,1,1,a,i\n", "no COIN_V1 row"},
        {"negative price", char_header + "0,0,0,None,Cat,Coin,0\n1,1,1,None,Bot,Coin,-50\n",
         shop_header + "0,COIN_V1,Video,30,30,Free,a,i\n",
         "line 3: Price -50 is negative; using 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSVData::ResetForTests();
        fs::remove(dir_ / "test.log");
        engine::LogToFile((dir_ / "test.log").string());
        WriteTable("Character", c.character);
        WriteTable("ShopCash", c.shop);
        CSVData::LoadDataAll();
        EXPECT_NE(Log().find(c.message), std::string::npos) << Log();
        // The negative price is replaced by 0 and not kept. For the two cases without character
        // rows the loop has nothing to check.
        for (const CharacterTable& row : CSVData::CharacterList) EXPECT_GE(row.Price, 0);
    }
}

TEST_F(CSVDataLoad, ByteOrderMarkCostsNoRows) {
    CopyShippedTables();
    const fs::path file = dir_ / "CSV/Table/Dorvik Table - Character.csv";
    std::stringstream text;
    // The whole file is read into memory first, because WriteTable then overwrites the same file.
    text << std::ifstream(file, std::ios::binary).rdbuf();
    // Left in place, the three mark bytes would become part of the first column's name, and a
    // lookup of that column by name would fail.
    WriteTable("Character", "\xEF\xBB\xBF" + text.str());
    CSVData::LoadDataAll();
    EXPECT_EQ(CSVData::CharacterList.size(), 20u);
    EXPECT_EQ(Log(), "");
}

}  // namespace
