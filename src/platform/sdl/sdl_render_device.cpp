/*
 * Draws the engine's quads and rectangles through an SDL_Renderer and keeps the textures it hands
 * out in textures_, under ids that start at 1, with 0 for none. Textures from files, from memory
 * and for drawing into pass through Adopt, and Draw looks them up again with NativeTexture. A
 * frame runs from BeginFrame through Draw, FillRect and SetClip to EndFrame, which also writes the
 * screenshots queued by SaveScreenshot. The renderer is borrowed and must outlive this object,
 * since the destructor destroys textures that belong to it.
 */
#include "platform/sdl/sdl_render_device.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>

#include "engine/log.h"

namespace platform {

SdlRenderDevice::SdlRenderDevice(SDL_Renderer* renderer, SDL_Surface* offscreen_surface)
    : renderer_(renderer), surface_(offscreen_surface) {
    // Lets FillRect honour alpha; textures get their own blend mode in Adopt.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

SdlRenderDevice::~SdlRenderDevice() {
    for (auto& [id, tex] : textures_) SDL_DestroyTexture(tex);
}

int SdlRenderDevice::PixelWidth() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return w;
}
int SdlRenderDevice::PixelHeight() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return h;
}

engine::TextureId SdlRenderDevice::Adopt(SDL_Texture* texture) {
    if (!texture) return 0;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    // Ids are not used again, so a stale one finds nothing rather than a newer texture.
    engine::TextureId id = next_id_++;
    textures_[id] = texture;
    return id;
}

SDL_Texture* SdlRenderDevice::NativeTexture(engine::TextureId id) const {
    auto it = textures_.find(id);
    return it == textures_.end() ? nullptr : it->second;
}

engine::TextureId SdlRenderDevice::LoadTexture(const std::string& png_path) {
    SDL_Texture* tex = IMG_LoadTexture(renderer_, png_path.c_str());
    if (!tex) {
        engine::LogError("Could not load picture {}: {}", png_path, IMG_GetError());
        return 0;
    }
    return Adopt(tex);
}

engine::TextureId SdlRenderDevice::CreateTexture(const uint8_t* rgba, int width, int height) {
    // ABGR8888 names the packed 32-bit value; on a little-endian machine its bytes lie in memory
    // as R, G, B, A, the order rgba holds them in, with width * 4 bytes to a row.
    SDL_Texture* tex = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888,
                                         SDL_TEXTUREACCESS_STATIC, width, height);
    if (!tex) {
        engine::LogError("Could not create a {}x{} texture: {}", width, height, SDL_GetError());
        return 0;
    }
    SDL_UpdateTexture(tex, nullptr, rgba, width * 4);
    return Adopt(tex);
}

void SdlRenderDevice::DestroyTexture(engine::TextureId id) {
    auto it = textures_.find(id);
    if (it == textures_.end()) return;
    SDL_DestroyTexture(it->second);
    textures_.erase(it);
}

engine::TextureInfo SdlRenderDevice::Info(engine::TextureId id) const {
    engine::TextureInfo info;
    if (SDL_Texture* tex = NativeTexture(id))
        SDL_QueryTexture(tex, nullptr, nullptr, &info.width, &info.height);
    return info;
}

namespace {
Uint8 ToByte(float v) {
    // Adding 0.5 rounds to the nearest byte: a v of 0.5 gives 128, and 1.2 is clamped to 255
    // rather than wrapping.
    return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}
}  // namespace

void SdlRenderDevice::BeginFrame(engine::Color c) {
    // A clip left over from the last frame would cut the drawing of this one.
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, ToByte(c.r), ToByte(c.g), ToByte(c.b), 255);
    SDL_RenderClear(renderer_);
}

