/*
 * Converts between CSV values and their key strings through one array whose index is the value.
 * CSVName is a checked index into it and CSVFromName searches it, so a string moved out of its
 * place changes the answers of both.
 */
#include "data/localization_keys.h"

#include <array>

namespace {

// Indexed by value; the static_assert below keeps it in step with the enumeration.
constexpr std::array<const char*, kCSVCount> kNames = {
    "Base_MoreGames",
    "Base_OK",
    "Base_Yes",
    "Base_Cancel",
    "Base_No",
    "Base_Quit",
    "Base_SaveQuit",
    "Base_Notice",
    "Base_Music",
    "Base_SFX",
    "Base_Vibration",
    "Base_Quality",
    "Base_Notification",
    "Base_Statistics",
    "Base_Help",
    "Base_Review",
    "Base_Contact",
    "Base_Language",
    "Base_Option",
    "Base_Close",
    "Base_Share",
    "Base_Official",
    "Base_Coupon",
    "Base_FreeShop",
    "Base_CloudStoage",
    "Base_Save",
    "Base_Load",
    "Base_Save_Confirm",
    "Base_Load_Confirm",
    "Base_Save_Complete",
    "Base_Detail",
    "Base_Restore",
    "Base_Purchase_Already",
    "Base_Internet_Check",
    "Base_GameCenter_LoginGuide",
    "Permission_GET_ACCOUNTS",
    "Permission_READ_EXTERNAL_STORAGE",
    "Permission_WRITE_EXTERNAL_STORAGE",
    "Title_GameName",
    "Lobby_Notification_Coupon",
    "Lobby_TitleNews_Update",
    "Lobby_Player_Ban",
    "Lobby_ShareText",
    "Lobby_Clipboard_Copy",
    "Lobby_Review",
    "Lobby_ChangeName_Fail",
    "Lobby_ChangeName_Detail",
    "Lobby_Coupon_NotFind1",
    "Lobby_Coupon_NotFind2",
    "Lobby_Translate_Donate",
    "Lobby_Translate_Mail1",
    "Lobby_Translate_Mail2",
    "Lobby_Translate_Mail3",
    "Lobby_Translate_Mail4",
    "Lobby_Reward",
    "Lobby_Quality_High",
    "Lobby_Quality_Low",
    "Lobby_Option_ON",
    "Lobby_Option_OFF",
};

// Compares only the last enumerator with the count, 58 + 1 == 59. A new last key needs its name
// here, a raised kCSVCount and its string at the same place in kNames.
static_assert(static_cast<int>(CSV::Lobby_Option_OFF) + 1 == kCSVCount,
              "kCSVCount is the key count");

}  // namespace

// Takes a value cast from any int, since the range test comes before the index.
const char* CSVName(CSV key) {
    const int i = static_cast<int>(key);
    return i >= 0 && i < kCSVCount ? kNames[static_cast<size_t>(i)] : "";
}

// Searches in value order and minds case: Base_OK gives the value 1, base_ok gives nothing.
std::optional<CSV> CSVFromName(std::string_view name) {
    for (int i = 0; i < kCSVCount; ++i)
        if (name == kNames[static_cast<size_t>(i)]) return static_cast<CSV>(i);
    return std::nullopt;
}
