#pragma once
// Keeps a UI anchor clear of the banner advert: its offset follows the banner's height
// (ZelmDefines::banner_height, in screen pixels), times a ratio, checked every physics step.
#include "engine/component.h"
#include "engine/math.h"

namespace ui {
class Anchor;
}

// Anchors take offsets in layout units; the banner is measured in screen pixels.
void SetAnchorPixelOffset(ui::Anchor* anchor, engine::Vec2 pixels);
engine::Vec2 AnchorPixelOffset(const ui::Anchor* anchor);

class BannerAnchor : public engine::Component {
public:
    // Where the ads component shows the banner; the layout moves away from that edge.
    static inline bool isBannerTop = false;

    ui::Anchor* anchor = nullptr;
    engine::Vec2 pos{};  // x from the scene, y computed
    float posY = 0;
    float ratio = 1.0f;
    bool isScreenRatio = false;

    void Awake() override;
    void OnEnable() override { Apply(); }
    void FixedUpdate() override { Apply(); }

private:
    void Apply();
};
