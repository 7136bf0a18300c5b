#pragma once
// The immediate-mode debug overlay: components' OnGUI runs once a frame after the scene is
// drawn and adds text lines here; the lines of that frame are then drawn over it, top left.
// The engine knows no fonts: the widget toolkit installs the painter.
//
//   void OnGUI() override { engine::DebugOverlay::Text("walls {}", wave_count); }
#include <fmt/format.h>

#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include "engine/render.h"

namespace engine {

class DebugOverlay {
public:
    using Painter = void (*)(RenderDevice& device, std::span<const std::string> lines);

    static void Text(std::string_view line);
    template <typename... Args>
    static void Text(fmt::format_string<Args...> format, Args&&... args) {
        // Written aside first: an argument may be one of the lines, which a new line can move.
        std::string& line = Scratch();
        line.clear();
        fmt::format_to(std::back_inserter(line), format, std::forward<Args>(args)...);
        AddScratch();
    }
    // This frame's lines (the previous frame's until the next OnGUI pass).
    static std::span<const std::string> Lines();
    static void SetPainter(Painter painter);
    static bool HasPainter();

    // Engine use only.
    static void BeginFrame();
    static void Paint(RenderDevice& device);

private:
    static std::string& Scratch();
    // The scratch line becomes the next line; the storage it replaces becomes the scratch.
    static void AddScratch();
};

}  // namespace engine
