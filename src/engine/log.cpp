/*
 * Writes messages to stderr and, while a log file is open, to that file too.
 */
#include "engine/log.h"

#include <cstdio>

namespace engine {
namespace {
FILE* g_log = nullptr;
bool g_quiet = false;
const char* Prefix(LogLevel l) {
    switch (l) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "";
}
}  // namespace

void LogWrite(LogLevel level, const std::string& message) {
    // Quiet drops only Info, and only from stderr; the file still gets every level.
    if (!g_quiet || level != LogLevel::Info)
        std::fprintf(stderr, "dorvik: %s: %s\n", Prefix(level), message.c_str());
    if (g_log) {
        std::fprintf(g_log, "%s: %s\n", Prefix(level), message.c_str());
        // Flushed after each line, so a later crash does not lose it.
        std::fflush(g_log);
    }
}

void LogToFile(const std::string& path) {
    if (g_log) std::fclose(g_log);
    // A failed open leaves null, which simply turns file logging off.
    g_log = path.empty() ? nullptr : std::fopen(path.c_str(), "ab");
}

void LogSetQuiet(bool quiet) {
    g_quiet = quiet;
}

}  // namespace engine
