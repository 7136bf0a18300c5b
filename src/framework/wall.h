#pragma once
// A full-screen touch blocker: its widget is stretched 10 units past every screen edge and
// given a collider, so touches behind a popup or the busy indicator land on it.
#include "engine/component.h"

namespace engine {
class GameObject;
}
namespace ui {
class Camera;
class Widget;
}  // namespace ui

class Wall : public engine::Component {
public:
    ui::Widget* widget = nullptr;  // default: the widget of the same object

    void Start() override;
    void LateUpdate() override;  // keeps the collider on the widget when the window resizes

    // The camera whose view a full-screen cover of this object must fill: the one that draws
    // its layer (event cameras first). Scenes keep their interface away from the origin and
    // the manager's overlay has a camera of its own, so "the main camera" would be wrong.
    static ui::Camera* ViewCamera(const engine::GameObject* object);

private:
    void FitCollider();
};
