#pragma once
// The targeting record operators write as JSON into a news item's title. A member the text
// lacks keeps its default, so "{}" is a daily notice for everyone.
#include <optional>
#include <string>
#include <string_view>

struct PlayfabTitleNews {
    int Show = 0;                     // 0: once per day; anything else: once ever
    std::string Locale = "Global";    // "Global" or one language name
    std::string Platform = "Global";  // "Global" or one platform name
    std::string UserId;               // a backend id this news is meant for, whatever else it says
    std::string URL;                  // offered to open from the message box when set

    // The record in `json`; nullopt when it is not a JSON object or a member has the wrong type.
    static std::optional<PlayfabTitleNews> FromJson(std::string_view json);
};

// The date part of daily notice marks: today's local date, "MM/dd/yyyy".
std::string NoticeDate();
// Pins the date that NoticeDate() reports; "" goes back to the clock (tests).
void SetNoticeDateForTests(std::string date);
