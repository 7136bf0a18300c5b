// "SceneBlank": an empty scene, where the lobby sends a banned player or an outdated client.
#include "engine/object.h"
#include "scenes/kit.h"
#include "scenes/scene_builders.h"
#include "ui/camera.h"

namespace scenes {

void BuildBlank() {
    engine::GameObject* root = engine::GameObject::Create("SceneBlank");
    AddCamera(root, "Camera", {.layers = 0, .clear = true, .background = engine::Color::Black()});
}

}  // namespace scenes
