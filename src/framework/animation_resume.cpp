/*
 * Notes the default clip's time on each update while it plays, and on re-enabling starts the clip
 * from the last noted time. Until a first time is noted, enabling leaves the animation alone.
 */
#include "framework/animation_resume.h"

#include "engine/object.h"

void AnimationResume::Awake() {
    if (anim) return;
    for (auto& c : gameObject()->components())
        if (auto* a = dynamic_cast<ResumableAnimation*>(c.get())) {
            anim = a;
            break;
        }
}

void AnimationResume::OnEnable() {
    if (anim && isPlaying) anim->PlayDefaultClipFrom(time);
}

void AnimationResume::Update() {
    if (!anim || !anim->IsPlayingDefaultClip()) return;
    isPlaying = true;
    time = anim->ClipTime();
}
