/*
 * Provides the platform without a window: audio is a NullAudio from the start, and drawing exists
 * only after EnableOffscreen has succeeded. Until then Renderer returns null, so callers must
 * check it.
 */
#include "platform/headless/headless_platform.h"

#include <SDL.h>

#include "engine/log.h"
#include "platform/null_audio.h"
#include "platform/sdl/sdl_render_device.h"

namespace platform {

HeadlessPlatform::HeadlessPlatform() : audio_(std::make_unique<NullAudio>()) {}

HeadlessPlatform::~HeadlessPlatform() {
    // The device was built on the renderer and the surface, and the renderer draws into the
    // surface, so they go in reverse order of creation.
    device_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

bool HeadlessPlatform::EnableOffscreen(int width, int height) {
    // A second call keeps the first surface, whatever size it asks for.
    if (device_) return true;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");  // pictures as smooth as the window's
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface_) {
        engine::LogError("Could not make an offscreen surface: {}", SDL_GetError());
        return false;
    }
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (!renderer_) {
        engine::LogError("Could not make an offscreen renderer: {}", SDL_GetError());
        return false;
    }
    device_ = std::make_unique<SdlRenderDevice>(renderer_, surface_);
    return true;
}

engine::RenderDevice* HeadlessPlatform::Renderer() {
    return device_.get();
}

}  // namespace platform
