#pragma once
// What the engine needs from the machine it runs on. src/platform/ implements it for
// SDL2 windows and for headless runs; game code only sees engine/ and ui/.
#include <string>

#include "engine/audio.h"
#include "engine/render.h"

namespace engine {

class Platform {
public:
    virtual ~Platform() = default;
    virtual std::string Name() const = 0;  // "LinuxPlayer", "Headless", "Android"
    virtual bool Headless() const = 0;
    // Feeds window, keyboard and pointer events to Input; false when the user closed the window.
    virtual bool PollEvents() = 0;
    // Seconds since the platform started: real time, or the virtual clock when headless.
    virtual double Now() const = 0;
    // Waits out the rest of the frame (windowed) or advances the virtual clock (headless).
    virtual void FinishFrame(double frame_seconds) = 0;
    virtual RenderDevice* Renderer() = 0;
    virtual AudioDevice* Audio() = 0;
    // Maps window pixels to device pixels (high-DPI windows differ).
    virtual float PixelRatio() const { return 1.0f; }

    virtual bool OpenURL(const std::string& url) = 0;
    virtual void SetClipboard(const std::string& text) = 0;
    virtual std::string Clipboard() const = 0;
    virtual void Vibrate() {}
    virtual void StartTextInput() {}
    virtual void StopTextInput() {}
    virtual void ToggleFullscreen() {}
};

}  // namespace engine
