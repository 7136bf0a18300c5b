#pragma once
// Cameras draw the widgets of their culling layers. The view is 1280 layout units high
// whatever the window; its width follows the window's aspect (720 at 9:16). The camera's
// object position is the centre of its view. A camera with eventReceiver takes pointer
// input: the top-most widget with a BoxCollider2D under the pointer gets press/release/click.
//
// Pointer handling, per press (thresholds in device pixels):
//   | pointer                          | sent to the pressed object                     |
//   |----------------------------------|------------------------------------------------|
//   | down on a collider               | OnPress(true); a text input there takes focus  |
//   | moved past dragThreshold         | OnDrag(delta) from then on (layout units, y up)|
//   | up                               | OnPress(false); OnClick unless it travelled     |
//   |                                  | further than clickThreshold                    |
#include <cstdint>
#include <vector>

#include "engine/component.h"
#include "engine/input.h"
#include "engine/math.h"
#include "engine/render.h"

namespace engine {
class GameObject;
}

namespace ui {

class Camera : public engine::Component {
public:
    static constexpr float kLayoutHeight = 1280.0f;

    int depth = 0;               // lower draws first
    uint32_t cullingMask = ~0u;  // bit n: objects on layer n
    bool eventReceiver = false;
    bool clearBackground = false;  // fills the view with backgroundColor first
    engine::Color backgroundColor = engine::Color::Black();

    // Layout units to device pixels, and the view's size in layout units.
    static float PixelsPerUnit();
    static engine::Vec2 ViewSize();
    engine::Vec2 WorldToScreen(engine::Vec3 world) const;  // device pixels, y down
    engine::Vec3 ScreenToWorld(engine::Vec2 pixels) const;
    // The view in world units (lower-left corner, size).
    engine::Rect ViewRect() const;

    // Global touch switch: off blocks all pointer input (fades, blur captures).
    static void SetTouch(bool on);
    static bool TouchOn();
    // The main camera: the first enabled camera with eventReceiver, else any.
    static Camera* Main();

    // Drag and click thresholds in device pixels (both: SetTouchThreshold).
    static inline float dragThreshold = 10.0f;
    static inline float clickThreshold = 20.0f;
    static void SetTouchThreshold(float pixels) { dragThreshold = clickThreshold = pixels; }

    // The object that would take a press at these device pixels (top-most collider of the
    // event cameras, highest camera depth first); nullptr when none, when the point is off
    // the screen or when touch is off. The mouse, scripts, keys and the autopilot all ask
    // this, so none of them reaches what a finger could not.
    static engine::GameObject* HitTest(engine::Vec2 pixels);
    // A finger aimed at an object: the middle of its collider (else of its widget, else its
    // position) as the top-most event camera showing its layer sees it, and what a touch
    // there takes. It reaches the object when the taker is the object or one of its children.
    struct Aim {
        engine::Vec2 pixels{};  // device pixels, y down
        bool on_screen = false;
        engine::GameObject* taker = nullptr;
        bool reaches = false;
    };
    static Aim AimAt(engine::GameObject* object);
    // Handles one pointer event now, as DispatchInput does for the window's (the autopilot's
    // finger, which acts during the frame's updates).
    static void Touch(const engine::PointerEvent& ev);
    // What the last frame drew, for the frame-cost figures.
    struct DrawStats {
        int widgets = 0, draws = 0, texture_switches = 0;
    };
    static const DrawStats& LastDrawStats();
    // Draws every enabled camera in depth order (what the frame hook does).
    static void DrawAll(engine::RenderDevice& device);
    // Feeds this frame's pointer events (what the frame hook does).
    static void DispatchInput();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    bool WantsUpdate() const override { return false; }

    void DrawView(engine::RenderDevice& device);

private:
    bool hooked_ = false;
};

// Layers in use: the game world and the interface draw with different cameras.
constexpr int kLayerDefault = 0;
constexpr int kLayerGame = 8;
constexpr int kLayerUI = 5;
constexpr uint32_t LayerBit(int layer) {
    return 1u << layer;
}
// Sets the layer of an object and its whole subtree.
void SetLayerRecursively(engine::GameObject* object, int layer);

}  // namespace ui
