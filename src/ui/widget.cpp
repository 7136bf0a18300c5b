/*
 * Keeps the shared list of enabled widgets and works out each widget's box and opacity. Enabling
 * puts a widget into the list by its creation number and disabling takes it out; the binary search
 * relies on the list staying sorted that way. A box starts from the pivot and then takes the
 * object's position and scale, while opacity is gathered by climbing the parents.
 */
#include "ui/widget.h"

#include <algorithm>

#include "engine/object.h"
#include "ui/panel.h"
#include "ui/ui_registry.h"

namespace ui {

namespace detail {
std::vector<Widget*>& Widgets() {
    static std::vector<Widget*> widgets;
    return widgets;
}
std::vector<Camera*>& Cameras() {
    static std::vector<Camera*> cameras;
    return cameras;
}
uint64_t NextSeq() {
    static uint64_t seq = 0;
    return ++seq;
}
}  // namespace detail

engine::Vec2 PivotFraction(Pivot p) {
    switch (p) {
        case Pivot::TopLeft:
            return {0, 1};
        case Pivot::Top:
            return {0.5f, 1};
        case Pivot::TopRight:
            return {1, 1};
        case Pivot::Left:
            return {0, 0.5f};
        case Pivot::Center:
            return {0.5f, 0.5f};
        case Pivot::Right:
            return {1, 0.5f};
        case Pivot::BottomLeft:
            return {0, 0};
        case Pivot::Bottom:
            return {0.5f, 0};
        case Pivot::BottomRight:
            return {1, 0};
    }
    return {0.5f, 0.5f};
}

Widget::Widget() : seq_(detail::NextSeq()) {}

void Widget::OnEnable() {
    // lower_bound finds the first widget whose number is not below this one's, so a widget enabled
    // again returns to its old place, not to the end.
    auto& list = detail::Widgets();
    // Kept in creation order so equal depths draw the way they were built.
    auto it = std::lower_bound(list.begin(), list.end(), this,
                               [](const Widget* a, const Widget* b) { return a->seq_ < b->seq_; });
    // A second enable without a disable finds the widget itself here and adds no duplicate.
    if (it == list.end() || *it != this) list.insert(it, this);
}

void Widget::OnDisable() {
    std::erase(detail::Widgets(), this);
}

float Widget::FinalAlpha() const {
    float a = alpha;
    if (!gameObject()) return a;
    // A panel on the same object comes first, because the climb below starts at the parent and
    // would miss it.
    if (auto* own = gameObject()->GetComponent<Panel>()) return a * own->FinalAlpha();
    for (const engine::GameObject* o = gameObject()->parent(); o; o = o->parent()) {
        // The climb stops at the nearest widget or panel: a widget's own FinalAlpha covers what
        // lies above it, so going on would multiply those alphas twice.
        if (auto* w = o->GetComponent<Widget>()) return a * w->FinalAlpha();
        if (auto* p = o->GetComponent<Panel>()) return a * p->FinalAlpha();
    }
    return a;
}

engine::Rect Widget::LocalRect() const {
    engine::Vec2 f = PivotFraction(pivot);
    // Example: TopLeft with 100 x 50 has the fraction (0, 1), which gives x 0, y -50, w 100, h 50.
    return {-f.x * width, -f.y * height, static_cast<float>(width), static_cast<float>(height)};
}

engine::Rect Widget::WorldRect() const {
    engine::Rect r = LocalRect();
    if (!gameObject()) return r;
    engine::Vec3 p = gameObject()->position();
    engine::Vec3 s = gameObject()->lossyScale();
    float x0 = p.x + r.x * s.x, x1 = p.x + (r.x + r.w) * s.x;
    float y0 = p.y + r.y * s.y, y1 = p.y + (r.y + r.h) * s.y;
    // A negative scale swaps the edges. With x scale -1, a centred width of 100 at x 0 gives x0 =
    // 50 and x1 = -50; min and abs turn that into x -50, w 100.
    return {std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0)};
}

Panel* Widget::OwnerPanel() const {
    return gameObject() ? gameObject()->GetComponentInParent<Panel>() : nullptr;
}

}  // namespace ui
