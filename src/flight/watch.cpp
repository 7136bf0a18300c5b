/*
 * Checks a recorded run, hands it to RunTape as a replay and switches to the game scene, while one
 * shared state says whether a run is watched and whether it is over. In that scene, Control waits
 * for the back button or the end of the run and then goes to the lobby. Leaving does not clear the
 * state: that is done by TakeReturn, so Active stays true until it is called.
 */
#include "flight/watch.h"

#include "engine/log.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/time.h"
#include "engine/trace.h"
#include "flight/core/refly.h"
#include "flight/core/run_record.h"
#include "flight/run_tape.h"
#include "framework/zelm_defines.h"
#include "framework/zelm_scene.h"
#include "ui/button.h"

namespace watch {
namespace {
struct State {
    bool active = false;
    bool ended = false;
};
State& state() {
    static State s;
    return s;
}
}  // namespace

bool Start(std::span<const uint8_t> bytes, std::string* reason) {
    const flight::DecodedRun run = flight::DecodeRun(bytes);
    std::string why = run.reason;
    bool ok = run.ok();
    if (ok) {
        // The rules are checked before the scene changes: a record of other rules never flies.
        const flight::RunStepper check(run.record);
        // A run that is already over before its first step cannot be flown; the result then
        // carries the reason.
        ok = !check.Done();
        if (!ok) why = check.result().reason;
    }
    if (!ok) {
        engine::LogWarning("Run not watched: {}", why);
        if (reason) *reason = why;
        return false;
    }
    // Replacing the whole state also clears the end flag of an earlier run, before the new replay
    // can set it.
    state() = {.active = true, .ended = false};
    RunTape::SetReplay(run.record, [](const flight::RunOutcome&, bool) { state().ended = true; });
    engine::Trace::Emit("watch_start",
                        {{"score", run.record.claim.score}, {"character", run.record.character}});
    ZelmDefines::Go(Zelm_Scene::SceneName::SceneGame);
    return true;
}

bool StartFromBase64(const std::string& text, std::string* reason) {
    const auto bytes = flight::RunFromBase64(text);
    if (!bytes) {
        engine::LogWarning("Run not watched: the record is not base64");
        if (reason) *reason = "the record is not base64";
        return false;
    }
    return Start(*bytes, reason);
}

bool Active() {
    return state().active;
}

bool Ended() {
    return state().active && state().ended;
}

void Leave() {
    ZelmDefines::Go(Zelm_Scene::SceneName::SceneLobby);
}

bool TakeReturn() {
    // The first call after a watched run clears everything, so a second one returns false.
    if (!state().active) return false;
    state() = {};
    RunTape::ClearReplay();
    return true;
}

void Control::Start() {
    if (btn_back)
        btn_back->onClick.push_back([this] {
            // The timer in Update uses the same flag, so the scene change is asked for once,
            // whichever comes first.
            if (leaving_) return;
            leaving_ = true;
            ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::Button);
            Leave();
        });
    // The record flies the run; a touch or a key on the jump button would change it.
    if (btn_jump)
        if (auto* hit = btn_jump->gameObject()->GetComponent<engine::BoxCollider2D>())
            hit->SetEnabled(false);
}

void Control::Update() {
    // Checked on every update, so the object is hidden again if something activates it later.
    if (go_best && go_best->activeSelf()) go_best->SetActive(false);
    if (leaving_ || !Ended()) return;
    // Unscaled time keeps the wait running even if the game time is slowed or stopped.
    after_end_ += engine::Time::UnscaledDeltaTime();
    if (after_end_ < kEndSeconds) return;
    leaving_ = true;
    Leave();
}

}  // namespace watch
