/*
 * Plays a parsed script against the running game as if a player were touching, typing and pressing
 * keys. Step is called with the game time and first ends what earlier steps began, then runs the
 * actions now due; Run turns each into input, and touches go through the camera, so they meet the
 * same obstacles as a real finger. There is one finger, whose state in finger_ links a press to
 * its later release, a tap to its lift and a drag to its moves.
 */
#include "app/script_runner.h"

#include <algorithm>

#include "app/ui_probe.h"
#include "engine/application.h"
#include "engine/automation.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/platform.h"
#include "engine/pointer.h"
#include "engine/trace.h"
#include "engine/world.h"
#include "ui/camera.h"

namespace dorvik {

namespace {
// Game time from a drag's touch-down to its lift.
constexpr double kDragSeconds = 0.25;

// "Menu_Main/btn_start": the object's names from the top of the scene, for messages.
std::string PathOf(const engine::GameObject* o) {
    std::string path = o->name();
    // The topmost object is left out of the path, unless it is the object asked about.
    for (const engine::GameObject* p = o->parent(); p && p->parent(); p = p->parent())
        path = p->name() + "/" + path;
    return path;
}

// An object counts as within itself, and a null object is within nothing.
bool Within(const engine::GameObject* o, const engine::GameObject* ancestor) {
    for (; o; o = o->parent())
        if (o == ancestor) return true;
    return false;
}
}  // namespace

bool ScriptRunner::HasScreenshots() const {
    return std::any_of(actions_.begin(), actions_.end(),
                       [](auto& a) { return a.verb == "screenshot"; });
}

// A failure is recorded and logged but does not stop the script; later actions still run.
void ScriptRunner::Fail(const engine::ScriptAction& a, const std::string& why) {
    errors_.push_back(fmt::format("script line {}: {}", a.line, why));
    engine::LogError("{}", errors_.back());
}

engine::GameObject* ScriptRunner::Resolve(const engine::ScriptAction& a) {
    engine::GameObject* o = engine::GameObject::Find(a.arg);
    if (!o) Fail(a, fmt::format("no active object named '{}' at {:.2f} s", a.arg, a.time));
    return o;
}

// Puts the finger on the object's middle and returns true only if the touch would really reach it.
// A refusal leaves the finger as it was, so callers set lift_next or dragging only after success.
bool ScriptRunner::Down(const engine::ScriptAction& a, engine::GameObject* o) {
    if (finger_.down) {
        Fail(a, fmt::format("{} {}: the finger is still down from line {}", a.verb, a.arg,
                            finger_.line));
        return false;
    }
    const ui::Camera::Aim aim = ui::Camera::AimAt(o);
    if (!aim.reaches) {
        // Names what is in the way, or the likeliest reason why nothing would take the touch; the
        // order matters, as an object off the screen is reported as such even when touch is
        // blocked too.
        std::string what = aim.taker                ? PathOf(aim.taker)
                           : !aim.on_screen         ? "nothing (it is off the screen)"
                           : !ui::Camera::TouchOn() ? "nothing (touch is blocked)"
                                                    : "nothing";
        Fail(a, fmt::format("{} {}: a touch at its middle ({:.0f}, {:.0f} px) would reach {}",
                            a.verb, a.arg, aim.pixels.x, aim.pixels.y, what));
        return false;
    }
    ui::Camera::Touch({engine::PointerEvent::Type::Down, aim.pixels});
    finger_ = {};
    finger_.down = true;
    finger_.line = a.line;
    finger_.at = finger_.now = aim.pixels;
    return true;
}

// The finger's events are handled at once, in the frame's input phase before the physics
// step, where a scripted tap has always acted; the camera handles them as the mouse's.
void ScriptRunner::Lift() {
    ui::Camera::Touch({engine::PointerEvent::Type::Up, finger_.now});
    finger_ = {};
}

// Lifting comes before the new actions, so a tap stays down from one step to the next and a tap
// due then finds the finger free. Two taps due in the same step do not work: the second fails
// because the finger is still down.
void ScriptRunner::Step(double now) {
    // Taps lift one frame after they went down; keys likewise.
    if (finger_.down && finger_.lift_next) Lift();
    for (int k : keys_release_next_) engine::Input::ReleaseKey(static_cast<engine::Key>(k));
    keys_release_next_.clear();
    for (int b : pads_release_next_) engine::Input::ReleasePad(static_cast<engine::Pad>(b));
    pads_release_next_.clear();

    if (finger_.down && finger_.dragging) {
        // Progress runs from 0 to 1: 0.1 s after the start the finger is 0.4 of the way. Capping
        // at 1 makes the last move land on the end point before the lift, even after a long frame.
        const double p = std::min(1.0, (now - finger_.start) / kDragSeconds);
        finger_.now = {finger_.at.x + static_cast<float>(finger_.drag_px.x * p),
                       finger_.at.y + static_cast<float>(finger_.drag_px.y * p)};
        ui::Camera::Touch({engine::PointerEvent::Type::Move, finger_.now});
        if (p >= 1.0) Lift();
    }

    // Actions run in list order, and one that is not yet due holds back those behind it. The slack
    // covers rounding in the summed time.
    while (next_ < actions_.size() && actions_[next_].time <= now + 1e-9)
        Run(actions_[next_++], now);
    UiProbe::Frame(now);
}

void ScriptRunner::Run(const engine::ScriptAction& a, double now) {
    const std::string& v = a.verb;
    if (v == "tap") {
        if (auto* o = Resolve(a); o && Down(a, o)) finger_.lift_next = true;
    } else if (v == "press") {
        if (auto* o = Resolve(a)) Down(a, o);
    } else if (v == "release") {
        if (auto* o = Resolve(a)) {
            engine::GameObject* held = engine::Pointer::Pressed();
            // Only a finger put down by "press" can be released by hand; taps and drags lift
            // themselves.
            if (!finger_.down || finger_.lift_next || finger_.dragging)
                Fail(a, fmt::format("release {}: no press is holding the finger down", a.arg));
            else if (!Within(held, o))
                Fail(a, fmt::format("release {}: the finger holds {}", a.arg,
                                    held ? PathOf(held) : "nothing"));
            else
                Lift();
        }
    } else if (v == "drag") {
        if (auto* o = Resolve(a); o && Down(a, o)) {
            // Layout units (y up) to device pixels (y down).
            const float ppu = ui::Camera::PixelsPerUnit();
            finger_.dragging = true;
            // With 2 pixels per unit, a drag of (10, 30) units becomes (20, -60) pixels: right and
            // up the screen.
            finger_.drag_px = {a.dx * ppu, -a.dy * ppu};
            finger_.start = now;
        }
    } else if (v == "back") {
        engine::Input::PressKey(engine::Key::Escape);
        // The key stays down until the next step, so the game sees it held for a frame.
        keys_release_next_.push_back(static_cast<int>(engine::Key::Escape));
    } else if (v == "key") {
        for (engine::Key k : engine::KeyChord(a.arg)) {
            engine::Input::PressKey(k);
            keys_release_next_.push_back(static_cast<int>(k));
            if (k == engine::Key::F11 && engine::Application::GetPlatform())
                engine::Application::GetPlatform()->ToggleFullscreen();
        }
    } else if (v == "pad") {
        engine::Pad b = engine::PadFromName(a.arg);
        engine::Input::PressPad(b);
        pads_release_next_.push_back(static_cast<int>(b));
    } else if (v == "type") {
        engine::Input::AddText(a.arg);
    } else if (v == "pause-app" || v == "resume-app") {
        bool paused = v == "pause-app";
        engine::Trace::Emit(paused ? "app_pause" : "app_resume");
        if (auto* p = engine::Application::GetPlatform(); p && p->Audio()) {
            if (paused)
                p->Audio()->PauseAll();
            else
                p->Audio()->ResumeAll();
        }
        engine::World::Get().BroadcastApplicationPause(paused);
    } else if (v == "autopilot") {
        engine::Automation::SetAutopilot(a.arg == "on");
    } else if (v == "screenshot") {
        auto* r = engine::World::Get().Renderer();
        if (!r)
            Fail(a, "no renderer to take a screenshot with");
        else
            r->SaveScreenshot(a.arg);
    } else if (v == "buttons") {
        // "watch" is 5 characters and a separator follows, so the filter starts at 6: "watch btn"
        // passes "btn", and "watch" alone passes an empty string.
        if (a.arg.rfind("watch", 0) == 0)
            UiProbe::SetWatch(true, a.arg.size() > 6 ? a.arg.substr(6) : std::string());
        else
            UiProbe::Emit();
    } else if (v == "quit") {
        engine::Application::Quit();
    }
}

}  // namespace dorvik
