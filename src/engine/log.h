#pragma once
// Logging to stderr and, once the data folder is known, to dorvik.log in it.
#include <fmt/format.h>

#include <string>

namespace engine {

enum class LogLevel { Info, Warning, Error };

void LogWrite(LogLevel level, const std::string& message);
void LogToFile(const std::string& path);  // empty closes
void LogSetQuiet(bool quiet);             // tests: keep stderr for warnings and errors only

template <typename... Args>
void LogInfo(fmt::format_string<Args...> f, Args&&... args) {
    LogWrite(LogLevel::Info, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void LogWarning(fmt::format_string<Args...> f, Args&&... args) {
    LogWrite(LogLevel::Warning, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void LogError(fmt::format_string<Args...> f, Args&&... args) {
    LogWrite(LogLevel::Error, fmt::format(f, std::forward<Args>(args)...));
}

}  // namespace engine
