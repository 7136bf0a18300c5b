/*
 * Gathers a frame's text lines in reusable slots, of which the first `used` are live. Text is
 * written to the scratch string, swapped into the next slot, and handed to the painter by Paint.
 */
#include "engine/debug_overlay.h"

#include <vector>

namespace engine {
namespace {
struct State {
    std::vector<std::string> lines;  // kept between frames, so their storage is reused
    std::string scratch;             // the line being written
    size_t used = 0;
    DebugOverlay::Painter painter = nullptr;
};
State& S() {
    static State s;
    return s;
}
}  // namespace

std::string& DebugOverlay::Scratch() {
    return S().scratch;
}

void DebugOverlay::AddScratch() {
    State& s = S();
    if (s.used == s.lines.size()) s.lines.emplace_back();
    // With three slots and used at 1, the text lands in slot 1 and that slot's old buffer becomes
    // the scratch.
    s.lines[s.used++].swap(s.scratch);
}

void DebugOverlay::Text(std::string_view line) {
    Scratch().assign(line);
    AddScratch();
}

std::span<const std::string> DebugOverlay::Lines() {
    State& s = S();
    return {s.lines.data(), s.used};
}

void DebugOverlay::SetPainter(Painter painter) {
    S().painter = painter;
}

bool DebugOverlay::HasPainter() {
    return S().painter != nullptr;
}

void DebugOverlay::BeginFrame() {
    // Slots keep their strings; only the count drops.
    S().used = 0;
}

void DebugOverlay::Paint(RenderDevice& device) {
    State& s = S();
    if (s.painter && s.used > 0) s.painter(device, Lines());
}

}  // namespace engine
