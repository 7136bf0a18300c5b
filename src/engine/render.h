#pragma once
// The drawing device the cameras and widgets draw through. The SDL backend implements it
// on a window or, headless, on an offscreen surface; a null device draws nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math.h"

namespace engine {

using TextureId = uint32_t;  // 0 = none

struct TextureInfo {
    int width = 0, height = 0;
};

struct Quad {
    Rect dst;         // target rectangle in device pixels, origin top-left, y down
    Rect src;         // source rectangle in texture pixels (w or h 0: whole texture)
    float angle = 0;  // degrees, clockwise, about the rectangle's centre
    Color color{};    // tint and alpha
    bool flip_x = false;
};

class RenderDevice {
public:
    virtual ~RenderDevice() = default;
    virtual bool Offscreen() const = 0;
    virtual int PixelWidth() const = 0;
    virtual int PixelHeight() const = 0;

    virtual TextureId LoadTexture(const std::string& png_path) = 0;
    virtual TextureId CreateTexture(const uint8_t* rgba, int width, int height) = 0;
    virtual void DestroyTexture(TextureId id) = 0;
    virtual TextureInfo Info(TextureId id) const = 0;

    // False when nobody will see this frame (an offscreen device with no screenshot asked
    // for): the world then skips drawing it, so headless runs stay fast.
    virtual bool WantsFrame() const { return true; }
    virtual void BeginFrame(Color clear) = 0;
    virtual void Draw(TextureId texture, const Quad& quad) = 0;
    virtual void FillRect(const Rect& dst, Color color) = 0;
    virtual void SetClip(const Rect* dst) = 0;  // nullptr clears
    virtual void EndFrame() = 0;                // present

    // Offscreen drawing (screen captures): a target texture, drawing into it (0: back to
    // the screen), and reading what the current target holds as RGBA rows, top row first.
    // Devices without offscreen drawing keep these defaults: captures then yield nothing.
    virtual TextureId CreateRenderTarget(int /*width*/, int /*height*/) { return 0; }
    virtual bool SetRenderTarget(TextureId target) { return target == 0; }
    virtual bool ReadPixels(std::vector<uint8_t>& /*rgba*/, int& /*width*/, int& /*height*/) {
        return false;
    }
    // Writes what the last frame drew as a PNG; false with a logged reason on failure.
    virtual bool SaveScreenshot(const std::string& png_path) = 0;
};

}  // namespace engine
