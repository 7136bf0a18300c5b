/*
 * Turns automation script text into a list of actions sorted by time. Each line is stripped of its
 * comment, split into time, verb and rest, and checked by the rules of its verb, so key and button
 * names are verified before anything runs. The first bad line ends parsing with an error and no
 * actions.
 */
#include "engine/script.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "engine/input.h"

namespace engine {
namespace {
std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}
// Accepts only a finite number that fills the whole string: "1.5s" fails because stod uses 3 of
// its 4 characters, and "inf" fails the finite test. Empty or out-of-range text makes stod throw,
// which also gives false. The value in out counts only on true.
bool ParseNumber(const std::string& s, double& out) {
    try {
        size_t used = 0;
        out = std::stod(s, &used);
        return used == s.size() && std::isfinite(out);
    } catch (...) {
        return false;
    }
}
}  // namespace

std::vector<Key> KeyChord(const std::string& names) {
    std::vector<Key> keys;
    size_t from = 0;
    // With <=, a trailing '+' still yields an empty last name to look up instead of being ignored.
    // "Shift+Tab" looks up 0 to 5, then 6 to 9, and stops at 10. Spaces around '+' stay part of
    // the names.
    while (from <= names.size()) {
        size_t plus = names.find('+', from);
        if (plus == std::string::npos) plus = names.size();
        keys.push_back(KeyFromName(names.substr(from, plus - from)));
        from = plus + 1;
    }
    return keys;
}

bool KeyChordValid(const std::string& names) {
    for (Key k : KeyChord(names))
        if (k == Key::Unknown) return false;
    return true;
}

ScriptParse ParseScript(const std::string& text) {
    // A verb in neither set needs its own branch below, or it is reported as unknown.
    static const std::set<std::string> kNoArg = {"back", "pause-app", "resume-app", "quit"};
    static const std::set<std::string> kArg = {"tap", "press", "release",   "key",
                                               "pad", "type",  "autopilot", "screenshot"};
    ScriptParse result;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    auto fail = [&](const std::string& why) {
        result.error = fmt::format("script line {}: {} ('{}')", number, why, Trim(raw));
        // Dropping the actions read so far keeps a caller from running half a script.
        result.actions.clear();
        return result;
    };
    while (std::getline(in, raw)) {
        ++number;
        std::string line = raw;
        // The cut is made anywhere in the line, so an argument cannot contain '#'.
        if (auto hash = line.find('#'); hash != std::string::npos) line = line.substr(0, hash);
        line = Trim(line);
        if (line.empty()) continue;
        std::istringstream words(line);
        std::string time_text, verb;
        words >> time_text >> verb;
        ScriptAction a;
        a.line = number;
        if (!ParseNumber(time_text, a.time) || a.time < 0)
            return fail("the time must be a number of seconds, 0 or more");
        if (verb.empty()) return fail("a verb must follow the time");
        a.verb = verb;
        std::string rest;
        // Takes the remainder whole, so "2 type hello  world" keeps both inner spaces.
        std::getline(words, rest);
        rest = Trim(rest);
        if (kNoArg.count(verb)) {
            if (!rest.empty()) return fail(fmt::format("'{}' takes no argument", verb));
        } else if (kArg.count(verb)) {
            if (rest.empty()) return fail(fmt::format("'{}' needs an argument", verb));
            a.arg = rest;
            if (verb == "autopilot" && rest != "on" && rest != "off")
                return fail("autopilot takes 'on' or 'off'");
            if (verb == "key" && !KeyChordValid(rest))
                return fail(
                    fmt::format("unknown key '{}' (Escape, Space, Up, Down, Left, Right, Enter, "
                                "Backspace, Tab, Shift, P, F11; held together: Shift+Tab)",
                                rest));
            if (verb == "pad" && PadFromName(rest) == Pad::Unknown)
                return fail(fmt::format(
                    "unknown controller button '{}' (A, B, X, Y, Back, Start, Up, Down, Left, "
                    "Right)",
                    rest));
        } else if (verb == "buttons") {
            // The rfind at position 0 is a prefix test. As rest is trimmed, "watch " with its
            // space can only match when a folder follows.
            if (!rest.empty() && rest != "watch" && rest.rfind("watch ", 0) != 0)
                return fail("buttons takes nothing, 'watch' or 'watch FOLDER'");
            a.arg = rest;
        } else if (verb == "drag") {
            std::istringstream parts(rest);
            std::string obj, sx, sy, extra;
            parts >> obj >> sx >> sy >> extra;
            double dx = 0, dy = 0;
            // The object must be a single word; a fourth word lands in extra and is refused.
            if (obj.empty() || !ParseNumber(sx, dx) || !ParseNumber(sy, dy) || !extra.empty())
                return fail("drag takes OBJECT DX DY");
            a.arg = obj;
            a.dx = static_cast<float>(dx);
            a.dy = static_cast<float>(dy);
        } else {
            return fail(fmt::format("unknown verb '{}'", verb));
        }
        result.actions.push_back(std::move(a));
    }
    std::stable_sort(result.actions.begin(), result.actions.end(),
                     [](const ScriptAction& x, const ScriptAction& y) { return x.time < y.time; });
    return result;
}

}  // namespace engine
