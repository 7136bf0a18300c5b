#include "engine/prefs.h"

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/log.h"

namespace engine {
namespace {
struct Store {
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
    std::filesystem::path file;
    bool dirty = false;
};
Store& S() {
    static Store s;
    return s;
}
}  // namespace

std::string Prefs::Open(const std::filesystem::path& file) {
    Store& s = S();
    s.values = nlohmann::ordered_json::object();
    s.file = file;
    s.dirty = false;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return {};
    std::ifstream in(file, std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    std::string text = buf.str();
    auto parsed = nlohmann::ordered_json::parse(text, nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object()) {
        s.values = std::move(parsed);
        return {};
    }
    // Keep the unreadable file for the player or support; never overwrite it.
    auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    std::filesystem::path aside = file;
    aside += ".corrupt-" + std::to_string(stamp);
    std::filesystem::rename(file, aside, ec);
    std::string msg =
        ec ? fmt::format(
                 "Preferences file {} is not a JSON object and could not be moved aside ({}); "
                 "starting with empty preferences and leaving it untouched",
                 file.string(), ec.message())
           : fmt::format(
                 "Preferences file {} is not a JSON object; kept it as {} and started "
                 "with empty preferences",
                 file.string(), aside.string());
    if (ec) s.file.clear();  // do not write over what we could not keep
    LogError("{}", msg);
    return msg;
}

const std::filesystem::path& Prefs::File() {
    return S().file;
}

void Prefs::SetString(const std::string& key, const std::string& value) {
    S().values[key] = value;
    S().dirty = true;
}
std::string Prefs::GetString(const std::string& key, const std::string& fallback) {
    auto& v = S().values;
    auto it = v.find(key);
    if (it == v.end()) return fallback;
    if (it->is_string()) return it->get<std::string>();
    return fallback;
}
void Prefs::SetInt(const std::string& key, int64_t value) {
    S().values[key] = value;
    S().dirty = true;
}
int64_t Prefs::GetInt(const std::string& key, int64_t fallback) {
    auto& v = S().values;
    auto it = v.find(key);
    if (it == v.end() || !it->is_number()) return fallback;
    if (it->is_number_integer()) return it->get<int64_t>();
    return static_cast<int64_t>(it->get<double>());
}
void Prefs::SetFloat(const std::string& key, double value) {
    S().values[key] = value;
    S().dirty = true;
}
double Prefs::GetFloat(const std::string& key, double fallback) {
    auto& v = S().values;
    auto it = v.find(key);
    if (it == v.end() || !it->is_number()) return fallback;
    return it->get<double>();
}
bool Prefs::HasKey(const std::string& key) {
    return S().values.contains(key);
}
void Prefs::DeleteKey(const std::string& key) {
    if (S().values.erase(key) > 0) S().dirty = true;
}
void Prefs::DeleteAll() {
    S().values = nlohmann::ordered_json::object();
    S().dirty = true;
}

bool Prefs::Save() {
    Store& s = S();
    if (s.file.empty() || !s.dirty) return true;
    std::error_code ec;
    std::filesystem::create_directories(s.file.parent_path(), ec);
    std::filesystem::path tmp = s.file;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << s.values.dump(2) << '\n';
        out.flush();
        if (!out) {
            LogError("Could not write preferences to {}", tmp.string());
            return false;
        }
    }
    std::filesystem::rename(tmp, s.file, ec);
    if (ec) {
        LogError("Could not replace {}: {}", s.file.string(), ec.message());
        return false;
    }
    s.dirty = false;
    return true;
}

void Prefs::Close() {
    S() = Store{};
}

}  // namespace engine
