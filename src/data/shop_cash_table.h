#pragma once
// One row of the shop table: a product, its amount and its store identifiers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class ShopCashTable {
public:
    enum class ID_KIND {
        COIN_1 = 0,
        NO_ADS = 1,
        COIN_V1 = 2,  // coins for watching a rewarded video; ItemCount is the amount
    };

    int32_t Index = 0;
    std::string ID;
    std::string Kind;
    int32_t ItemCount = 0;
    int32_t ItemCount_Default = 0;
    std::string Price;
    std::string Android_ID;
    std::string iOS_ID;

    // The product that ID names; COIN_1 when it names none (loading refuses such rows).
    ID_KIND GetID() const;
    // The store product identifier of the running platform: iOS_ID on iOS, else Android_ID.
    const std::string& GetSKU() const;
    ShopCashTable Clone() const { return *this; }

    // Exact, case-sensitive name match.
    static std::optional<ID_KIND> ParseID(std::string_view name);
    static const char* IdName(ID_KIND id);
};
