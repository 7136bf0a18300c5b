#pragma once
// Widget tests: a fresh engine, a UI camera, and a text engine with fixed metrics (every
// character 0.5 em wide, lines 1.2 em) so layouts do not depend on installed fonts.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_fixture.h"
#include "engine/input.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/world.h"
#include "ui/camera.h"
#include "ui/input.h"
#include "ui/sprite.h"
#include "ui/text_engine.h"
#include "ui/tweening.h"

class FixedTextEngine : public ui::TextEngine {
public:
    int renders = 0;
    size_t measured_bytes = 0;  // what layouts cost: every byte they asked to be measured
    bool Available() override { return true; }
    float Width(std::string_view utf8, int px, bool) override {
        measured_bytes += utf8.size();
        float n = 0;
        for (unsigned char c : utf8)
            if ((c & 0xC0) != 0x80) n += 1;
        return n * px * 0.5f;
    }
    float LineHeight(int px, bool) override { return px * 1.2f; }
    ui::TextImage Render(engine::RenderDevice& device, const ui::TextRequest& req) override {
        ++renders;
        std::vector<uint8_t> px(16 * 4, 255);
        return {device.CreateTexture(px.data(), 4, 4), 4 * req.pixel_size, req.pixel_size, 0};
    }
};

// A drawing device that only counts, for draw-order and cache tests.
class CountingDevice : public engine::RenderDevice {
public:
    int width = 720, height = 1280;
    int created = 0, destroyed = 0;
    std::vector<engine::TextureId> drawn;  // per Draw call, in order
    bool Offscreen() const override { return true; }
    int PixelWidth() const override { return width; }
    int PixelHeight() const override { return height; }
    engine::TextureId LoadTexture(const std::string&) override { return ++next; }
    engine::TextureId CreateTexture(const uint8_t*, int, int) override {
        ++created;
        return ++next;
    }
    void DestroyTexture(engine::TextureId) override { ++destroyed; }
    engine::TextureInfo Info(engine::TextureId) const override { return {4, 4}; }
    void BeginFrame(engine::Color) override {}
    void Draw(engine::TextureId t, const engine::Quad&) override { drawn.push_back(t); }
    void FillRect(const engine::Rect&, engine::Color) override {}
    void SetClip(const engine::Rect*) override {}
    void EndFrame() override {}
    bool SaveScreenshot(const std::string&) override { return true; }
    engine::TextureId next = 100;
};

class UiTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        auto fonts = std::make_unique<FixedTextEngine>();
        text_engine_ = fonts.get();
        ui::TextEngine::Set(std::move(fonts));
        ui::Camera::SetTouch(true);
        ui::Camera::dragThreshold = 10;
        ui::Camera::clickThreshold = 20;
        ui::Tweening::timeScale = 1;
        engine::GameObject* cam = engine::GameObject::Create("Camera_UI");
        camera_ = cam->AddComponent<ui::Camera>();
        camera_->eventReceiver = true;
        world().SetDriver([this] {
            for (auto& step : driver_steps_) step();
            driver_steps_.clear();
        });
    }
    void TearDown() override {
        world().SetRenderer(nullptr);
        ui::ForgetDeviceTextures();
        EngineTest::TearDown();
        ui::TextEngine::Set(nullptr);
    }
    // Runs fn inside the next frame's input phase (after the engine clears last frame's input).
    void NextFrameInput(std::function<void()> fn) { driver_steps_.push_back(std::move(fn)); }
    // A pointer event at layout coordinates (the headless view is 720 x 1280 pixels, centred).
    static engine::Vec2 Px(float x, float y) { return {360 + x, 640 - y}; }
    void PointerAt(engine::PointerEvent::Type type, float x, float y) {
        NextFrameInput([=] { engine::Input::Pointer({type, Px(x, y)}); });
        Frames(1);
    }
    static engine::GameObject* Box(const std::string& name, float x, float y, float w, float h,
                                   engine::GameObject* parent = nullptr) {
        engine::GameObject* o = engine::GameObject::Create(name, parent);
        o->SetLocalPosition({x, y, 0});
        o->AddComponent<engine::BoxCollider2D>()->size = {w, h};
        return o;
    }
    // A 200 x 100 touch box with a sprite of its size at `depth`: a widget as the hit test
    // sees it.
    static engine::GameObject* Widget(const std::string& name, float x, float y, int depth,
                                      engine::GameObject* parent = nullptr) {
        engine::GameObject* o = Box(name, x, y, 200, 100, parent);
        auto* s = o->AddComponent<ui::Sprite>();
        s->SetDimensions(200, 100);
        s->depth = depth;
        return o;
    }

    FixedTextEngine* text_engine_ = nullptr;
    ui::Camera* camera_ = nullptr;
    std::vector<std::function<void()>> driver_steps_;
};
