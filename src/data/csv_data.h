#pragma once
// The game's fixed tables, loaded once per process from the text resources
// "CSV/Table/Dorvik Table - <KEY>" and only read afterwards. A malformed row (a missing
// column, an Unlock or ID that names nothing) is reported with its file and line, and the
// table keeps the rows before it.
#include <cstdint>
#include <string>
#include <vector>

#include "data/character_table.h"
#include "data/shop_cash_table.h"

class CSVData {
public:
    enum class KEY { ShopCash = 0, Character = 1 };

    static inline std::vector<ShopCashTable> ShopCashList;
    static inline std::vector<CharacterTable> CharacterList;

    // Loads both tables the first time; later calls do nothing.
    static void LoadDataAll();
    static bool IsLoaded() { return loaded; }
    // Tests only: forgets the tables so the next LoadDataAll reads them again.
    static void ResetForTests();

    static const char* KeyName(KEY key);
    static std::string ResourcePath(KEY key);  // "CSV/Table/Dorvik Table - Character"

    // Cell text converters (C locale: '.' decimal point, no digit grouping).
    static std::string ObjectToString(const std::string& value) { return value; }
    // As an integer; when that fails or gives 0, as a float truncated toward zero; else 0.
    static int32_t ObjectToInt(const std::string& value);
    static float ObjectToFloat(const std::string& value);
    static int64_t ObjectToLong(const std::string& value);

    // The first argument only picks the converter.
    static int32_t GetValue(int32_t, const std::string& value) { return ObjectToInt(value); }
    static float GetValue(float, const std::string& value) { return ObjectToFloat(value); }
    static int64_t GetValue(int64_t, const std::string& value) { return ObjectToLong(value); }
    static std::string GetValue(const std::string&, const std::string& value) { return value; }

private:
    static inline bool loaded = false;
};
