/*
 * Keeps particle systems one depth step from a followed widget, or from the panel above the target
 * when there is no widget. Awake collects the systems, OnEnable looks for the widget inside
 * target, and Update works out the depth and passes it on.
 */
#include "framework/render_queue_modifier.h"

#include "engine/object.h"
#include "framework/particle_system.h"
#include "ui/camera.h"
#include "ui/panel.h"
#include "ui/widget.h"

void RenderQueueModifier::SetWidget(ui::Widget* w) {
    widget = w;
}

void RenderQueueModifier::Awake() {
    std::vector<ParticleSystem*> found;
    gameObject()->GetComponentsInChildren<ParticleSystem>(found, true);
    _renderers.assign(found.begin(), found.end());
}

void RenderQueueModifier::OnEnable() {
    // A target that is set decides the widget, replacing one given through SetWidget earlier.
    if (engine::GameObject* t = target.get()) widget = t->GetComponentInChildren<ui::Widget>(true);
}

void RenderQueueModifier::Update() {
    engine::GameObject* followed = target.get();
    if (!followed) return;
    int q;
    int layer;
    if (ui::Widget* w = widget.get()) {
        // A widget not drawn yet has no place in the order this frame.
        if (!w->IsActiveAndEnabled()) return;
        q = w->depth;
        layer = w->gameObject()->layer;
    } else {
        if (!panel) panel = followed->GetComponentInParent<ui::Panel>();
        ui::Panel* p = panel.get();
        if (!p) return;
        q = p->depth;
        layer = p->gameObject()->layer;
    }
    // Depth 5 gives 6 in front and 4 behind.
    const int wanted = type == renderType::front ? q + 1 : q - 1;
    // Depth and layer are written together, and only when the wanted depth moves.
    if (wanted == _lastQueue) return;
    _lastQueue = wanted;
    for (const WeakRef<ParticleSystem>& ref : _renderers) {
        if (ParticleSystem* r = ref.get()) {
            r->depth = wanted;
            r->gameObject()->layer = layer;
        }
    }
}
