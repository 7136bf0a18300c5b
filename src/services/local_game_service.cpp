/*
 * Plays the part of an online game service with a local account and achievement list. The
 * constructor builds the list from the settings' listing, then lays the saved states over it;
 * later changes are made in memory and written out whole. The player id is read at the same time,
 * or made at the first sign-in that is accepted. Every request answers through its callback before
 * returning, and without a data folder everything works but lasts only for this run.
 */
#include "services/local_game_service.h"

#include <random>

#include "engine/log.h"
#include "services/json_file.h"

namespace services {
namespace {

constexpr const char* kAccountFile = "game_service.json";
constexpr const char* kAchievementsFile = "achievements.json";
constexpr int kFileVersion = 1;

const char* StateName(AchievementState s) {
    switch (s) {
        case AchievementState::Unlocked:
            return "unlocked";
        case AchievementState::Revealed:
            return "revealed";
        case AchievementState::Hidden:
            return "hidden";
    }
    // Reached only by a value outside the enum; it matches the fallback used when reading.
    return "revealed";
}

// An unknown name reads as revealed, so an odd entry in the file never grants an achievement.
AchievementState StateFromName(const std::string& name) {
    if (name == "unlocked") return AchievementState::Unlocked;
    if (name == "hidden") return AchievementState::Hidden;
    return AchievementState::Revealed;
}

// Not from the game's seeded streams: two players with the same seed are still two players.
std::string NewPlayerId() {
    std::random_device device;
    std::uniform_int_distribution<int> hex(0, 15);
    // Sixteen hex digits follow the prefix, giving 22 characters in all.
    std::string id = "local-";
    for (int i = 0; i < 16; ++i) id += "0123456789abcdef"[hex(device)];
    return id;
}

}  // namespace

LocalGameService::LocalGameService(Settings settings) : settings_(std::move(settings)) {
    // The default clock is filled in here so that Unlock can call it without a test.
    if (!settings_.clock)
        settings_.clock = [] {
            return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count());
        };
    LoadFiles();
}

std::filesystem::path LocalGameService::AchievementsFile() const {
    return settings_.data_dir / kAchievementsFile;
}
std::filesystem::path LocalGameService::AccountFile() const {
    return settings_.data_dir / kAccountFile;
}

void LocalGameService::LoadFiles() {
    achievements_.clear();
    // The listing goes in first, so the list is complete even when no file exists or an early
    // return follows.
    for (const auto& [kind, id] : settings_.listing) achievements_.push_back({kind, id});
    if (settings_.data_dir.empty()) return;  // nowhere to keep anything: this run only
    if (auto account = ReadJsonFile(AccountFile())) {
        auto it = account->find("player_id");
        // An empty or non-text id is ignored, which leaves player_id_ empty and lets PlayerId make
        // a new one.
        if (it != account->end() && it->is_string() && !it->get<std::string>().empty())
            player_id_ = it->get<std::string>();
    }
    auto stored = ReadJsonFile(AchievementsFile());
    if (!stored) return;
    auto list = stored->find("achievements");
    if (list == stored->end() || !list->is_array()) return;
    for (const auto& entry : *list) {
        if (!entry.is_object()) continue;
        // Matched by id: the listing decides what exists, the file only what was earned.
        LocalAchievement* a = Find(entry.value("id", std::string()));
        if (!a) continue;
        const auto state = entry.find("state");
        if (state != entry.end() && state->is_string())
            a->state = StateFromName(state->get<std::string>());
        const auto at = entry.find("unlocked_at");
        if (at != entry.end() && at->is_number_integer()) a->unlocked_at = at->get<int64_t>();
        // A time belongs only to an unlocked entry: "revealed" with 1700000000 loads as 0.
        if (a->state != AchievementState::Unlocked) a->unlocked_at = 0;
    }
}

bool LocalGameService::SaveAchievements() const {
    if (settings_.data_dir.empty()) return false;
    nlohmann::json list = nlohmann::json::array();
    for (const auto& a : achievements_) {
        nlohmann::json entry{{"kind", a.kind}, {"id", a.id}, {"state", StateName(a.state)}};
        // A locked entry's 0 is written as null. On loading, null is not an integer, so the field
        // keeps its default 0.
        entry["unlocked_at"] = a.unlocked_at ? nlohmann::json(a.unlocked_at) : nlohmann::json();
        list.push_back(std::move(entry));
    }
    nlohmann::json file{{"version", kFileVersion}, {"achievements", std::move(list)}};
    return WriteJsonFile(AchievementsFile(), file);
}

std::string LocalGameService::PlayerId() {
    if (!player_id_.empty()) return player_id_;
    // Set in memory before the write, so a failed save still gives the same id for the rest of the
    // run.
    player_id_ = NewPlayerId();
    if (settings_.data_dir.empty()) return player_id_;
    if (!WriteJsonFile(AccountFile(), {{"version", kFileVersion}, {"player_id", player_id_}}))
        engine::LogWarning("The game service's player id could not be kept; it lasts this run");
    return player_id_;
}

// The pointer leads into achievements_, which keeps its size after loading. A linear search is
// enough for a short list.
LocalAchievement* LocalGameService::Find(const std::string& id) {
    for (auto& a : achievements_)
        if (a.id == id) return &a;
    return nullptr;
}

// True once an id was loaded or made, so it is false on a first run until a sign-in succeeds.
bool LocalGameService::HasLastSignedInAccount() const {
    return !player_id_.empty();
}

void LocalGameService::SilentSignIn(SignInDone done) {
    // Tested before PlayerId is called: a refused sign-in neither makes an id nor writes the
    // account file.
    if (settings_.refuse_sign_in || !settings_.available) {
        done(false, {});
        return;
    }
    done(true, {PlayerId(), settings_.player_name, ""});
}

void LocalGameService::InteractiveSignIn(SignInDone done) {
    // There is no dialog to show, so the answer is the same as for the silent way.
    SilentSignIn(std::move(done));
}

void LocalGameService::Unlock(const std::string& id) {
    LocalAchievement* a = Find(id);
    if (!a) {
        engine::LogWarning("Game service: no achievement with id '{}'", id);
        return;
    }
    if (a->state == AchievementState::Unlocked) return;  // the first unlock time stays
    a->state = AchievementState::Unlocked;
    a->unlocked_at = settings_.clock();
    // The whole list is rewritten for each change; the new state holds in memory even if nothing
    // could be saved.
    SaveAchievements();
}

void LocalGameService::Reveal(const std::string& id) {
    LocalAchievement* a = Find(id);
    // Only a hidden achievement moves, so revealing one that is unlocked cannot take it back.
    if (!a || a->state != AchievementState::Hidden) return;
    a->state = AchievementState::Revealed;
    SaveAchievements();
}

void LocalGameService::LoadAchievements(
    std::function<void(bool, std::vector<AchievementInfo>)> done) {
    std::vector<AchievementInfo> list;
    for (const auto& a : achievements_) list.push_back({a.id, a.state});
    done(true, std::move(list));
}

void LocalGameService::ShowAchievements(std::function<void(bool)> done) {
    // Without a screen function the answer is false; otherwise it is whatever the screen reports.
    done(settings_.open_achievements && settings_.open_achievements(achievements_));
}

void LocalGameService::ShowLeaderboards(std::function<void(bool)> done) {
    done(settings_.open_leaderboards && settings_.open_leaderboards());
}

}  // namespace services
