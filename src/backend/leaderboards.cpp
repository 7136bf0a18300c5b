/*
 * Gives screens free functions for leaderboards and translates between board names and statistic
 * versions. Requests are passed to the live wrapper, ranks are read from PlayFabCenter.
 */
#include "backend/leaderboards.h"

#include <fmt/format.h>

#include <charconv>

#include "backend/play_fab_base.h"
#include "backend/play_fab_center.h"

namespace leaderboards {

// "DailyScore@120" gives DailyScore and version 120. The last '@' counts, and whatever does not
// end in a whole number from 0 up to the int32_t limit, such as "A@", "@5" or "A@1x", is taken
// whole as a statistic without a version.
Board ParseBoard(const std::string& board) {
    const size_t at = board.rfind('@');
    if (at == std::string::npos || at == 0 || at + 1 == board.size()) return {board, std::nullopt};
    int32_t version = 0;
    const char* first = board.data() + at + 1;
    const char* last = board.data() + board.size();
    auto [end, ec] = std::from_chars(first, last, version);
    if (ec != std::errc() || end != last || version < 0) return {board, std::nullopt};
    return {board.substr(0, at), version};
}

std::string VersionBoard(const std::string& statistic, int64_t version) {
    return fmt::format("{}@{}", statistic, version);
}

void RequestPage(const std::string& board, int start, int count) {
    if (PlayFabBase* backend = PlayFabBase::Instance())
        backend->RequestGetLeaderboard(board, start, count);
}

void RequestAroundPlayer(const std::string& board, int count) {
    if (PlayFabBase* backend = PlayFabBase::Instance())
        backend->RequestGetLeaderboardAroundPlayer(board, count);
}

int MyRank(const std::string& board) {
    return PlayFabCenter::GetMyRank(board);
}

std::optional<backend::client::PlayerLeaderboardEntry> MyRankEntry(const std::string& board) {
    return PlayFabCenter::GetMyRankEntry(board);
}

}  // namespace leaderboards
