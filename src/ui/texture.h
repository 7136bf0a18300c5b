#pragma once
// A widget showing a whole texture (a screen capture, a downloaded icon).
#include <memory>

#include "engine/render.h"
#include "ui/widget.h"

namespace ui {

class Texture : public Widget {
public:
    engine::TextureId mainTexture = 0;
    bool ownsTexture = false;  // destroyed with the widget
    void Draw(DrawContext& ctx) override;
    void OnDestroy() override;
};

}  // namespace ui
