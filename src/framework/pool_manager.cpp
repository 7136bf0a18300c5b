/*
 * Hands out copies of a template and takes them back, so objects are reused. GetObject prunes dead
 * copies, picks the first idle one or builds another, and passes it to Active; DeActive hides a
 * copy and returns it under the pool's object. Both record the change through Track, which keeps
 * active_ and active_index_ parallel to each other and in the order of list. The PoolObject marker
 * on a copy holds the same handed-out flag, and RebuildActive restores both lists from it once
 * pruning has shifted the places.
 */
#include "framework/pool_manager.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "framework/pool_object.h"

PoolTemplate PoolTemplate::FromResource(const std::string& path) {
    const auto slash = path.find_last_of('/');
    PoolTemplate t;
    // "Course/Coin" gives "Coin"; a path without a slash is the name as it stands.
    t.name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Captures path by value, since the factory runs long after the argument is gone.
    t.make = [path](engine::GameObject* parent) {
        return engine::Resources::Instantiate(path, parent);
    };
    return t;
}

engine::GameObject* PoolManager::Parent() {
    if (!parent) parent = gameObject();
    return parent;
}

void PoolManager::Initialize() {
    for (int i = 0; i < firstCount; ++i)
        if (auto* go = CreateObject()) DeActive(go);
    // Copies made above count towards spareCount: from an empty list, 3 first copies and a
    // spareCount of 10 leave 7 to build.
    if (!templateObject || static_cast<int>(list.size()) >= spareCount) return;
    Reserve(static_cast<size_t>(spareCount));
    // Built under an inactive object, a spare never wakes (no Awake, no Start waiting) until it
    // is first handed out, and ends as a taken-back copy does: inactive under the pool.
    engine::GameObject* asleep = engine::GameObject::Create("spares", gameObject());
    asleep->SetActive(false);
    // A failed build must end the loop, because list would never grow to spareCount.
    while (static_cast<int>(list.size()) < spareCount)
        if (!CreateObject(asleep)) break;
    // CreateObject has already moved the spares under the pool's object, so none is destroyed
    // along with their temporary parent.
    engine::GameObject::Destroy(asleep);
}

engine::GameObject* PoolManager::CreateObject(engine::GameObject* asleep_under) {
    engine::GameObject* under = asleep_under ? asleep_under : Parent();
    if (!templateObject) return nullptr;
    engine::GameObject* copy = templateObject.make(under);
    if (!copy) {
        engine::LogError("pool '{}': template '{}' made no object", gameObject()->name(),
                         templateObject.name);
        return nullptr;
    }
    copy->SetName(templateObject.name);
    auto* marker = copy->GetComponent<PoolObject>();
    if (!marker) marker = copy->AddComponent<PoolObject>();
    // Recorded before the copy is moved, so every later hand-out returns to the scale the template
    // gave it.
    marker->scale = copy->localScale();
    if (asleep_under) {
        // Switched off itself before it leaves the inactive parent; otherwise the move under the
        // pool could wake it.
        copy->SetActive(false);
        under = gameObject();
    }
    copy->SetParent(under);
    copy->SetLocalScale(marker->scale);
    list.push_back(copy);
    // Pushed in step with list: Prune relies on watches_[i] belonging to list[i].
    watches_.push_back(copy->Watch());
    // The hand-out lists never hold more than list: room for as many keeps them from
    // allocating while copies come and go.
    Reserve(list.capacity());
    ++version_;
    Track(list.size() - 1, marker->isActive);
    return copy;
}

// Walks list and active_index_ side by side, both ascending, so finding an idle copy takes one
// pass without reading markers. With active_index_ {0, 2}, place 0 is skipped and place 1 is the
// first candidate.
engine::GameObject* PoolManager::GetObject(bool isActive) {
    Prune();
    engine::GameObject* under = Parent();
    engine::GameObject* found = nullptr;
    size_t next_active = 0;  // into active_index_, which runs in step with i
    for (size_t i = 0; i < list.size(); ++i) {
        engine::GameObject* go = list[i];
        // Every copy looked at moves under parent, in use or not, as callers expect.
        if (go->parent() != under) go->SetParent(under);
        while (next_active < active_index_.size() && active_index_[next_active] < i) ++next_active;
        if (next_active < active_index_.size() && active_index_[next_active] == i) continue;
        // With several templates in one pool, an idle copy of another template is passed over, and
        // a new one is built if no name matches.
        if (!isOneTemplate && go->name() != templateObject.name) continue;
        found = go;
        break;
    }
    if (!found) found = CreateObject();
    if (!found) return nullptr;
    Active(found, isActive);
    return found;
}

void PoolManager::Active(engine::GameObject* go, bool /*isActive*/) {
    if (!go || !Owns(go)) return;
    auto* marker = go->GetComponent<PoolObject>();
    engine::GameObject* under = Parent();
    if (go->parent() != under) go->SetParent(under);
    go->SetLocalScale(marker->scale);
    // Flag and lists are set before SetActive: a callback that asks this pool for an object while
    // the copy wakes must not find it idle and get it a second time.
    marker->isActive = true;
    Track(go, true);
    go->SetActive(true);
}

