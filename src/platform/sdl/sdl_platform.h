#pragma once
// A real window through SDL2: window, renderer, event pump, clipboard and addresses.
#include <memory>
#include <string>

#include "engine/platform.h"
#include "platform/sdl/frame_pacer.h"
#include "platform/sdl/sdl_pads.h"

struct SDL_Window;
struct SDL_Renderer;

namespace platform {

class SdlRenderDevice;

struct WindowOptions {
    int width = 450, height = 800;
    std::string title = "Dorvik";
    bool vsync = true;
};

class SdlPlatform : public engine::Platform {
public:
    ~SdlPlatform() override;
    // Opens the window; false with a logged reason when no display can be had.
    bool Init(const WindowOptions& options);

    std::string Name() const override { return "LinuxPlayer"; }
    bool Headless() const override { return false; }
    bool PollEvents() override;
    double Now() const override;
    void FinishFrame(double frame_seconds) override;
    engine::RenderDevice* Renderer() override;
    engine::AudioDevice* Audio() override { return audio_.get(); }
    float PixelRatio() const override;
    bool OpenURL(const std::string& url) override;
    void SetClipboard(const std::string& text) override;
    std::string Clipboard() const override;
    void StartTextInput() override;
    void StopTextInput() override;
    void ToggleFullscreen() override;

    void SetAudio(std::unique_ptr<engine::AudioDevice> audio) { audio_ = std::move(audio); }

private:
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SdlRenderDevice> device_;
    std::unique_ptr<engine::AudioDevice> audio_;
    std::unique_ptr<SdlPads> pads_;
    int polls_ = 0;
    FramePacer pacer_{FramePacer::Clock{[this] { return Now(); }, SleepMs, YieldCpu}};
    bool vsync_ = false;      // presenting waits for the display
    int refresh_hz_ = 0;      // the display's refresh rate; 0 when it does not say
    int vsync_too_fast_ = 0;  // frames in a row that vsync did not hold back
    double last_present_ = 0;
    bool fullscreen_ = false;
    struct {
        int x = 0, y = 0, w = 0, h = 0;
    } windowed_;  // the window's place before full screen

    static void SleepMs(int ms);
    static void YieldCpu();
    bool VsyncPaces(double frame_seconds) const;
};

}  // namespace platform
