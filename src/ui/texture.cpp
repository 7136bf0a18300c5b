/*
 * Draws one whole texture stretched over the widget's box and tinted by its colour and inherited
 * alpha.
 */
#include "ui/texture.h"

#include "engine/object.h"
#include "engine/world.h"
#include "ui/draw_context.h"

namespace ui {

void Texture::Draw(DrawContext& ctx) {
    if (!mainTexture) return;
    float a = FinalAlpha();
    engine::Quad q;
    q.dst = ctx.ToScreen(WorldRect());
    q.color = {color.r, color.g, color.b, color.a * a};
    ctx.Draw(mainTexture, q);
}

void Texture::OnDestroy() {
    // Without a renderer the handle is just dropped.
    if (ownsTexture && mainTexture)
        if (auto* dev = engine::World::Get().Renderer()) dev->DestroyTexture(mainTexture);
    mainTexture = 0;
}

}  // namespace ui
