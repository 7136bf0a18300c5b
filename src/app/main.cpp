#include <csignal>

#include "app/game_app.h"

int main(int argc, char** argv) {
    // Past a file-size limit a write must fail and be reported, not kill the game half-way
    // through a save.
    std::signal(SIGXFSZ, SIG_IGN);
    return dorvik::RunGame(argc, argv);
}