void PoolManager::Active(int i) {
    // Pruned before the range check, so i is a place among the living copies, as in GetList.
    Prune();
    if (i >= 0 && i < static_cast<int>(list.size())) Active(list[i], true);
}

void PoolManager::DeActive(engine::GameObject* go) {
    // Null and objects of other pools both end as kNone and are left untouched.
    const size_t index = go ? IndexOf(go) : kNone;
    if (index == kNone) return;
    go->SetActive(false);
    if (go->parent() != gameObject()) go->SetParent(gameObject());
    go->GetComponent<PoolObject>()->isActive = false;
    // Found anew only if a callback on the way pruned the list.
    if (index < list.size() && list[index] == go)
        Track(index, false);
    else
        Track(go, false);
}

void PoolManager::Reserve(size_t n) {
    list.reserve(n);
    watches_.reserve(n);
    active_.reserve(n);
    active_index_.reserve(n);
}

void PoolManager::DeActive(int i) {
    Prune();
    if (i >= 0 && i < static_cast<int>(list.size())) DeActive(list[i]);
}

void PoolManager::DeActiveAll() {
    // Over a copy of the list: a take-back may destroy another copy, and the pruning that
    // follows would shift the list under the loop and skip the next copy.
    Prune();
    // Only pointers are copied; DeActive looks each one up in the pruned list before touching it,
    // so a copy destroyed on the way is skipped.
    const std::vector<engine::GameObject*> copies = list;
    for (engine::GameObject* go : copies) DeActive(go);
}

// The first template of that name wins; an unknown name leaves the current one in place. Copies
// already made stay in the list.
void PoolManager::SetTemplate(const std::string& name) {
    for (const PoolTemplate& t : templateList)
        if (t.name == name) {
            templateObject = t;
            return;
        }
}

// Returns a list of its own, which stays unchanged while the caller hands out or takes back
// copies.
std::vector<engine::GameObject*> PoolManager::GetActiveList() {
    Prune();
    std::vector<engine::GameObject*> active;
    for (engine::GameObject* go : list)
        if (go->GetComponent<PoolObject>()->isActive) active.push_back(go);
    return active;
}

const std::vector<engine::GameObject*>& PoolManager::ActiveCopies() {
    Prune();
    return active_;
}

void PoolManager::Track(engine::GameObject* go, bool handed_out) {
    const auto at = std::find(list.begin(), list.end(), go);
    if (at != list.end()) Track(static_cast<size_t>(at - list.begin()), handed_out);
}

void PoolManager::Track(size_t index, bool handed_out) {
    // The search gives both the answer whether index is listed and the place where it belongs.
    // With active_index_ {1, 4}, handing out 3 gives offset 1 and leaves {1, 3, 4}.
    const auto pos = std::lower_bound(active_index_.begin(), active_index_.end(), index);
    const bool listed = pos != active_index_.end() && *pos == index;
    // Already in the wanted state: returning here avoids a double entry and leaves the version
    // alone.
    if (handed_out == listed) return;
    ++version_;
    // Taken before the insert or erase, which invalidates pos; the same offset serves active_.
    const auto offset = pos - active_index_.begin();
    if (handed_out) {
        active_index_.insert(pos, index);
        active_.insert(active_.begin() + offset, list[index]);
    } else {
        active_index_.erase(pos);
        active_.erase(active_.begin() + offset);
    }
}

void PoolManager::RebuildActive() {
    ++version_;
    // Clearing keeps the capacity, so refilling within the reserved room allocates nothing.
    active_.clear();
    active_index_.clear();
    for (size_t i = 0; i < list.size(); ++i) {
        const auto* marker = list[i]->GetComponent<PoolObject>();
        if (marker && marker->isActive) {
            active_.push_back(list[i]);
            active_index_.push_back(i);
        }
    }
}

int PoolManager::GetCount(bool isActive) {
    Prune();
    if (!isActive) return static_cast<int>(list.size());
    return static_cast<int>(std::count_if(list.begin(), list.end(), [](engine::GameObject* go) {
        return go->GetComponent<PoolObject>()->isActive;
    }));
}

size_t PoolManager::IndexOf(const engine::GameObject* go) {
    Prune();
    const auto at = std::find(list.begin(), list.end(), go);
    return at == list.end() ? kNone : static_cast<size_t>(at - list.begin());
}

void PoolManager::Prune() {
    const uint64_t epoch = engine::World::DestructionEpoch();
    if (epoch == pruned_at_) return;
    pruned_at_ = epoch;
    size_t keep = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        // The watch is asked first: once the object is gone, list[i] dangles and Destroyed() must
        // not be called on it.
        if (!watches_[i].Alive() || list[i]->Destroyed()) continue;
        if (keep != i) {  // a self-move would empty the watch
            // Closes the gaps in order: with the middle of three copies dead, the third moves to
            // place 1 and keep ends at 2.
            list[keep] = list[i];
            watches_[keep] = std::move(watches_[i]);
        }
        ++keep;
    }
    if (keep == list.size()) return;  // nothing dropped: active_ and its places still hold
    list.resize(keep);
    watches_.resize(keep);
    // Places after a dropped copy have shifted, so active_index_ can't be patched entry by entry
    // and is rebuilt from the markers.
    RebuildActive();
}
