#pragma once
// Reuses copies of a template object, so a scrolling run never creates or destroys objects.
// Copies are only ever added: taken back they become inactive children of the pool's own
// object; handed out they become active children of `parent`.
//
// Templates are factories (the engine builds objects from code, not by cloning), each with
// the object name its copies carry; names let pools with several templates tell copies apart.
//
//   pool->templateObject = PoolTemplate::FromResource("Course/Coin");
//   engine::GameObject* coin = pool->GetObject(true);   // ... later: pool->DeActive(coin);
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/lifetime.h"

namespace engine {
class GameObject;
}

struct PoolTemplate {
    std::string name;  // the copies' object name
    std::function<engine::GameObject*(engine::GameObject* parent)> make;

    explicit operator bool() const { return static_cast<bool>(make); }
    // A template registered with engine::Resources; the name is the path's last part.
    static PoolTemplate FromResource(const std::string& path);
};

class PoolManager : public engine::Component {
public:
    PoolTemplate templateObject;           // the template copied for new objects
    engine::GameObject* parent = nullptr;  // where handed-out copies go; default: own object
    bool isOneTemplate = true;             // false: reuse only copies named as the template
    int firstCount = 0;                    // copies made in advance
    // Copies made in advance up to this many in all, left asleep (never woken until first
    // handed out), so a pool that may grow this far takes no allocation while in use and the
    // spares cost no frame any work.
    int spareCount = 0;
    std::vector<PoolTemplate> templateList;  // candidates for SetTemplate

    void Awake() override { Initialize(); }
    bool WantsUpdate() const override { return false; }

    void Initialize();
    // An idle copy (or a new one), active under parent with its original scale; nullptr
    // without a template. The flag is kept for callers; copies are always handed out active.
    engine::GameObject* GetObject(bool isActive = true);
    void Active(engine::GameObject* go, bool isActive = true);
    void Active(int i);
    void DeActive(engine::GameObject* go);  // ignored for objects of other pools
    void DeActive(int i);
    void DeActiveAll();
    void SetTemplate(const std::string& name);

    const std::vector<engine::GameObject*>& GetList() {
        Prune();
        return list;
    }
    std::vector<engine::GameObject*> GetActiveList();
    // The handed-out copies in the order of GetList, kept up to date by the hand-outs and
    // take-backs, so a per-frame look at them neither scans the idle ones nor allocates.
    // Valid until the pool next changes.
    const std::vector<engine::GameObject*>& ActiveCopies();
    int GetCount(bool isActive);
    // Counts every change to the copies or to which of them are handed out, so a reader can
    // keep what it worked out from them until this moves.
    uint64_t Version() const { return version_; }
    // Room for n copies in the pool's own lists, so growing to n takes no allocation there.
    void Reserve(size_t n);

private:
    engine::GameObject* Parent();
    // asleep_under: an inactive object to build the copy under, so it never wakes.
    engine::GameObject* CreateObject(engine::GameObject* asleep_under = nullptr);
    // Prunes first: a foreign object may sit at the address of a copy that died.
    bool Owns(const engine::GameObject* go) { return IndexOf(go) != kNone; }
    static constexpr size_t kNone = SIZE_MAX;
    size_t IndexOf(const engine::GameObject* go);
    // Drops copies someone destroyed behind the pool's back, so none is handed out dangling.
    // Only looks when something was destroyed since the last look.
    void Prune();

    // Keeps active_ in step with a copy's flag (found anew: a callback may have pruned list).
    void Track(engine::GameObject* go, bool handed_out);
    void Track(size_t index, bool handed_out);
    void RebuildActive();

    std::vector<engine::GameObject*> list;
    std::vector<engine::LifetimeWatch> watches_;  // one per entry of list
    std::vector<engine::GameObject*> active_;     // the handed-out entries of list, in order
    std::vector<size_t> active_index_;            // their places in list, ascending
    uint64_t pruned_at_ = UINT64_MAX;             // destruction epoch of the last full check
    uint64_t version_ = 0;
};
