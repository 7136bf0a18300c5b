#pragma once
// One title news item as the backend delivers it. Title carries the operators' targeting
// JSON (PlayfabTitleNews); Body is the message the player reads.
#include <chrono>
#include <string>

struct TitleNewsItem {
    std::string NewsId;
    std::string Title;
    std::string Body;
    std::chrono::sys_time<std::chrono::milliseconds> Timestamp{};  // UTC; news lists sort on it
};
