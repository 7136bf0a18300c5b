#pragma once
// Every scene the game can load, registered by name with its builder.
#include <string>

namespace scenes {

struct LaunchSettings {
    std::string first_scene = "SceneSplash";  // what the application opens
    std::string start_scene;                  // what the scene loader starts (empty: its default)
};
LaunchSettings& Launch();

void RegisterAll();

}  // namespace scenes
