#include "engine/object.h"
#include "scenes/scene_builders.h"

namespace scenes {

void BuildSplash() {
    engine::GameObject::Create("Splash");
}

}  // namespace scenes
