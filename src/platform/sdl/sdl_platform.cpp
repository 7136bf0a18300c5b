/*
 * Runs the game in an SDL2 window: Init builds the window, renderer, render device and audio in
 * turn, and the destructor takes them down. PollEvents passes SDL's events to engine::Input,
 * offering them to the controllers first, and FinishFrame holds the loop to the asked frame time,
 * either by relying on vsync or through pacer_. Pointer positions are scaled by PixelRatio so that
 * they count in the renderer's pixels. Init must have succeeded before the window and renderer are
 * used.
 */
#include "platform/sdl/sdl_platform.h"

#include <SDL.h>

#include <cmath>
#include <thread>

#include "engine/input.h"
#include "engine/log.h"
#include "platform/null_audio.h"
#include "platform/sdl/sdl_pads.h"
#include "platform/sdl/sdl_render_device.h"

namespace platform {

// Order matters: pads close while their subsystem still runs, and the device destroys its textures
// while the renderer they belong to is alive. The null checks let this clean up after an Init that
// stopped half way.
SdlPlatform::~SdlPlatform() {
    pads_.reset();
    device_.reset();
    audio_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
}

bool SdlPlatform::Init(const WindowOptions& o) {
    // SDL reads this hint when a texture is created, so it has to be set before the first one.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        engine::LogError(
            "Could not start the video system: {} (use --headless to run without a window)",
            SDL_GetError());
        return false;
    }
    window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               o.width, o.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        engine::LogError("Could not open a window: {}", SDL_GetError());
        return false;
    }
    Uint32 flags = SDL_RENDERER_ACCELERATED | (o.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    renderer_ = SDL_CreateRenderer(window_, -1, flags);
    // The software fallback is not asked for vsync; the flags read back below decide whether
    // vsync_ is set.
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        engine::LogError("Could not create a renderer: {}", SDL_GetError());
        return false;
    }
    device_ = std::make_unique<SdlRenderDevice>(renderer_, nullptr);
    // A device handed over through SetAudio before Init is kept.
    if (!audio_) audio_ = std::make_unique<NullAudio>();
    // SDL starts with text input on where there is no screen keyboard; keep it off until
    // StartTextInput is called.
    SDL_StopTextInput();
    SDL_RendererInfo info{};
    // What was asked for may not be what was granted, so the renderer's own flags have the last
    // word.
    vsync_ = o.vsync && SDL_GetRendererInfo(renderer_, &info) == 0 &&
             (info.flags & SDL_RENDERER_PRESENTVSYNC);
    SDL_DisplayMode mode{};
    if (SDL_GetWindowDisplayMode(window_, &mode) == 0) refresh_hz_ = mode.refresh_rate;
    engine::LogInfo("Display: {} Hz, vsync {}", refresh_hz_, vsync_ ? "on" : "off");
    pacer_.Restart();
    return true;
}

namespace {
engine::Key MapKey(SDL_Keycode k) {
    switch (k) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return engine::Key::Escape;
        case SDLK_SPACE:
            return engine::Key::Space;
        case SDLK_UP:
            return engine::Key::Up;
        case SDLK_DOWN:
            return engine::Key::Down;
        case SDLK_LEFT:
            return engine::Key::Left;
        case SDLK_RIGHT:
            return engine::Key::Right;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return engine::Key::Enter;
        case SDLK_BACKSPACE:
            return engine::Key::Backspace;
        case SDLK_F11:
            return engine::Key::F11;
        case SDLK_TAB:
            return engine::Key::Tab;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return engine::Key::Shift;
        case SDLK_p:
            return engine::Key::P;
        default:
            return engine::Key::Unknown;
    }
}
}  // namespace

// Drains the queue and returns false when a quit was among the events; events that come after the
// quit are still handled.
bool SdlPlatform::PollEvents() {
    SDL_Event e;
    bool open = true;
    float ratio = PixelRatio();
    // Controllers start once the first frame is up: looking for them costs start-up time.
    if (++polls_ == 2) {
        pads_ = std::make_unique<SdlPads>();
        pads_->Start();
    }
    while (SDL_PollEvent(&e)) {
        if (pads_ && pads_->Handle(e)) continue;
        switch (e.type) {
            case SDL_QUIT:
                open = false;
                break;
            case SDL_KEYDOWN: {
                // A held key repeats as more key-down events. The game gets just the first, while
                // repeated letters still come through SDL_TEXTINPUT.
                if (e.key.repeat) break;
                engine::Key k = MapKey(e.key.keysym.sym);
                if (k == engine::Key::F11) ToggleFullscreen();
                if (k != engine::Key::Unknown) engine::Input::PressKey(k);
                break;
            }
            case SDL_KEYUP: {
                engine::Key k = MapKey(e.key.keysym.sym);
                if (k != engine::Key::Unknown) engine::Input::ReleaseKey(k);
                break;
            }
            case SDL_TEXTINPUT:
                engine::Input::AddText(e.text.text);
                break;
            case SDL_MOUSEBUTTONDOWN:
                // SDL gives the mouse in window units: with a window 450 wide drawn at 900 pixels,
                // ratio is 2 and x 100 becomes 200.
                if (e.button.button == SDL_BUTTON_LEFT)
                    engine::Input::Pointer({engine::PointerEvent::Type::Down,
                                            {e.button.x * ratio, e.button.y * ratio}});
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT)
                    engine::Input::Pointer(
                        {engine::PointerEvent::Type::Up, {e.button.x * ratio, e.button.y * ratio}});
                break;
            case SDL_MOUSEMOTION:
                engine::Input::Pointer(
                    {engine::PointerEvent::Type::Move, {e.motion.x * ratio, e.motion.y * ratio}});
                break;
            case SDL_MOUSEWHEEL:
                // Natural scrolling flips the reported direction; the game wants the finger's.
                engine::Input::Wheel(static_cast<float>(
                    e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y));
                break;
            default:
                break;
        }
    }
    return open;
}

