#pragma once
// Reading the members of a service answer. Every answer is outside input: a member of the
// wrong type makes the whole answer unreadable (an error record, never a crash), while an
// absent optional member keeps its default.
#include <chrono>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace backend::client {

// Dates of the wire format: UTC, 100-nanosecond ticks, from 0001-01-01T00:00:00Z on.
using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
using DateTime = std::chrono::sys_time<Ticks>;

// "2026-05-01T12:00:00.1234567Z" (fraction optional, up to 7 digits); nullopt otherwise.
std::optional<DateTime> ParseDate(std::string_view text);
// Always with seven fraction digits and 'Z'.
std::string FormatDate(DateTime t);
// Seconds since 0001-01-01T00:00:00Z, fraction kept (the lobby's backend clock).
double SecondsSinceYearOne(DateTime t);

// Collects why an answer could not be read; the first problem wins.
class Reader {
public:
    explicit Reader(const nlohmann::json& object) : j_(object) {
        if (!j_.is_object()) Fail("", "not an object");
    }
    bool ok() const { return why_.empty(); }
    const std::string& why() const { return why_; }

    // Optional members: absent or null leave `out` as it is.
    void Opt(const char* name, std::string& out);
    void Opt(const char* name, bool& out);
    void Opt(const char* name, int32_t& out);
    void Opt(const char* name, int64_t& out);
    void Opt(const char* name, DateTime& out);
    void Opt(const char* name, std::optional<std::string>& out);
    void Opt(const char* name, std::vector<std::string>& out);
    void Opt(const char* name, std::optional<std::map<std::string, std::string>>& out);
    void Opt(const char* name, nlohmann::json& out);
    // Required members: absent is a failure.
    template <typename T>
    void Req(const char* name, T& out) {
        if (!Has(name)) return Fail(name, "missing");
        Opt(name, out);
    }
    bool Has(const char* name) const;
    // The member as an array or object to walk (nullptr when absent or null).
    const nlohmann::json* Array(const char* name);
    const nlohmann::json* Object(const char* name);
    void Fail(std::string_view name, std::string_view what);
    // Merges a nested reader's verdict, naming the path.
    void Take(const Reader& nested, std::string_view where);

private:
    const nlohmann::json* Find(const char* name) const;
    const nlohmann::json& j_;
    std::string why_;
};

}  // namespace backend::client
