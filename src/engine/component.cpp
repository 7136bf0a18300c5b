/*
 * Passes enabling and sequence calls on to World, which does the scheduling; the component itself
 * keeps only its flags.
 */
#include "engine/component.h"

#include "engine/object.h"
#include "engine/world.h"

namespace engine {

namespace detail {
// Numbering starts at 0, leaving -1 for a component without a type number. Each call uses up a
// number, so callers must keep theirs.
int NextComponentTypeIndex() {
    static int next = 0;
    return next++;
}
}  // namespace detail

Component::~Component() = default;

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // Unattached or destroyed components only record the flag; World hears nothing.
    if (!object_ || destroyed_) return;
    if (enabled)
        World::Get().OnComponentActivated(this);
    else
        World::Get().OnComponentDeactivated(this);
}

bool Component::IsActiveAndEnabled() const {
    return enabled_ && !destroyed_ && object_ && object_->activeInHierarchy();
}

void Component::StartCoroutine(Co co, std::string name) {
    World::Get().StartCoroutine(this, std::move(co), std::move(name));
}
void Component::StopCoroutine(std::string_view name) {
    World::Get().StopCoroutines(this, name, false);
}
void Component::StopAllCoroutines() {
    World::Get().StopCoroutines(this, {}, true);
}
int Component::RunningCoroutines() const {
    return World::Get().CoroutineCount(this);
}

}  // namespace engine
