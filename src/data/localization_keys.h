#pragma once
// Localisation keys (ZelmDefines::CSV): each key's name is the key in the localisation table,
// so the names below are data. Lobby_Option_ON/OFF and Lobby_Quality_High/Low are read as
// "first + 1" by the settings popup: keep each pair adjacent and in this order.
#include <optional>
#include <string_view>

enum class CSV {
    Base_MoreGames = 0,
    Base_OK = 1,
    Base_Yes = 2,
    Base_Cancel = 3,
    Base_No = 4,
    Base_Quit = 5,
    Base_SaveQuit = 6,
    Base_Notice = 7,
    Base_Music = 8,
    Base_SFX = 9,
    Base_Vibration = 10,
    Base_Quality = 11,
    Base_Notification = 12,
    Base_Statistics = 13,
    Base_Help = 14,
    Base_Review = 15,
    Base_Contact = 16,
    Base_Language = 17,
    Base_Option = 18,
    Base_Close = 19,
    Base_Share = 20,
    Base_Official = 21,
    Base_Coupon = 22,
    Base_FreeShop = 23,
    Base_CloudStoage = 24,
    Base_Save = 25,
    Base_Load = 26,
    Base_Save_Confirm = 27,
    Base_Load_Confirm = 28,
    Base_Save_Complete = 29,
    Base_Detail = 30,
    Base_Restore = 31,
    Base_Purchase_Already = 32,
    Base_Internet_Check = 33,
    Base_GameCenter_LoginGuide = 34,
    Permission_GET_ACCOUNTS = 35,
    Permission_READ_EXTERNAL_STORAGE = 36,
    Permission_WRITE_EXTERNAL_STORAGE = 37,
    Title_GameName = 38,
    Lobby_Notification_Coupon = 39,
    Lobby_TitleNews_Update = 40,
    Lobby_Player_Ban = 41,
    Lobby_ShareText = 42,
    Lobby_Clipboard_Copy = 43,
    Lobby_Review = 44,
    Lobby_ChangeName_Fail = 45,
    Lobby_ChangeName_Detail = 46,
    Lobby_Coupon_NotFind1 = 47,
    Lobby_Coupon_NotFind2 = 48,
    Lobby_Translate_Donate = 49,
    Lobby_Translate_Mail1 = 50,
    Lobby_Translate_Mail2 = 51,
    Lobby_Translate_Mail3 = 52,
    Lobby_Translate_Mail4 = 53,
    Lobby_Reward = 54,
    Lobby_Quality_High = 55,
    Lobby_Quality_Low = 56,
    Lobby_Option_ON = 57,
    Lobby_Option_OFF = 58,
};

inline constexpr int kCSVCount = 59;

// The key string of a value ("Base_Quit"); "" for a value outside the list.
const char* CSVName(CSV key);
// The value whose name is `name`, if any.
std::optional<CSV> CSVFromName(std::string_view name);
// Lets the event bus and logs print keys by name.
inline std::string_view EnumName(CSV key) {
    return CSVName(key);
}
