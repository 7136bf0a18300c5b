/*
 * Turns the current view into a blurred texture. TakeScreenshot gathers the target cameras still
 * alive, RenderOffscreen draws them into a temporary target and reads the pixels back, and
 * BlurPixels processes them on the CPU before they are uploaded as a new texture. The texture's id
 * is not kept here, so it is the caller's to manage. Awake and OnDestroy maintain the single
 * instance.
 */
#include "framework/zelm_camera.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/world.h"
#include "ui/camera.h"

namespace {

constexpr int kShrink = 4;      // the blur works on a picture this many times smaller
constexpr int kBlurRadius = 3;  // box radius, in shrunk pixels
constexpr int kBlurPasses = 3;  // three box passes look close to a Gaussian
constexpr float kDim = 0.7f;    // the background steps back behind the dialog

// Draws the cameras into an offscreen target of the device's size and reads it back as RGBA
// rows from the top.
bool RenderOffscreen(engine::RenderDevice& device, const std::vector<ui::Camera*>& cameras,
                     std::vector<uint8_t>& rgba, int& w, int& h) {
    w = device.PixelWidth();
    h = device.PixelHeight();
    if (w <= 0 || h <= 0) return false;
    engine::TextureId target = device.CreateRenderTarget(w, h);
    if (!target) return false;
    bool ok = device.SetRenderTarget(target);
    if (ok) {
        // Black first, so pixels that no camera covers have a defined colour.
        device.FillRect({0, 0, static_cast<float>(w), static_cast<float>(h)},
                        engine::Color::Black());
        if (cameras.empty())
            ui::Camera::DrawAll(device);  // no scene cameras named: whatever is on screen
        // Drawn in list order, so blurTarget2 lands on top of blurTarget1.
        for (ui::Camera* camera : cameras) camera->DrawView(device);
        device.SetClip(nullptr);
        ok = device.ReadPixels(rgba, w, h);
    }
    if (!ok) engine::LogWarning("Zelm_Camera: could not draw a capture");
    // Also runs after a failure: the device must leave the target before its texture is destroyed.
    device.SetRenderTarget(0);
    device.DestroyTexture(target);
    return ok;
}

// Averages seven pixels along one axis with a running sum, so the cost per pixel does not grow
// with the radius. The result goes to tmp and is swapped into img, so both must hold w * h * 3
// floats.
void BoxPass(std::vector<float>& img, std::vector<float>& tmp, int w, int h, bool horizontal) {
    const int len = horizontal ? w : h, lines = horizontal ? h : w;
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) -> size_t {
            int x = horizontal ? i : line, y = horizontal ? line : i;
            return (static_cast<size_t>(y) * w + x) * 3;
        };
        for (int c = 0; c < 3; ++c) {
            float sum = 0;
            // Window for pixel 0. Indexes before the edge repeat the border pixel: in a line of at
            // least four it sums 0, 0, 0, 0, 1, 2, 3.
            for (int k = -kBlurRadius; k <= kBlurRadius; ++k)
                sum += img[at(std::clamp(k, 0, len - 1)) + c];
            for (int i = 0; i < len; ++i) {
                tmp[at(i) + c] = sum / (2 * kBlurRadius + 1);
                // Slides the window one pixel on: at i = 5 it covers 2 to 8, so 9 enters and 2
                // leaves.
                sum += img[at(std::min(i + kBlurRadius + 1, len - 1)) + c];
                sum -= img[at(std::max(i - kBlurRadius, 0)) + c];
            }
        }
    }
    img.swap(tmp);
}

}  // namespace

Zelm_Camera::CameraRef& Zelm_Camera::CameraRef::operator=(ui::Camera* camera) {
    camera_ = camera;
    watch_ = camera ? camera->Watch() : engine::LifetimeWatch{};
    return *this;
}

ui::Camera* Zelm_Camera::CameraRef::get() const {
    return camera_ && watch_.Alive() ? camera_ : nullptr;
}

void Zelm_Camera::Awake() {
    // A second instance stops here: it is not kept across scenes and its blurCamera is left as it
    // is.
    if (instance) return;
    instance = this;
    engine::GameObject::DontDestroyOnLoad(gameObject()->Root());
    if (blurCamera) blurCamera->gameObject()->SetActive(false);
}

void Zelm_Camera::OnDestroy() {
    // A duplicate being destroyed must not clear the pointer to the registered instance.
    if (instance == this) instance = nullptr;
}

