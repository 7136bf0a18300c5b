/*
 * Drives a timed fade by changing the alpha of one stretched texture. Play resets the clock and
 * turns touch off, Update advances it and applies Opacity, and Stop sets the final alpha, turns
 * touch on again and calls ActionFinish. A finished FADE_IN leaves the panel active and covering;
 * a finished FADE_OUT deactivates it.
 */
#include "framework/zelm_screen_fader.h"

#include <algorithm>
#include <cstdint>

#include "engine/object.h"
#include "engine/time.h"
#include "engine/world.h"
#include "framework/zelm_defines.h"
#include "ui/texture.h"

void Zelm_ScreenFader::Awake() {
    instance = this;
    if (texture) {
        // The cover needs a picture to tint; one white pixel stretched over the screen.
        if (!texture->mainTexture) {
            if (engine::RenderDevice* device = engine::World::Get().Renderer()) {
                const uint8_t white[4] = {255, 255, 255, 255};
                texture->mainTexture = device->CreateTexture(white, 1, 1);
                texture->ownsTexture = true;
            }
        }
        texture->color = engine::Color::Black();
        ApplyOpacity(1);
    }
    // Nothing is covered until the first fade: scenes that never fade stay visible.
    if (panel && !is_play) panel->SetActive(false);
}

void Zelm_ScreenFader::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void Zelm_ScreenFader::Play(KIND k, float duration) {
    if (panel) panel->SetActive(true);
    ZelmDefines::SetTouch(false);
    kind = k;
    time = 0;
    duration_time = duration;
    is_play = true;
    // Applied at once, so the panel does not show the alpha left by the previous fade until the
    // next Update.
    ApplyOpacity(Opacity());
}

void Zelm_ScreenFader::Update() {
    if (!is_play) return;
    time += engine::Time::DeltaTime();
    ApplyOpacity(Opacity());
    if (time >= duration_time) Stop();
}

float Zelm_ScreenFader::Opacity() const {
    // A zero-length fade is simply over.
    float p = duration_time > 0 ? std::clamp(time / duration_time, 0.0f, 1.0f) : 1.0f;
    // Half a second into a two-second fade p is 0.25: FADE_IN gives 0.25, FADE_OUT 0.75.
    return kind == KIND::FADE_IN ? p : 1.0f - p;
}

void Zelm_ScreenFader::Stop() {
    ZelmDefines::SetTouch(true);
    is_play = false;
    time = duration_time;
    ApplyOpacity(kind == KIND::FADE_IN ? 1.0f : 0.0f);
    if (kind == KIND::FADE_OUT && panel) panel->SetActive(false);
    // Moved out and cleared before the call, so the callback can set a new ActionFinish and start
    // another fade without having it wiped afterwards.
    auto finish = std::move(ActionFinish);
    ActionFinish = nullptr;
    if (finish) finish();
}

void Zelm_ScreenFader::SetColor(engine::Color color) {
    if (!texture) return;
    // The current alpha is put back after the change, so a new colour does not disturb a fade.
    float a = texture->color.a;
    texture->color = color;
    texture->color.a = a;
}

void Zelm_ScreenFader::ApplyOpacity(float alpha) {
    if (texture) texture->alpha = alpha;
}