void SdlRenderDevice::Draw(engine::TextureId texture, const engine::Quad& q) {
    SDL_Texture* tex = NativeTexture(texture);
    if (!tex) return;
    // Tint and alpha stay with the texture in SDL, so they are set before each copy; otherwise the
    // last quad's colour would carry over.
    SDL_SetTextureColorMod(tex, ToByte(q.color.r), ToByte(q.color.g), ToByte(q.color.b));
    SDL_SetTextureAlphaMod(tex, ToByte(q.color.a));
    SDL_FRect dst{q.dst.x, q.dst.y, q.dst.w, q.dst.h};
    SDL_Rect src{static_cast<int>(q.src.x), static_cast<int>(q.src.y), static_cast<int>(q.src.w),
                 static_cast<int>(q.src.h)};
    // An empty source area means the whole texture. The null centre below turns the quad about its
    // middle, by degrees clockwise.
    const SDL_Rect* srcp = (q.src.w > 0 && q.src.h > 0) ? &src : nullptr;
    SDL_RenderCopyExF(renderer_, tex, srcp, &dst, q.angle, nullptr,
                      q.flip_x ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
}

void SdlRenderDevice::FillRect(const engine::Rect& dst, engine::Color c) {
    SDL_SetRenderDrawColor(renderer_, ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
    SDL_FRect r{dst.x, dst.y, dst.w, dst.h};
    SDL_RenderFillRectF(renderer_, &r);
}

void SdlRenderDevice::SetClip(const engine::Rect* dst) {
    if (!dst) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        return;
    }
    // The corner is cut to whole pixels and the size is rounded: x 10.7 and w 20.6 give 10 and 21.
    SDL_Rect r{static_cast<int>(dst->x), static_cast<int>(dst->y), static_cast<int>(dst->w + 0.5f),
               static_cast<int>(dst->h + 0.5f)};
    SDL_RenderSetClipRect(renderer_, &r);
}

// Pixels are read before the present, because the back buffer's content is not defined after it.
// An offscreen surface has nothing to present.
void SdlRenderDevice::EndFrame() {
    if (!pending_shots_.empty()) {
        // One picture of the frame for every file asked for in it: a second request in the
        // same frame must not silently take the first one's place.
        std::vector<std::string> paths = std::move(pending_shots_);
        pending_shots_.clear();
        int w = PixelWidth(), h = PixelHeight();
        SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888);
        if (shot && SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ABGR8888, shot->pixels,
                                         shot->pitch) == 0) {
            for (const std::string& path : paths) {
                if (IMG_SavePNG(shot, path.c_str()) != 0)
                    engine::LogError("Could not write screenshot {}: {}", path, IMG_GetError());
                else
                    engine::LogInfo("Screenshot written to {}", path);
            }
        } else {
            for (const std::string& path : paths)
                engine::LogError("Could not read the frame for screenshot {}: {}", path,
                                 SDL_GetError());
        }
        if (shot) SDL_FreeSurface(shot);
    }
    if (!surface_) SDL_RenderPresent(renderer_);
}

engine::TextureId SdlRenderDevice::CreateRenderTarget(int width, int height) {
    SDL_Texture* tex = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888,
                                         SDL_TEXTUREACCESS_TARGET, width, height);
    if (!tex) {
        engine::LogWarning("No offscreen target of {}x{}: {}", width, height, SDL_GetError());
        return 0;
    }
    return Adopt(tex);
}

// Target 0 goes back to the renderer's own output. An id that is not known returns false and
// leaves the current target in place.
bool SdlRenderDevice::SetRenderTarget(engine::TextureId target) {
    SDL_Texture* tex = target ? NativeTexture(target) : nullptr;
    if (target && !tex) return false;
    if (SDL_SetRenderTarget(renderer_, tex) != 0) {
        engine::LogWarning("Could not draw offscreen: {}", SDL_GetError());
        return false;
    }
    return true;
}

bool SdlRenderDevice::ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0 || width <= 0 || height <= 0)
        return false;
    // While an offscreen target is set, the read takes its pixels, so the buffer has to have its
    // size.
    if (SDL_Texture* current = SDL_GetRenderTarget(renderer_))
        SDL_QueryTexture(current, nullptr, nullptr, &width, &height);
    rgba.resize(static_cast<size_t>(width) * height * 4);
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ABGR8888, rgba.data(),
                             width * 4) != 0) {
        engine::LogWarning("Could not read pixels: {}", SDL_GetError());
        return false;
    }
    return true;
}

// True means queued, not written: a failure shows up only in the log, from EndFrame.
bool SdlRenderDevice::SaveScreenshot(const std::string& png_path) {
    pending_shots_.push_back(png_path);  // taken at the end of the frame being drawn
    return true;
}

}  // namespace platform
