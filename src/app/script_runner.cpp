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

namespace dorvik {

bool ScriptRunner::HasScreenshots() const {
    return std::any_of(actions_.begin(), actions_.end(),
                       [](auto& a) { return a.verb == "screenshot"; });
}

engine::GameObject* ScriptRunner::Resolve(const engine::ScriptAction& a) {
    engine::GameObject* o = engine::GameObject::Find(a.arg);
    if (!o) {
        engine::LogError("script line {}: no active object named '{}' at {:.2f} s", a.line, a.arg,
                         a.time);
        failed_ = true;
    }
    return o;
}

void ScriptRunner::Step(double now) {
    // Taps release one frame after their press; keys likewise.
    for (auto& [obj, watch] : release_next_)
        if (watch.Alive()) engine::Pointer::Release(obj);
    release_next_.clear();
    for (int k : keys_release_next_) engine::Input::ReleaseKey(static_cast<engine::Key>(k));
    keys_release_next_.clear();

    for (auto it = drags_.begin(); it != drags_.end();) {
        if (!it->watch.Alive()) {
            it = drags_.erase(it);
            continue;
        }
        constexpr double kDragSeconds = 0.25;
        double p = std::min(1.0, (now - it->start) / kDragSeconds);
        float tx = static_cast<float>(it->dx * p), ty = static_cast<float>(it->dy * p);
        engine::Pointer::Drag(it->object, {tx - it->moved_x, ty - it->moved_y});
        it->moved_x = tx;
        it->moved_y = ty;
        if (p >= 1.0) {
            engine::Pointer::Release(it->object);
            it = drags_.erase(it);
        } else {
            ++it;
        }
    }

    while (next_ < actions_.size() && actions_[next_].time <= now + 1e-9)
        Run(actions_[next_++], now);
    UiProbe::Frame(now);
}

void ScriptRunner::Run(const engine::ScriptAction& a, double now) {
    const std::string& v = a.verb;
    if (v == "tap") {
        if (auto* o = Resolve(a)) {
            engine::Pointer::Press(o);
            release_next_.emplace_back(o, o->Watch());
        }
    } else if (v == "press") {
        if (auto* o = Resolve(a)) engine::Pointer::Press(o);
    } else if (v == "release") {
        if (auto* o = Resolve(a)) engine::Pointer::Release(o);
    } else if (v == "drag") {
        if (auto* o = Resolve(a)) {
            engine::Pointer::Press(o);
            drags_.push_back({o, o->Watch(), a.dx, a.dy, 0, 0, now});
        }
    } else if (v == "back") {
        engine::Input::PressKey(engine::Key::Escape);
        keys_release_next_.push_back(static_cast<int>(engine::Key::Escape));
    } else if (v == "key") {
        engine::Key k = engine::KeyFromName(a.arg);
        engine::Input::PressKey(k);
        keys_release_next_.push_back(static_cast<int>(k));
        if (k == engine::Key::F11 && engine::Application::GetPlatform())
            engine::Application::GetPlatform()->ToggleFullscreen();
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
        if (!r) {
            engine::LogError("script line {}: no renderer to take a screenshot with", a.line);
            failed_ = true;
        } else {
            r->SaveScreenshot(a.arg);
        }
    } else if (v == "buttons") {
        if (a.arg.rfind("watch", 0) == 0)
            UiProbe::SetWatch(true, a.arg.size() > 6 ? a.arg.substr(6) : std::string());
        else
            UiProbe::Emit();
    } else if (v == "quit") {
        engine::Application::Quit();
    }
}

}  // namespace dorvik
