#include "engine/trace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/time.h"

namespace engine {
namespace {
FILE* g_file = nullptr;

nlohmann::ordered_json Head(std::string_view ev) {
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    // Rounded so the text does not depend on float noise below a microsecond.
    line["t"] = std::round(Time::UnscaledTimeSinceStart() * 1e6) / 1e6;
    line["frame"] = Time::FrameCount();
    line["ev"] = ev;
    return line;
}

void Write(const nlohmann::ordered_json& line) {
    // Texts from outside (a notice, a name) may not be valid UTF-8: written with a
    // replacement character rather than stopping the game.
    std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), g_file);
    std::fflush(g_file);
}
}  // namespace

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

void Trace::Emit(std::string_view ev, std::initializer_list<TraceField> fields) {
    if (!g_file) return;
    nlohmann::ordered_json line = Head(ev);
    for (const TraceField& f : fields) {
        // A name given twice keeps its first value, as a JSON object built from the list would.
        if (std::any_of(fields.begin(), &f, [&](const TraceField& g) { return g.key == f.key; }))
            continue;
        std::visit([&](const auto& v) { line[std::string(f.key)] = v; }, f.value);
    }
    Write(line);
}

void Trace::Emit(std::string_view ev, const nlohmann::ordered_json& fields) {
    if (!g_file) return;
    nlohmann::ordered_json line = Head(ev);
    if (fields.is_object())
        for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = it.value();
    Write(line);
}

}  // namespace engine
