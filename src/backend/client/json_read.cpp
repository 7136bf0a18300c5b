/*
 * Turns the members of a JSON answer into typed C++ values and converts dates between wire text
 * and 100-nanosecond ticks. The typed Opt overloads look a member up through Find, check its JSON
 * type and record a mismatch with Fail, so reading goes on and the verdict is checked afterwards.
 * Reader keeps a reference to the JSON, and Array and Object return pointers into it, so the
 * document must outlive them.
 */
#include "backend/client/json_read.h"

#include <fmt/format.h>

#include <cctype>
#include <limits>

namespace backend::client {
namespace {

bool Digits(std::string_view s, size_t at, size_t n, int& out) {
    // A field running past the end fails before out is touched; a non-digit found later leaves a
    // partial number in it.
    if (at + n > s.size()) return false;
    out = 0;
    for (size_t i = at; i < at + n; ++i) {
        // isdigit is undefined for negative char values, hence the cast.
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

// The epoch of the lobby's backend clock.
constexpr std::chrono::sys_days kYearOne =
    std::chrono::year_month_day{std::chrono::year{1}, std::chrono::January, std::chrono::day{1}};

}  // namespace

std::optional<DateTime> ParseDate(std::string_view s) {
    using namespace std::chrono;
    int y, mo, d, h, mi, se;
    // The order matters: the size check must come before s[4] and the later indexing. The shortest
    // valid text is 20 characters, 19 of date and time plus the Z.
    if (!Digits(s, 0, 4, y) || s.size() < 20 || s[4] != '-' || !Digits(s, 5, 2, mo) ||
        s[7] != '-' || !Digits(s, 8, 2, d) || s[10] != 'T' || !Digits(s, 11, 2, h) ||
        s[13] != ':' || !Digits(s, 14, 2, mi) || s[16] != ':' || !Digits(s, 17, 2, se))
        return std::nullopt;
    size_t at = 19;
    int64_t fraction = 0;
    if (s[at] == '.') {
        ++at;
        int digits = 0;
        while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) {
            if (++digits > 7) return std::nullopt;
            fraction = fraction * 10 + (s[at] - '0');
            ++at;
        }
        if (digits == 0) return std::nullopt;
        // Scales the fraction to ticks: ".5" gives 5, then six multiplications make it 5,000,000
        // ticks, half a second.
        for (int i = digits; i < 7; ++i) fraction *= 10;
    }
    // The Z must be the last character, so offsets such as "+02:00" and trailing text are refused.
    // The length test also guards s[at] when the text ends after the fraction.
    if (at + 1 != s.size() || s[at] != 'Z') return std::nullopt;
    year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // Digits takes no sign, so only upper bounds need checking. Second 60 is accepted and rolls
    // over: 23:59:60 becomes 00:00:00 of the next day.
    if (y < 1 || !ymd.ok() || h > 23 || mi > 59 || se > 60) return std::nullopt;
    return DateTime{sys_days{ymd}} + hours{h} + minutes{mi} + seconds{se} + Ticks{fraction};
}

std::string FormatDate(DateTime t) {
    using namespace std::chrono;
    // floor rounds down before 1970 too, so the time of day is never negative: one tick before the
    // epoch prints as 1969-12-31T23:59:59.9999999Z.
    const sys_days day = floor<days>(t);
    const year_month_day ymd{day};
    hh_mm_ss<Ticks> clock{t - day};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:07}Z", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                       clock.hours().count(), clock.minutes().count(), clock.seconds().count(),
                       clock.subseconds().count());
}

double SecondsSinceYearOne(DateTime t) {
    // Subtracts in whole ticks and rounds only on conversion to double; 0001-01-02T00:00:00Z gives
    // 86400.0.
    return static_cast<double>((t - DateTime{kYearOne}).count()) / 10'000'000.0;
}

const nlohmann::json* Reader::Find(const char* name) const {
    if (!j_.is_object()) return nullptr;
    auto it = j_.find(name);
    // A null member counts as absent here, which is why Req reports it as missing.
    if (it == j_.end() || it->is_null()) return nullptr;
    return &*it;
}

