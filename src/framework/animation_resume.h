#pragma once
// Continues an animation where it stopped when its object was hidden, instead of
// restarting it. Works with any animation component that can report and seek its
// default clip (ResumableAnimation).
#include "engine/component.h"

class ResumableAnimation {
public:
    virtual ~ResumableAnimation() = default;
    virtual bool IsPlayingDefaultClip() const = 0;
    virtual float ClipTime() const = 0;
    virtual void PlayDefaultClipFrom(float seconds) = 0;
};

class AnimationResume : public engine::Component {
public:
    ResumableAnimation* anim = nullptr;
    float time = 0;
    bool isPlaying = false;

    void Awake() override;
    void OnEnable() override;
    void Update() override;
};
