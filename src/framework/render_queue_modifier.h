#pragma once
// Keeps an effect's particles drawn just in front of (or behind) a given widget, whose
// place in the draw order may change at run time. The "queue" of a widget is its depth
// within its panel, so the effect must sit in the same panel as the widget it follows;
// the followed widget's layer is copied so the same camera draws both. Everything it keeps
// between frames is a weak reference: a followed widget (or a particle system) destroyed
// before the effect is simply no longer followed.
#include <climits>
#include <vector>

#include "engine/component.h"
#include "framework/weak_ref.h"

namespace engine {
class GameObject;
}
namespace ui {
class Widget;
class Panel;
}  // namespace ui
class ParticleSystem;

class RenderQueueModifier : public engine::Component {
public:
    enum class renderType { front = 0, back = 1 };

    WeakRef<ui::Widget> widget;
    WeakRef<ui::Panel> panel;
    WeakRef<engine::GameObject> target;
    renderType type = renderType::front;

    void SetWidget(ui::Widget* w);
    int lastQueue() const { return _lastQueue; }

    void Awake() override;
    void OnEnable() override;
    void Update() override;

private:
    std::vector<WeakRef<ParticleSystem>> _renderers;
    int _lastQueue = INT_MIN;
};
