// ZelmDefines' localisation helpers: lookups by key and label binding, over the data layer's
// table. They live here, beside the other ZelmDefines helpers, so the data layer needs no
// framework header.
#include "data/localization.h"
#include "engine/object.h"
#include "framework/zelm_defines.h"
#include "ui/label.h"
#include "ui/localize.h"

std::string ZelmDefines::GetLocalization(CSV csv) {
    return Localization::Get(CSVName(csv));
}

std::string ZelmDefines::GetLocalization(const std::string& keyName) {
    return Localization::Get(keyName);
}

namespace {
void Bind(ui::Label* label, const std::string& key) {
    engine::GameObject* obj = label->gameObject();
    if (!obj) return;
    ui::Localize* loc = obj->GetComponent<ui::Localize>();
    if (!loc) loc = obj->AddComponent<ui::Localize>();
    loc->SetKey(key);
}
}  // namespace

void ZelmDefines::LocalizeLabel(ui::Label* label, const std::string& key) {
    if (!label) return;
    if (Localization::Exists(key)) {
        Bind(label, key);
    } else {
        label->SetText(key);
    }
}

void ZelmDefines::LocalizeLabel(ui::Label* label, CSV csv) {
    if (!label) return;
    const std::string key = CSVName(csv);
    if (Localization::Exists(key)) Bind(label, key);
}

std::string ZelmDefines::CSVFormat(CSV csv) {
    return CSVName(csv);
}

std::string ZelmDefines::CSVFormat(CSV csv, const std::string& a) {
    return Localization::Format(GetLocalization(csv), {a});
}

std::string ZelmDefines::CSVFormat(CSV csv, const std::string& a, const std::string& b) {
    return Localization::Format(GetLocalization(csv), {a, b});
}
