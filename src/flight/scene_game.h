#pragma once
// SceneGame: the game scene's root. Shows the content once the loader is done; when the game
// scene is the first content scene of the process (started without the lobby), it first reads
// the stored player record and the tables, as the lobby would have, so a direct start never
// overwrites a stored record with a fresh one.
#include "framework/scene_base.h"

class SceneGame : public SceneBase {
public:
    void Awake() override;

    // Whether this process was started straight into the game scene (the scene's builder
    // knows how the process was launched).
    bool is_direct_start = false;
    // True once a game scene has read the record itself; tests reset it.
    static inline bool record_loaded = false;
};