engine::TextureId Zelm_Camera::TakeScreenshot(int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    engine::RenderDevice* device = engine::World::Get().Renderer();
    if (!device) return 0;
    if (blurCamera) blurCamera->gameObject()->SetActive(true);
    std::vector<ui::Camera*> cameras;
    // If neither target is alive the list stays empty, and RenderOffscreen draws all cameras
    // instead.
    for (const CameraRef* target : {&blurTarget1, &blurTarget2}) {
        ui::Camera* camera = target->get();
        if (!camera) continue;
        if (blurCamera) blurCamera->gameObject()->SetPosition(camera->gameObject()->position());
        cameras.push_back(camera);
    }
    std::vector<uint8_t> frame;
    int w = 0, h = 0;
    bool drawn = RenderOffscreen(*device, cameras, frame, w, h);
    // Done before the result is checked, so a failed capture does not leave the camera active.
    if (blurCamera) blurCamera->gameObject()->SetActive(false);
    if (!drawn) return 0;
    std::vector<uint8_t> picture = BlurPixels(frame, w, h, width, height);
    return device->CreateTexture(picture.data(), width, height);
}

// The result has dst_w * dst_h * 4 bytes, or none if a destination size is 0 or less. With a bad
// source size or too few source bytes they stay all 0, transparent black. The source's alpha is
// not used.
std::vector<uint8_t> Zelm_Camera::BlurPixels(const std::vector<uint8_t>& rgba, int src_w, int src_h,
                                             int dst_w, int dst_h) {
    std::vector<uint8_t> out(static_cast<size_t>(std::max(dst_w, 0)) * std::max(dst_h, 0) * 4, 0);
    if (src_w <= 0 || src_h <= 0 || dst_w <= 0 || dst_h <= 0 ||
        rgba.size() < static_cast<size_t>(src_w) * src_h * 4)
        return out;
    // Shrink by averaging blocks.
    const int sw = std::max(1, src_w / kShrink), sh = std::max(1, src_h / kShrink);
    std::vector<float> small(static_cast<size_t>(sw) * sh * 3, 0), tmp(small.size());
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
            // The blocks join without gaps: a width of 10 gives sw 2 and the columns 0-4 and 5-9.
            // A width of 3 gives one block of all three columns.
            int x0 = x * src_w / sw, x1 = std::max(x0 + 1, (x + 1) * src_w / sw);
            int y0 = y * src_h / sh, y1 = std::max(y0 + 1, (y + 1) * src_h / sh);
            float acc[3] = {0, 0, 0};
            for (int yy = y0; yy < y1; ++yy)
                for (int xx = x0; xx < x1; ++xx)
                    for (int c = 0; c < 3; ++c)
                        acc[c] += rgba[(static_cast<size_t>(yy) * src_w + xx) * 4 + c];
            float n = static_cast<float>((x1 - x0) * (y1 - y0));
            for (int c = 0; c < 3; ++c)
                small[(static_cast<size_t>(y) * sw + x) * 3 + c] = acc[c] / n;
        }
    for (int pass = 0; pass < kBlurPasses; ++pass) {
        BoxPass(small, tmp, sw, sh, true);
        BoxPass(small, tmp, sw, sh, false);
    }
    // Back up to the wanted size, bilinear.
    for (int y = 0; y < dst_h; ++y) {
        // Lines up pixel centres rather than corners: with sh 2 and dst_h 8, row 3 gives 3.5 * 2 /
        // 8 - 0.5 = 0.375, so 37.5% of small row 1 is mixed into row 0. Row 0 would give -0.375
        // and is clamped to 0.
        float fy = std::clamp((y + 0.5f) * sh / dst_h - 0.5f, 0.0f, static_cast<float>(sh - 1));
        int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, sh - 1);
        float ty = fy - y0;
        for (int x = 0; x < dst_w; ++x) {
            float fx = std::clamp((x + 0.5f) * sw / dst_w - 0.5f, 0.0f, static_cast<float>(sw - 1));
            int x0 = static_cast<int>(fx), x1 = std::min(x0 + 1, sw - 1);
            float tx = fx - x0;
            uint8_t* px = &out[(static_cast<size_t>(y) * dst_w + x) * 4];
            for (int c = 0; c < 3; ++c) {
                auto s = [&](int xx, int yy) {
                    return small[(static_cast<size_t>(yy) * sw + xx) * 3 + c];
                };
                float top = s(x0, y0) + (s(x1, y0) - s(x0, y0)) * tx;
                float bot = s(x0, y1) + (s(x1, y1) - s(x0, y1)) * tx;
                // The dimming happens here, and the cast drops the fraction: white, 255, comes out
                // as 178.
                px[c] =
                    static_cast<uint8_t>(std::clamp((top + (bot - top) * ty) * kDim, 0.0f, 255.0f));
            }
            px[3] = 255;
        }
    }
    return out;
}
