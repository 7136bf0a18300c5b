#pragma once
// The capture camera: takes a blurred picture of what the scene's game and UI cameras show,
// for the backgrounds of popups and the message box. One instance, survives scene changes.
//
// The two target cameras are drawn into an offscreen picture there and then; callers hide
// their own content first, so the capture shows the screen behind them. Headless without a
// renderer there is no picture.
#include <cstdint>
#include <vector>

#include "engine/component.h"
#include "engine/lifetime.h"
#include "engine/render.h"

namespace ui {
class Camera;
}

class Zelm_Camera : public engine::Component {
public:
    // A camera of a scene: the capture camera outlives scenes, so it never keeps a dead one.
    class CameraRef {
    public:
        CameraRef& operator=(ui::Camera* camera);
        ui::Camera* get() const;
        ui::Camera* operator->() const { return get(); }
        explicit operator bool() const { return get() != nullptr; }

    private:
        ui::Camera* camera_ = nullptr;
        engine::LifetimeWatch watch_;
    };

    static Zelm_Camera* Instance() { return instance; }

    ui::Camera* blurCamera = nullptr;  // kept inactive; moved onto each target while capturing
    CameraRef blurTarget1;             // the scene's game camera
    CameraRef blurTarget2;             // the scene's UI camera

    void Awake() override;
    void OnDestroy() override;
    bool WantsUpdate() const override { return false; }

    // A width x height picture of the two target cameras' view, blurred; 0 for a size of 0
    // or less, or without a renderer.
    engine::TextureId TakeScreenshot(int width, int height);

    // The blur: shrinks, box-blurs, dims a little and scales back up to dst size (RGBA,
    // opaque). Public so the look can be tested without a screen.
    static std::vector<uint8_t> BlurPixels(const std::vector<uint8_t>& rgba, int src_w, int src_h,
                                           int dst_w, int dst_h);

private:
    static inline Zelm_Camera* instance = nullptr;
};
