// "SceneBlank": an empty scene, where the lobby sends a banned player or an outdated client.
#include "engine/object.h"
#include "scenes/scene_builders.h"
#include "ui/camera.h"

namespace scenes {

void BuildBlank() {
    engine::GameObject* root = engine::GameObject::Create("SceneBlank");
    auto* cam = engine::GameObject::Create("Camera", root)->AddComponent<ui::Camera>();
    cam->cullingMask = 0;
    cam->clearBackground = true;
    cam->backgroundColor = engine::Color::Black();
}

}  // namespace scenes
