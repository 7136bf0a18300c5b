#include "engine/trace.h"

#include <cmath>
#include <cstdio>

#include "engine/time.h"

namespace engine {
namespace {
FILE* g_file = nullptr;
}

bool Trace::Open(const std::filesystem::path& file) {
    Close();
    g_file = std::fopen(file.string().c_str(), "wb");
    return g_file != nullptr;
}

void Trace::Close() {
    if (g_file) std::fclose(g_file);
    g_file = nullptr;
}

bool Trace::Enabled() {
    return g_file != nullptr;
}

void Trace::Emit(const std::string& ev, nlohmann::ordered_json fields) {
    if (!g_file) return;
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    // Rounded so the text does not depend on float noise below a microsecond.
    line["t"] = std::round(Time::UnscaledTimeSinceStart() * 1e6) / 1e6;
    line["frame"] = Time::FrameCount();
    line["ev"] = ev;
    if (fields.is_object())
        for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = it.value();
    std::string text = line.dump();
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), g_file);
    std::fflush(g_file);
}

}  // namespace engine
