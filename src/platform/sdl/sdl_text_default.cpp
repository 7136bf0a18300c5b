// Programs built on the whole game (the game, its tests and benchmarks) draw label text with
// SDL_ttf unless they set another engine; the toolkit itself knows no font machinery. Built
// into each such program, not into a library, so the choice is made before main() runs.
#include "platform/sdl/sdl_text.h"

namespace {
[[maybe_unused]] const bool kChosen = [] {
    ui::TextEngine::SetDefault(&platform::MakeSdlTextEngine);
    return true;
}();
}  // namespace