// Seconds from an arbitrary start, so only the difference between two calls means anything.
double SdlPlatform::Now() const {
    return SDL_GetPerformanceCounter() / static_cast<double>(SDL_GetPerformanceFrequency());
}

void SdlPlatform::SleepMs(int ms) {
    SDL_Delay(static_cast<Uint32>(ms));
}

void SdlPlatform::YieldCpu() {
    std::this_thread::yield();
}

// Vsync paces the frames itself when the display refreshes at the target rate (59.94 Hz
// counts as 60).
bool SdlPlatform::VsyncPaces(double frame_seconds) const {
    // A refresh of 59 at 1/60 s gives 0.983, which is within 0.02 of 1; 75 gives 1.25, so there
    // pacer_ has to hold the frames back.
    return vsync_ && refresh_hz_ > 0 && std::abs(refresh_hz_ * frame_seconds - 1.0) < 0.02;
}

void SdlPlatform::FinishFrame(double frame_seconds) {
    if (VsyncPaces(frame_seconds)) {
        const double now = Now();
        // Some drivers say vsync and do not wait: after a few frames far too short, pace
        // ourselves from then on.
        vsync_too_fast_ = now - last_present_ < frame_seconds * 0.5 ? vsync_too_fast_ + 1 : 0;
        last_present_ = now;
        // At 60 frames a second a gap under about 8.3 ms is too short. One longer gap resets the
        // count, and the tenth short one in a row falls through to pacer_, with vsync_ off for
        // later frames as well.
        if (vsync_too_fast_ < 10) {
            pacer_.Restart();
            return;
        }
        engine::LogInfo("Vsync does not hold frames back here; pacing frames without it");
        vsync_ = false;
    }
    pacer_.Wait(frame_seconds);
}

engine::RenderDevice* SdlPlatform::Renderer() {
    return device_.get();
}

float SdlPlatform::PixelRatio() const {
    int ww = 0, wh = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetRendererOutputSize(renderer_, &pw, &ph);
    // A window with no width gives 1, which avoids a division by zero.
    return ww > 0 ? static_cast<float>(pw) / ww : 1.0f;
}

bool SdlPlatform::OpenURL(const std::string& url) {
    return SDL_OpenURL(url.c_str()) == 0;
}
void SdlPlatform::SetClipboard(const std::string& text) {
    SDL_SetClipboardText(text.c_str());
}
std::string SdlPlatform::Clipboard() const {
    // SDL hands over a copy that has to go back through SDL_free, so the text is copied into s
    // first; null becomes an empty string.
    char* t = SDL_GetClipboardText();
    std::string s = t ? t : "";
    SDL_free(t);
    return s;
}
void SdlPlatform::StartTextInput() {
    SDL_StartTextInput();
}
void SdlPlatform::StopTextInput() {
    SDL_StopTextInput();
}
void SdlPlatform::ToggleFullscreen() {
    if (!fullscreen_) {
        // The place is saved before anything changes, and a failed bounds lookup leaves the window
        // and fullscreen_ as they were.
        SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &bounds) != 0) return;
        // A borderless window over the whole display rather than the window system's full-screen
        // state: without a window manager (a kiosk, a test display) that state leaves the GL
        // drawable at its old size, while a plain resize always works, and window managers treat
        // an undecorated display-sized window as full screen.
        SDL_SetWindowBordered(window_, SDL_FALSE);
        SDL_SetWindowPosition(window_, bounds.x, bounds.y);
        SDL_SetWindowSize(window_, bounds.w, bounds.h);
        SDL_RaiseWindow(window_);
    } else {
        SDL_SetWindowBordered(window_, SDL_TRUE);
        SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    }
    fullscreen_ = !fullscreen_;
}

}  // namespace platform
