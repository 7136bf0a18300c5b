/*
 * Declares the SDL side of engine::RenderDevice. One class serves both a window and an offscreen
 * surface; surface_ tells them apart, and with it when a frame is wanted and whether it is
 * presented. Callers hold ids, while the textures behind them belong to this object.
 */
#pragma once
// RenderDevice on an SDL_Renderer: a window's, or a software renderer on an offscreen
// surface so headless runs can take screenshots too.
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace platform {

class SdlRenderDevice : public engine::RenderDevice {
public:
    // Neither pointer is owned; offscreen_surface is null for a window.
    SdlRenderDevice(SDL_Renderer* renderer, SDL_Surface* offscreen_surface);
    ~SdlRenderDevice() override;
    bool Offscreen() const override { return surface_ != nullptr; }
    int PixelWidth() const override;
    int PixelHeight() const override;
    engine::TextureId LoadTexture(const std::string& png_path) override;
    engine::TextureId CreateTexture(const uint8_t* rgba, int width, int height) override;
    void DestroyTexture(engine::TextureId id) override;
    engine::TextureInfo Info(engine::TextureId id) const override;
    // A window always wants its frame; offscreen, one is wanted only while a screenshot waits for
    // it.
    bool WantsFrame() const override { return !surface_ || !pending_shots_.empty(); }
    void BeginFrame(engine::Color clear) override;
    void Draw(engine::TextureId texture, const engine::Quad& quad) override;
    void FillRect(const engine::Rect& dst, engine::Color color) override;
    void SetClip(const engine::Rect* dst) override;
    void EndFrame() override;
    bool SaveScreenshot(const std::string& png_path) override;
    engine::TextureId CreateRenderTarget(int width, int height) override;
    bool SetRenderTarget(engine::TextureId target) override;
    bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) override;

    SDL_Renderer* Native() const { return renderer_; }
    engine::TextureId Adopt(SDL_Texture* texture);  // takes ownership
    // Null for 0 or an id that is not known; the texture stays owned here.
    SDL_Texture* NativeTexture(engine::TextureId id) const;

private:
    SDL_Renderer* renderer_;
    SDL_Surface* surface_;
    std::unordered_map<engine::TextureId, SDL_Texture*> textures_;
    // 0 is kept free to mean no texture.
    engine::TextureId next_id_ = 1;
    std::vector<std::string> pending_shots_;  // every one asked for this frame
};

}  // namespace platform
