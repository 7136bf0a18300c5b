#pragma once
// Small pieces every scene builder uses, so each builder reads as its screen's layout.
#include <string>

#include "engine/math.h"

namespace engine {
class GameObject;
}
namespace ui {
class Sprite;
}

namespace scenes {

// A pixel-perfect atlas sprite on a new child object.
ui::Sprite* AddSprite(engine::GameObject* parent, const std::string& name,
                      const std::string& sprite, int depth, engine::Vec3 pos = {});
// A 9-slice sprite stretched to w x h.
ui::Sprite* AddSliced(engine::GameObject* parent, const std::string& name,
                      const std::string& sprite, int w, int h, int depth, engine::Vec3 pos = {});

}  // namespace scenes
