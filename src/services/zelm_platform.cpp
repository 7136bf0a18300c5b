/*
 * Signs the player in to a game service and reports achievements to it through a provider. Start
 * fills the table from achievement kind to service id out of the configuration, then may sign in.
 * Login tries a silent or an interactive sign-in, and both end in SignedIn, which stores the
 * account and answers ActionLogin. Requests for unlocking, loading or showing pass through
 * SignedInOrLogin first. Provider answers may come late, so the callbacks that use this object
 * check a watch before touching it.
 */
#include "services/zelm_platform.h"

#include "engine/log.h"
#include "engine/trace.h"
#include "services/service_config.h"

using services::AchievementState;
using services::GameServiceAccount;

std::optional<Zelm_Platform::ACHIEVEMENT_KIND> Zelm_Platform::KindFromName(std::string_view name) {
    // Walks the values 0 to kKindCount - 1, so the enumerators must stay without gaps and the
    // count must grow with them; a kind beyond it would not be found.
    for (int i = 0; i < kKindCount; ++i) {
        auto kind = static_cast<ACHIEVEMENT_KIND>(i);
        if (EnumName(kind) == name) return kind;
    }
    return std::nullopt;
}

void Zelm_Platform::Awake() {
    if (!instance) instance = this;
}

void Zelm_Platform::Start() {
    // Filled before the sign-in, so that a handler run by Login already finds the ids.
    FillAchievementIds();
    if (sign_in_at_start) Login();
}

void Zelm_Platform::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void Zelm_Platform::SetProvider(std::unique_ptr<services::GameServiceProvider> provider) {
    provider_ = std::move(provider);
}

void Zelm_Platform::FillAchievementIds() {
    achievementDic.clear();
    // Names that match no kind are skipped, and a kind configured twice keeps the later id.
    for (const auto& setting : services::Config().achievements)
        if (auto kind = KindFromName(setting.kind)) achievementDic[*kind] = std::string(setting.id);
}

// Null when the kind has no configured id. The pointer goes into achievementDic and is good until
// that entry is removed, as FillAchievementIds does by clearing the map.
const std::string* Zelm_Platform::IdOf(ACHIEVEMENT_KIND kind) const {
    auto it = achievementDic.find(kind);
    return it == achievementDic.end() ? nullptr : &it->second;
}

void Zelm_Platform::Login() {
    if (!IsAvailable()) {
        is_login = false;
        // The handler is moved out and the member cleared before the call, so the handler can set
        // a new ActionLogin without having it wiped afterwards.
        if (auto action = std::move(ActionLogin)) {
            ActionLogin = nullptr;
            action(false);
        }
        return;
    }
    // A remembered account goes straight to the interactive sign-in; otherwise the silent one is
    // tried first and the interactive one follows if it is refused.
    if (provider_->HasLastSignedInAccount()) {
        Interactive();
        return;
    }
    auto watch = Watch();
    provider_->SilentSignIn([this, watch](bool ok, const GameServiceAccount& account) {
        // The component may be destroyed while the service is working; this check must come before
        // any use of this.
        if (!watch.Alive()) return;
        if (ok)
            SignedIn(account);
        else
            Interactive();
    });
}

void Zelm_Platform::Interactive() {
    auto watch = Watch();
    // A refused sign-in changes nothing: ActionLogin stays for a later success.
    provider_->InteractiveSignIn([this, watch](bool ok, const GameServiceAccount& account) {
        if (watch.Alive() && ok) SignedIn(account);
    });
}

// The account fields and is_login are set before the handler runs, so it sees a finished sign-in.
void Zelm_Platform::SignedIn(const GameServiceAccount& account) {
    player_name = account.display_name;
    player_id = account.id;
    player_token = account.id_token;
    is_login = true;
    if (auto action = std::move(ActionLogin)) {
        ActionLogin = nullptr;
        action(true);
    }
}

bool Zelm_Platform::SignedInOrLogin() {
    if (is_login) return true;
    Login();
    // False even if Login finished within the call: the present request is given up, and the
    // caller has to repeat it.
    return false;
}

void Zelm_Platform::SuccessAchievements(ACHIEVEMENT_KIND kind) {
    // Traced before the sign-in check, so achievements that are then dropped appear in the trace
    // too.
    engine::Trace::Emit("achievement", {{"kind", EnumValueName(kind)}});
    if (!SignedInOrLogin()) return;
    const std::string* id = IdOf(kind);
    if (id && provider_->HasAchievementsClient()) provider_->Unlock(*id);
}

// Starts no sign-in, unlike SuccessAchievements; a missing id, provider or achievements client
// simply ends it.
void Zelm_Platform::UpdateAchievements(ACHIEVEMENT_KIND kind, int state) {
    const std::string* id = IdOf(kind);
    if (!id || !provider_ || !provider_->HasAchievementsClient()) return;
    if (state == static_cast<int>(AchievementState::Revealed))
        provider_->Reveal(*id);
    else if (state == static_cast<int>(AchievementState::Unlocked))
        provider_->Unlock(*id);
}

void Zelm_Platform::ResetAchievements() {
    SignedInOrLogin();
}

void Zelm_Platform::GetAchievements() {
    if (!SignedInOrLogin()) return;
    auto watch = Watch();
    provider_->LoadAchievements(
        [this, watch](bool ok, std::vector<services::AchievementInfo> list) {
            if (!watch.Alive() || !ok) return;
            // Counted afresh from each answer: a list of 15 with 4 unlocked gives total 15 and
            // complete 4. A failed load keeps the earlier counts and sends no event.
            achievement_complete = 0;
            achievement_total = static_cast<int>(list.size());
            for (const auto& a : list)
                if (a.state == AchievementState::Unlocked) ++achievement_complete;
            EventManager::Broadcast(EVENT::GET_ACHIEVEMENTS);
        });
}

void Zelm_Platform::ShowAchievementsUI() {
    if (!SignedInOrLogin()) return;
    if (provider_->HasAchievementsClient()) provider_->ShowAchievements([](bool) {});
}

void Zelm_Platform::ShowLeaderBoardsUI() {
    if (!SignedInOrLogin()) return;
    provider_->ShowLeaderboards([](bool) {});
}
