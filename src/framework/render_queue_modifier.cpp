#include "framework/render_queue_modifier.h"

#include "engine/object.h"
#include "framework/particle_system.h"
#include "ui/camera.h"
#include "ui/panel.h"
#include "ui/widget.h"

void RenderQueueModifier::Awake() {
    _renderers.clear();
    gameObject()->GetComponentsInChildren<ParticleSystem>(_renderers, true);
}

void RenderQueueModifier::OnEnable() {
    if (target) widget = target->GetComponentInChildren<ui::Widget>(true);
}

void RenderQueueModifier::Update() {
    if (!target) return;
    int q;
    int layer;
    if (widget) {
        // A widget not drawn yet has no place in the order this frame.
        if (!widget->IsActiveAndEnabled()) return;
        q = widget->depth;
        layer = widget->gameObject()->layer;
    } else {
        if (!panel) panel = target->GetComponentInParent<ui::Panel>();
        if (!panel) return;
        q = panel->depth;
        layer = panel->gameObject()->layer;
    }
    const int wanted = type == renderType::front ? q + 1 : q - 1;
    if (wanted == _lastQueue) return;
    _lastQueue = wanted;
    for (ParticleSystem* r : _renderers) {
        r->depth = wanted;
        r->gameObject()->layer = layer;
    }
}
