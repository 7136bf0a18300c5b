#pragma once
// Walks the screen that is up by keys alone, as a keyboard player would: it shows the ring,
// then tries every key on every stop it reaches (going to each by keys along the moves it has
// seen) and reports what a player would be stuck with:
//   - a control the keys never reach,
//   - a ring that is not wholly on the screen once the view has settled,
//   - a stop the keys cannot leave, or one from which the first stop cannot be reached again.
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/input.h"
#include "engine/object.h"
#include "engine/world.h"
#include "ui/camera.h"
#include "ui/focus.h"

namespace test_support {

struct FocusWalk {
    std::vector<std::string> faults;
    std::set<engine::GameObject*> reached;
    int stops = 0;
};

inline FocusWalk WalkByKeys(const std::function<void(int)>& frames, int settle = 24) {
    using engine::GameObject;
    using engine::Key;
    FocusWalk walk;
    auto key = [&](Key k, int after) {
        engine::World::Get().SetDriver([k] { engine::Input::PressKey(k); });
        frames(1);
        engine::World::Get().SetDriver([k] { engine::Input::ReleaseKey(k); });
        frames(1);
        engine::World::Get().SetDriver(nullptr);
        frames(after);
    };
    const Key moves[] = {Key::Up, Key::Down, Key::Left, Key::Right, Key::Tab};
    const std::vector<GameObject*> all = ui::Focus::Stops();
    walk.stops = static_cast<int>(all.size());
    key(Key::Down, settle);  // the first key shows the ring
    GameObject* start = ui::Focus::Current();
    if (!start) {
        if (!all.empty()) walk.faults.push_back("no focus after the first key");
        return walk;
    }
    const engine::Vec2 screen = {ui::Camera::ViewSize().x * ui::Camera::PixelsPerUnit(),
                                 ui::Camera::ViewSize().y * ui::Camera::PixelsPerUnit()};
    auto check_ring = [&](GameObject* at) {
        const engine::Rect r = ui::Focus::RingPixels();
        constexpr float kSlack = 16;  // the ring's own margin and breath
        if (r.w <= 0 || r.x < -kSlack || r.y < -kSlack || r.x + r.w > screen.x + kSlack ||
            r.y + r.h > screen.y + kSlack)
            walk.faults.push_back("ring off the screen on " + ui::ObjectPath(at));
    };
    std::map<GameObject*, std::map<int, GameObject*>> edges;  // the moves seen so far
    auto press = [&](int m) {
        GameObject* from = ui::Focus::Current();
        key(moves[m], settle);
        GameObject* to = ui::Focus::Current();
        if (!to) return false;
        edges[from][m] = to;
        if (walk.reached.insert(to).second) check_ring(to);
        return true;
    };
    // The first move of the nearest stop (by known moves) that still has one untried.
    auto plan = [&](std::vector<int>& path) {
        GameObject* from = ui::Focus::Current();
        std::map<GameObject*, std::pair<GameObject*, int>> prev{{from, {nullptr, -1}}};
        std::deque<GameObject*> q{from};
        while (!q.empty()) {
            GameObject* n = q.front();
            q.pop_front();
            if (edges[n].size() < std::size(moves)) {
                int untried = 0;
                while (edges[n].count(untried)) ++untried;
                path = {untried};
                for (GameObject* x = n; x != from; x = prev[x].first)
                    path.insert(path.begin(), prev[x].second);
                return true;
            }
            for (auto [m, next] : edges[n])
                if (!prev.count(next)) {
                    prev[next] = {n, m};
                    q.push_back(next);
                }
        }
        return false;
    };
    walk.reached.insert(start);
    check_ring(start);
    // Explores from wherever the focus is, as a player trying every key would; a list that
    // scrolls before it lets go changes its moves, so a way that leads elsewhere is relearnt.
    constexpr int kMaxKeys = 3000;
    int keys = 0;
    std::vector<int> path;
    while (plan(path)) {
        for (size_t i = 0; i < path.size(); ++i) {
            GameObject* expect =
                i + 1 < path.size() ? edges[ui::Focus::Current()][path[i]] : nullptr;
            if (!press(path[i])) {
                walk.faults.push_back("the focus vanished after a key");
                return walk;
            }
            if (expect && ui::Focus::Current() != expect) break;
        }
        if (++keys > kMaxKeys) {
            walk.faults.push_back("the walk did not settle");
            break;
        }
    }
    for (GameObject* s : all)
        if (!walk.reached.count(s))
            walk.faults.push_back("the keys never reach " + ui::ObjectPath(s));
    // Dead ends: every stop must lead back to the first one.
    for (GameObject* n : walk.reached) {
        std::set<GameObject*> seen{n};
        std::deque<GameObject*> q{n};
        while (!q.empty()) {
            GameObject* x = q.front();
            q.pop_front();
            for (auto [m, next] : edges[x])
                if (seen.insert(next).second) q.push_back(next);
        }
        if (walk.reached.size() > 1 && !seen.count(start))
            walk.faults.push_back("a dead end at " + ui::ObjectPath(n));
    }
    return walk;
}

}  // namespace test_support
