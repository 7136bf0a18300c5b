#include "app/game_app.h"

int main(int argc, char** argv) {
    return dorvik::RunGame(argc, argv);
}
