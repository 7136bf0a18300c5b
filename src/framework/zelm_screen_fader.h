#pragma once
// A full-screen colour cover that fades in (covers the screen) or out (leaves it), touch
// input off while it runs. The fader created last is the instance.
#include <functional>

#include "engine/component.h"
#include "engine/math.h"
#include "events/event_manager.h"

namespace engine {
class GameObject;
}
namespace ui {
class Texture;
}

class Zelm_ScreenFader : public engine::Component {
public:
    enum class KIND { FADE_IN = 0, FADE_OUT = 1 };

    static Zelm_ScreenFader* Instance() { return instance; }

    std::function<void()> ActionFinish;  // called once when a fade ends, then cleared
    engine::GameObject* panel = nullptr;
    ui::Texture* texture = nullptr;  // black and opaque at creation
    KIND kind = KIND::FADE_IN;
    float time = 0;
    float duration_time = 1;
    bool is_play = false;

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    void Play(KIND kind, float duration);
    void Stop();
    void SetColor(engine::Color color);
    // The cover's opacity for the running fade at its current time.
    float Opacity() const;

private:
    void ApplyOpacity(float alpha);
    static inline Zelm_ScreenFader* instance = nullptr;
};

DORVIK_ENUM_NAMES(Zelm_ScreenFader::KIND, FADE_IN, FADE_OUT)
