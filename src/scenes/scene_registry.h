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

// Hands the lower layers what they need from the higher ones (a popup's close request goes to
// the lobby's or the game's controller). The program calls it once at start; it may be called
// again.
void ConnectLayers();

}  // namespace scenes
