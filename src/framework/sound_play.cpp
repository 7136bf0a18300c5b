/*
 * Hands non-empty sound names to ZelmDefines::PlaySFX; OnEnable alone checks isPlay and the parked
 * position, Play checks neither.
 */
#include "framework/sound_play.h"

#include "engine/object.h"
#include "framework/zelm_defines.h"

void SoundPlay::Play(const std::string& name) {
    if (!name.empty()) ZelmDefines::PlaySFX(name);
}

void SoundPlay::OnEnable() {
    if (isPlay && !audioName.empty() && gameObject()->position().x != kParkedX)
        ZelmDefines::PlaySFX(audioName);
}
