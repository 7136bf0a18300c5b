#pragma once
// The trace: JSON Lines, one event per line with t (unscaled seconds), frame and ev.
// Tests and tools read it, so event and field names are stable.
//   engine::Trace::Emit("wall", {{"n", 3}, {"x", 1200.0}, {"pattern", "THREE"}});
// Plain fields are held as they are and only turned into JSON once the trace is known to
// be on, so an event costs nothing in a run without a trace.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace engine {

// One field of an event: a name and a number, flag or text. A text is only looked at during
// Emit, so a temporary string passed in the call is fine.
struct TraceField {
    using Value = std::variant<bool, int64_t, uint64_t, double, std::string_view>;
    // Numbers, flags and texts only: an event with a JSON value (or an enumeration) among its
    // fields takes the JSON overload of Emit instead, as before.
    template <typename T>
    requires(std::is_arithmetic_v<T> || std::is_convertible_v<const T&, std::string_view>) &&
        (!std::is_same_v<T, nlohmann::json>)&&(!std::is_same_v<T, nlohmann::ordered_json>)
            TraceField(std::string_view k, const T& v)
        : key(k),
    value(Convert(v)) {}

    std::string_view key;
    Value value;

private:
    template <typename T>
    static Value Convert(const T& v) {
        if constexpr (std::is_same_v<T, bool>)
            return v;
        else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
            return static_cast<int64_t>(v);
        else if constexpr (std::is_integral_v<T>)
            return static_cast<uint64_t>(v);
        else if constexpr (std::is_floating_point_v<T>)
            return static_cast<double>(v);
        else
            return std::string_view(v);
    }
};

class Trace {
public:
    static bool Open(const std::filesystem::path& file);  // false when it cannot be written
    static void Close();
    static bool Enabled();
    // Adds t, frame and ev to the given fields and writes one line (nothing when closed).
    static void Emit(std::string_view ev, std::initializer_list<TraceField> fields = {});
    // For fields that are JSON already (nested values).
    static void Emit(std::string_view ev, const nlohmann::ordered_json& fields);
};

}  // namespace engine
