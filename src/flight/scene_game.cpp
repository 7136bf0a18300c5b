/*
 * Loads the tables on every Awake and, after a direct start, the record once.
 */
#include "flight/scene_game.h"

#include "data/csv_data.h"
#include "data/user_data.h"

void SceneGame::Awake() {
    SceneBase::Awake();
    CSVData::LoadDataAll();
    if (is_direct_start && !record_loaded) {
        record_loaded = true;
        UserData::Instance()->Load();
    }
}
