/*
 * Fills the two static table lists from CSV rows and converts cell text to numbers. LoadDataAll
 * runs one loader per table; each takes keyed rows from CSVReader, passes them through a RowFiller
 * and appends the record only if the filler is still ok. The first failed row ends its own table
 * and leaves the other one unaffected. Numeric cells are more lenient: unreadable text becomes 0
 * with a warning and the row stays.
 */
#include "data/csv_data.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "data/csv_reader.h"
#include "engine/log.h"

namespace {

constexpr const char* kTablePrefix = "CSV/Table/Dorvik Table - ";

std::string_view TrimSpace(std::string_view s) {
    // The set is spelled out, so trimming does not depend on the locale.
    constexpr std::string_view kSpace = " \t\n\v\f\r";
    const size_t first = s.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// Whole-text parses: surrounding white space and a leading '+' are allowed, nothing else.
template <typename T>
std::optional<T> ParseWhole(std::string_view text) {
    text = TrimSpace(text);
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
        // from_chars reads a minus sign itself, so without this test the text would pass as -1.
        if (!text.empty() && text[0] == '-') return std::nullopt;  // "+-1"
    }
    if (text.empty()) return std::nullopt;
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: "12abc" parses without an error but stops early, while a number too
    // large for T reports one.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<int32_t> TryInt(std::string_view text) {
    // A zero falls through to the float parse: "0" gives 0 again, but text the integer parse
    // refuses, such as "12.9", gives 12.
    if (auto i = ParseWhole<int32_t>(text); i && *i != 0) return i;
    auto f = ParseWhole<float>(text);
    // from_chars accepts "inf" and "nan" as floats, and neither has an integer value.
    if (!f || !std::isfinite(*f)) return std::nullopt;
    // Saturate: a cast of an out-of-range float is undefined and would give a nonsense price.
    const double t = std::trunc(static_cast<double>(*f));
    // Compared as double, which holds both int32 limits exactly. "3000000000" overflows the
    // integer parse, arrives here as 3e9 and ends as 2147483647.
    if (t <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (t >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(t);
}

// Fills one record from a row, column by column; stops at the first column the row lacks.
class RowFiller {
public:
    // Keeps references only, so the file name and the row must outlive the filler.
    RowFiller(const std::string& file, const CSVReader::KeyedRow& row) : file_(file), row_(row) {}

    bool ok() const { return ok_; }

    void Int(const char* column, int32_t& out) {
        const std::string* text = Cell(column);
        if (!text) return;
        // A written "0" parses and passes silently; an empty cell or a word is what warns.
        if (!TryInt(*text)) {
            engine::LogWarning("table '{}' line {}: column '{}' holds '{}', not a number; using 0",
                               file_, row_.line, column, *text);
        }
        out = CSVData::ObjectToInt(*text);
    }
    void Text(const char* column, std::string& out) {
        if (const std::string* text = Cell(column)) out = *text;
    }
    void Fail(const std::string& what) {
        // Only the first failure of a row is logged; after it Cell returns null, and the remaining
        // fields keep their defaults.
        if (!ok_) return;
        ok_ = false;
        engine::LogError("table '{}' line {}: {}; loading of this table stopped here", file_,
                         row_.line, what);
    }

private:
    const std::string* Cell(const char* column) {
        if (!ok_) return nullptr;
        const auto it = row_.row.find(column);
        if (it == row_.row.end()) {
            Fail(fmt::format("no '{}' column", column));
            return nullptr;
        }
        return &it->second;
    }

    const std::string& file_;
    const CSVReader::KeyedRow& row_;
    bool ok_ = true;
};

std::vector<ShopCashTable> LoadShopCash(const std::string& file) {
    std::vector<ShopCashTable> list;
    for (const auto& row : CSVReader::ReadForDictionary(file)) {
        ShopCashTable rec;
        RowFiller fill(file, row);
        fill.Int("Index", rec.Index);
        fill.Text("ID", rec.ID);
        fill.Text("Kind", rec.Kind);
        fill.Int("ItemCount", rec.ItemCount);
        fill.Int("ItemCount_Default", rec.ItemCount_Default);
        fill.Text("Android_ID", rec.Android_ID);
        fill.Text("iOS_ID", rec.iOS_ID);
        fill.Text("Price", rec.Price);
        // ok() is tested first, so a missing ID column is not reported a second time as an unknown
        // product.
        if (fill.ok() && !ShopCashTable::ParseID(rec.ID)) {
            fill.Fail(fmt::format("ID '{}' names no product", rec.ID));
        }
        // Leaves before the push, so a half-filled record never enters the list.
        if (!fill.ok()) break;
        list.push_back(std::move(rec));
    }
    // Looks at the rows that were kept, so the warning also appears when loading stopped before
    // the COIN_V1 row or the table is empty.
    const bool has_video_reward = std::any_of(list.begin(), list.end(), [](const auto& rec) {
        return rec.GetID() == ShopCashTable::ID_KIND::COIN_V1;
    });
    if (!has_video_reward)
        engine::LogWarning("table '{}': no COIN_V1 row; a watched video will give no coins", file);
    return list;
}

std::vector<CharacterTable> LoadCharacters(const std::string& file) {
    std::vector<CharacterTable> list;
    for (const auto& row : CSVReader::ReadForDictionary(file)) {
        CharacterTable rec;
        RowFiller fill(file, row);
        fill.Int("Index", rec.Index);
        fill.Int("Kind", rec.Kind);
        fill.Int("Sort", rec.Sort);
        fill.Text("Unlock", rec.Unlock);
        fill.Text("Name", rec.Name);
        fill.Text("Price_Kind", rec.PriceKind);
        fill.Int("Price", rec.Price);
        if (fill.ok() && rec.Price < 0) {
            // A negative price would pay the buyer.
            engine::LogWarning("table '{}' line {}: Price {} is negative; using 0", file, row.line,
                               rec.Price);
            rec.Price = 0;
        }
        // An unknown name has to stop the table here, because GetUnLock would later read it as
        // None, a character that can be bought at once.
        if (fill.ok() && !CharacterTable::ParseUnlock(rec.Unlock)) {
            fill.Fail(fmt::format("Unlock '{}' names no unlock kind", rec.Unlock));
        }
        if (!fill.ok()) break;
        list.push_back(std::move(rec));
    }
    return list;
}

}  // namespace

void CSVData::LoadDataAll() {
    if (loaded) return;
    loaded = true;  // set first: a failing table is not retried on every lobby entry
    // The lists are replaced as a whole, so code holding references to their rows must not keep
    // them across ResetForTests and a new load.
    ShopCashList = LoadShopCash(ResourcePath(KEY::ShopCash));
    CharacterList = LoadCharacters(ResourcePath(KEY::Character));
}

void CSVData::ResetForTests() {
    loaded = false;
    ShopCashList.clear();
    CharacterList.clear();
}

const char* CSVData::KeyName(KEY key) {
    switch (key) {
        case KEY::ShopCash:
            return "ShopCash";
        case KEY::Character:
            return "Character";
    }
    // Reached only by a value cast from outside the enum.
    return "ShopCash";
}

std::string CSVData::ResourcePath(KEY key) {
    return std::string(kTablePrefix) + KeyName(key);
}

int32_t CSVData::ObjectToInt(const std::string& value) {
    // Unreadable text and a real zero look the same to the caller; RowFiller calls TryInt itself
    // to tell them apart.
    return TryInt(value).value_or(0);
}

float CSVData::ObjectToFloat(const std::string& value) {
    // Unlike the integer path, "inf" and "nan" pass through unchanged.
    return ParseWhole<float>(value).value_or(0.0f);
}

int64_t CSVData::ObjectToLong(const std::string& value) {
    // There is no float fallback here: "12.5" gives 0, not 12.
    return ParseWhole<int64_t>(value).value_or(0);
}
