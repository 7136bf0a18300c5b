#pragma once
// The seam between widgets and the localisation tables: the localisation component fills
// `lookup`, and anything that shows localised text registers as a Localizable to be told
// when the language changes (LanguageChanged), so labels re-localise in place.
#include <functional>
#include <string>
#include <string_view>

namespace ui {

class Localizable {
public:
    virtual void OnLocalize() = 0;

protected:
    ~Localizable() = default;
};

class LocalizeHook {
public:
    // Key to text in the current language; empty: texts show their keys.
    static inline std::function<std::string(std::string_view key)> lookup;
    static std::string Get(std::string_view key);
    static void Register(Localizable* target);    // e.g. in OnEnable
    static void Unregister(Localizable* target);  // in OnDisable / OnDestroy
    // Calls OnLocalize on every registered target.
    static void LanguageChanged();
    static int RegisteredCount();
};

}  // namespace ui