bool Reader::Has(const char* name) const {
    return Find(name) != nullptr;
}

void Reader::Fail(std::string_view name, std::string_view what) {
    if (why_.empty()) why_ = name.empty() ? std::string(what) : fmt::format("{}: {}", name, what);
}

void Reader::Take(const Reader& nested, std::string_view where) {
    // Paths build up level by level, as in "AccountInfo: TitleInfo: DisplayName: not a text".
    if (!nested.ok()) Fail(where, nested.why());
}

void Reader::Opt(const char* name, std::string& out) {
    if (const auto* v = Find(name)) {
        if (!v->is_string()) return Fail(name, "not a text");
        out = v->get<std::string>();
    }
}

void Reader::Opt(const char* name, std::optional<std::string>& out) {
    if (const auto* v = Find(name)) {
        if (!v->is_string()) return Fail(name, "not a text");
        out = v->get<std::string>();
    }
}

void Reader::Opt(const char* name, bool& out) {
    if (const auto* v = Find(name)) {
        if (!v->is_boolean()) return Fail(name, "not a boolean");
        out = v->get<bool>();
    }
}

void Reader::Opt(const char* name, int64_t& out) {
    if (const auto* v = Find(name)) {
        // The unsigned test comes first because is_number_integer is also true for unsigned
        // values, and those above the int64 maximum must be refused before the cast.
        if (v->is_number_unsigned()) {
            if (v->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                return Fail(name, "out of range");
            out = static_cast<int64_t>(v->get<uint64_t>());
        } else if (v->is_number_integer()) {
            out = v->get<int64_t>();
        } else {
            return Fail(name, "not an integer");
        }
    }
}

void Reader::Opt(const char* name, int32_t& out) {
    // Starting from out lets an absent or mistyped member pass the range check and write the old
    // value back. 3000000000 fits the wide read but fails here.
    int64_t wide = out;
    Opt(name, wide);
    if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max())
        return Fail(name, "out of range");
    out = static_cast<int32_t>(wide);
}

void Reader::Opt(const char* name, DateTime& out) {
    if (const auto* v = Find(name)) {
        auto date = v->is_string() ? ParseDate(v->get<std::string>()) : std::nullopt;
        if (!date) return Fail(name, "not a date");
        out = *date;
    }
}

void Reader::Opt(const char* name, std::vector<std::string>& out) {
    if (const auto* v = Find(name)) {
        if (!v->is_array()) return Fail(name, "not an array");
        // Filled aside and moved in at the end, so a bad element leaves out unchanged.
        std::vector<std::string> items;
        for (const auto& e : *v) {
            if (!e.is_string()) return Fail(name, "holds a non-text");
            items.push_back(e.get<std::string>());
        }
        out = std::move(items);
    }
}

void Reader::Opt(const char* name, std::optional<std::map<std::string, std::string>>& out) {
    if (const auto* v = Find(name)) {
        if (!v->is_object()) return Fail(name, "not an object");
        std::map<std::string, std::string> items;
        for (auto it = v->begin(); it != v->end(); ++it) {
            if (!it->is_string()) return Fail(name, "holds a non-text");
            items.emplace(it.key(), it->get<std::string>());
        }
        out = std::move(items);
    }
}

void Reader::Opt(const char* name, nlohmann::json& out) {
    if (const auto* v = Find(name)) out = *v;
}

const nlohmann::json* Reader::Array(const char* name) {
    const auto* v = Find(name);
    // A nullptr can mean absent or mistyped; only ok() tells the two apart.
    if (v && !v->is_array()) {
        Fail(name, "not an array");
        return nullptr;
    }
    return v;
}

const nlohmann::json* Reader::Object(const char* name) {
    const auto* v = Find(name);
    if (v && !v->is_object()) {
        Fail(name, "not an object");
        return nullptr;
    }
    return v;
}

}  // namespace backend::client
