#pragma once
// Automation scripts: one action per line, "SECONDS VERB [ARG]", times in unscaled
// seconds since start, '#' starts a comment. A bad line is an error naming its number.
#include <optional>
#include <string>
#include <vector>

#include "engine/input.h"

namespace engine {

struct ScriptAction {
    double time = 0;
    std::string verb;  // tap press release drag back key pad type pause-app resume-app
                       // autopilot screenshot buttons quit
    std::string arg;   // object, key name(s), controller button, text, on|off, file, watch
    float dx = 0, dy = 0;
    int line = 0;
};

struct ScriptParse {
    std::vector<ScriptAction> actions;  // in time order (stable for equal times)
    std::string error;                  // empty when the whole text parsed
};

ScriptParse ParseScript(const std::string& text);

// The keys of "Shift+Tab" (held together), in order; a bad name gives Key::Unknown.
std::vector<Key> KeyChord(const std::string& names);
bool KeyChordValid(const std::string& names);

}  // namespace engine
