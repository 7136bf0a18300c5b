/*
 * Maps a shop row's ID text to its product kind and back, and picks the store identifier for the
 * running platform.
 */
#include "data/shop_cash_table.h"

#include "engine/application.h"

ShopCashTable::ID_KIND ShopCashTable::GetID() const {
    return ParseID(ID).value_or(ID_KIND::COIN_1);
}

const std::string& ShopCashTable::GetSKU() const {
    return engine::Application::IsIOS() ? iOS_ID : Android_ID;
}

std::optional<ShopCashTable::ID_KIND> ShopCashTable::ParseID(std::string_view name) {
    // Names come from IdName, so both directions agree; a new kind must be added to this list and
    // to that switch.
    for (ID_KIND id : {ID_KIND::COIN_1, ID_KIND::NO_ADS, ID_KIND::COIN_V1}) {
        if (name == IdName(id)) return id;
    }
    return std::nullopt;
}

const char* ShopCashTable::IdName(ID_KIND id) {
    switch (id) {
        case ID_KIND::COIN_1:
            return "COIN_1";
        case ID_KIND::NO_ADS:
            return "NO_ADS";
        case ID_KIND::COIN_V1:
            return "COIN_V1";
    }
    return "COIN_1";
}
