#include "data/global_option.h"

#include "data/localization.h"
#include "engine/application.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "events/event_manager.h"
#include "ui/localize_hook.h"

namespace {
GlobalOption* g_instance = nullptr;
constexpr GlobalOption::Language kLanguages[] = {GlobalOption::Language::English,
                                                 GlobalOption::Language::Korean,
                                                 GlobalOption::Language::Spanish};
}  // namespace

GlobalOption* GlobalOption::Instance() {
    return g_instance;
}

const char* GlobalOption::LanguageName(Language lang) {
    switch (lang) {
        case Language::English:
            return "English";
        case Language::Korean:
            return "Korean";
        case Language::Spanish:
            return "Spanish";
    }
    return "English";
}

std::optional<GlobalOption::Language> GlobalOption::LanguageFromName(std::string_view name) {
    for (Language lang : kLanguages)
        if (name == LanguageName(lang)) return lang;
    return std::nullopt;
}

std::string GlobalOption::SelectedLanguageName() {
    if (g_instance) return LanguageName(g_instance->selectLanguage);
    return Localization::Language();
}

void GlobalOption::Awake() {
    if (g_instance) return;  // the persistent one already runs the show
    g_instance = this;

    Localization::LoadFolder();

    std::string name = LanguageName(Language::English);
    if (engine::Prefs::HasKey(kPrefsKey)) {
        name = engine::Prefs::GetString(kPrefsKey);
    } else {
        const std::string device = engine::Application::SystemLanguage();
        for (Language lang : kLanguages)
            if (device == LanguageName(lang)) name = LanguageName(lang);
    }
    // Only this component writes "Locale", but a hand-edited store must not leave the game
    // without a language.
    std::optional<Language> lang = LanguageFromName(name);
    if (!lang) {
        engine::LogWarning(
            "Preference \"{}\" holds \"{}\", which is no language of the game; using English",
            kPrefsKey, name);
        lang = Language::English;
    }
    selectLanguage = *lang;
    Apply(*lang);
}

void GlobalOption::Update() {
    if (g_instance != this) return;
    if (selectLanguage != currentLanguage) Apply(selectLanguage);
}

void GlobalOption::OnDestroy() {
    if (g_instance == this) g_instance = nullptr;
}

void GlobalOption::Apply(Language lang) {
    // A value outside the list (a stray cast) would store a name that means another language.
    if (lang != Language::English && lang != Language::Korean && lang != Language::Spanish)
        lang = Language::English;
    currentLanguage = lang;
    selectLanguage = lang;
    engine::Prefs::SetString(kPrefsKey, LanguageName(lang));
    engine::Prefs::Save();  // the player's choice outlives a crash
    Localization::SetLanguage(LanguageName(lang));
    // Bound labels first, so screens that rewrite their own labels on Localize have the last word.
    ui::LocalizeHook::LanguageChanged();
    EventManager::Broadcast(Event::Localize);
}
