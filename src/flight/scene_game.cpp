#include "flight/scene_game.h"

#include "data/csv_data.h"
#include "data/user_data.h"
#include "scenes/scene_registry.h"

bool SceneGame::IsDirectStart() {
    return scenes::Launch().start_scene == "SceneGame";
}

void SceneGame::Awake() {
    SceneBase::Awake();
    CSVData::LoadDataAll();
    if (IsDirectStart() && !record_loaded) {
        record_loaded = true;
        UserData::Instance()->Load();
    }
}
