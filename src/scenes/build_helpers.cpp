/*
 * Builds sprite objects under a parent. AddSliced goes through AddSprite, which sizes the widget
 * from its art, and then replaces that size.
 */
#include "scenes/build_helpers.h"

#include "engine/object.h"
#include "ui/sprite.h"

namespace scenes {

ui::Sprite* AddSprite(engine::GameObject* parent, const std::string& name,
                      const std::string& sprite, int depth, engine::Vec3 pos) {
    engine::GameObject* go = engine::GameObject::Create(name, parent);
    go->SetLocalPosition(pos);
    auto* s = go->AddComponent<ui::Sprite>();
    // The sprite is set first because the pixel-perfect size is taken from it.
    s->SetSprite(sprite);
    s->MakePixelPerfect();
    s->depth = depth;
    return s;
}

ui::Sprite* AddSliced(engine::GameObject* parent, const std::string& name,
                      const std::string& sprite, int w, int h, int depth, engine::Vec3 pos) {
    ui::Sprite* s = AddSprite(parent, name, sprite, depth, pos);
    s->type = ui::Sprite::Type::Sliced;
    // Last, so w x h wins over the art's own size.
    s->SetDimensions(w, h);
    return s;
}

}  // namespace scenes
