/*
 * Works out what a panel inherits by walking up its parent panels: alphas multiply and clip areas
 * intersect.
 */
#include "ui/panel.h"

#include <algorithm>

#include "engine/object.h"
#include "ui/ui_registry.h"

namespace ui {

Panel::Panel() : seq_(detail::NextSeq()) {}

// The search starts at the parent object, so a panel never finds itself and the upward walks end.
Panel* Panel::ParentPanel() const {
    if (!gameObject() || !gameObject()->parent()) return nullptr;
    return gameObject()->parent()->GetComponentInParent<Panel>();
}

float Panel::FinalAlpha() const {
    float a = alpha;
    for (Panel* p = ParentPanel(); p; p = p->ParentPanel()) a *= p->alpha;
    return a;
}

engine::Rect Panel::ClipRect() const {
    engine::Vec3 p = gameObject() ? gameObject()->position() : engine::Vec3{};
    engine::Vec3 s = gameObject() ? gameObject()->lossyScale() : engine::Vec3{1, 1, 1};
    // Taking abs keeps the size positive under a mirrored scale; a width of 720 at scale -0.5
    // gives 360.
    float w = clip_size.x * std::abs(s.x), h = clip_size.y * std::abs(s.y);
    return {p.x + clip_offset.x * s.x - w / 2, p.y + clip_offset.y * s.y - h / 2, w, h};
}

bool Panel::VisibleRect(engine::Rect& out) const {
    bool any = false;
    for (const Panel* p = this; p; p = p->ParentPanel()) {
        if (!p->clipping) continue;
        engine::Rect r = p->ClipRect();
        if (!any) {
            out = r;
            any = true;
            continue;
        }
        float x0 = std::max(out.x, r.x), y0 = std::max(out.y, r.y);
        float x1 = std::min(out.x + out.w, r.x + r.w), y1 = std::min(out.y + out.h, r.y + r.h);
        // Areas that don't meet give a zero size, not a negative one, and the result is still
        // true: 0..100 cut by 150..200 has width 0.
        out = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    }
    return any;
}

}  // namespace ui
