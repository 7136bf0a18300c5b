#pragma once
// No window and no audio device: a virtual clock that advances one frame time per frame,
// and, when pictures are wanted, an offscreen software renderer.
#include <memory>
#include <string>

#include "engine/platform.h"

struct SDL_Surface;
struct SDL_Renderer;

namespace platform {

class SdlRenderDevice;

class HeadlessPlatform : public engine::Platform {
public:
    HeadlessPlatform();
    ~HeadlessPlatform() override;
    // An offscreen surface of the given size in pixels, for screenshots; false on failure.
    bool EnableOffscreen(int width, int height);

    std::string Name() const override { return "LinuxPlayer"; }
    bool Headless() const override { return true; }
    bool PollEvents() override { return true; }
    double Now() const override { return clock_; }
    void FinishFrame(double frame_seconds) override { clock_ += frame_seconds; }
    engine::RenderDevice* Renderer() override;
    engine::AudioDevice* Audio() override { return audio_.get(); }
    bool OpenURL(const std::string&) override {
        return true;
    }  // traced by the caller; nothing to open
    void SetClipboard(const std::string& text) override { clipboard_ = text; }
    std::string Clipboard() const override { return clipboard_; }

private:
    double clock_ = 0;
    std::string clipboard_;
    std::unique_ptr<engine::AudioDevice> audio_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SdlRenderDevice> device_;
};

}  // namespace platform
