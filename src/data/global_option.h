#pragma once
// GlobalOption: the language in force. One instance lives in the manager scene beside the
// scene loader and survives scene changes. At creation it loads the localisation table and
// picks the language: the stored choice ("Locale"), else the device language when the table
// speaks it, else English. Screens change the language by writing selectLanguage; the next
// frame applies it, stores it and broadcasts Event::Localize on the bus.
#include <optional>
#include <string>
#include <string_view>

#include "engine/component.h"

class GlobalOption : public engine::Component {
public:
    enum class Language { English = 0, Korean = 1, Spanish = 2 };
    enum class Event { Localize = 0 };

    static constexpr const char* kPrefsKey = "Locale";

    Language currentLanguage = Language::English;
    Language selectLanguage = Language::English;

    // The first instance created (later ones stay idle); nullptr when there is none.
    static GlobalOption* Instance();

    static const char* LanguageName(Language lang);
    static std::optional<Language> LanguageFromName(std::string_view name);
    // The name of the selected language, or of the localisation's language without an instance.
    static std::string SelectedLanguageName();

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Apply(Language lang);
};

inline std::string_view EnumName(GlobalOption::Language lang) {
    return GlobalOption::LanguageName(lang);
}
inline std::string_view EnumName(GlobalOption::Event) {
    return "Localize";
}
