#pragma once
// Start-up: command line, data and asset folders, platform, scenes, the main loop.
namespace dorvik {

int RunGame(int argc, char** argv);

}  // namespace dorvik
