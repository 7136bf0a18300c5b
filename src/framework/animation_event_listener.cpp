/*
 * Passes a clip event's text to the CallString callback or plays it as a sound effect; an unset
 * callback or an empty sound name does nothing.
 */
#include "framework/animation_event_listener.h"

#include "framework/zelm_defines.h"

void AnimationEventListener::SetString(const std::string& str) {
    if (CallString) CallString(str);
}

void AnimationEventListener::SetSound(const std::string& audioName) {
    if (!audioName.empty()) ZelmDefines::PlaySFX(audioName);
}
