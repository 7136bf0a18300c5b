/*
 * Holds one shared list of targets it doesn't own, so a target must unregister before it dies.
 */
#include "ui/localize_hook.h"

#include <algorithm>
#include <vector>

namespace ui {
namespace {
std::vector<Localizable*>& Targets() {
    static std::vector<Localizable*> targets;
    return targets;
}
}  // namespace

std::string LocalizeHook::Get(std::string_view key) {
    return lookup ? lookup(key) : std::string(key);
}

// Null and repeated targets are ignored, so one language change calls a target once.
void LocalizeHook::Register(Localizable* t) {
    auto& v = Targets();
    if (t && std::find(v.begin(), v.end(), t) == v.end()) v.push_back(t);
}

void LocalizeHook::Unregister(Localizable* t) {
    std::erase(Targets(), t);
}

void LocalizeHook::LanguageChanged() {
    // A copy: a target may register or leave while it re-localises.
    std::vector<Localizable*> now = Targets();
    // The live list is checked again because an earlier callback may have unregistered, or even
    // destroyed, a later target.
    for (Localizable* t : now)
        if (std::find(Targets().begin(), Targets().end(), t) != Targets().end()) t->OnLocalize();
}

int LocalizeHook::RegisteredCount() {
    return static_cast<int>(Targets().size());
}

}  // namespace ui
