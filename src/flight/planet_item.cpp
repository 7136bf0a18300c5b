/*
 * Dresses a planet object for the far or the near layer. SetItem takes the picture's name from a
 * table built on first use, then sets depth and scale for the kind; LongestSpriteName searches the
 * same table.
 */
#include "flight/planet_item.h"

#include <array>
#include <string>

#include "engine/object.h"
#include "flight/game_config.h"
#include "ui/sprite.h"

namespace {
// Built once, so placing a planet never builds a string.
const std::string& PlanetSprite(PlanetItem::KIND kind, int index) {
    static const auto names = [] {
        std::array<std::array<std::string, PlanetItem::kPictures>, 2> n;
        for (int i = 0; i < PlanetItem::kPictures; ++i) {
            n[0][static_cast<size_t>(i)] = "dorvik_planet0" + std::to_string(i + 1) + "-1";
            n[1][static_cast<size_t>(i)] = "dorvik_planet0" + std::to_string(i + 1);
        }
        return n;
    }();
    // Pictures count from 1; anything outside the range becomes the first, which keeps index - 1
    // inside the table.
    if (index < 1 || index > PlanetItem::kPictures) index = 1;
    return names[kind == PlanetItem::KIND::NEAR ? 1 : 0][static_cast<size_t>(index - 1)];
}
constexpr float kFarScale = 2;
}  // namespace

const std::string& PlanetItem::LongestSpriteName() {
    const std::string* longest = &PlanetSprite(KIND::FAR, 1);
    for (const KIND kind : {KIND::FAR, KIND::NEAR})
        for (int i = 1; i <= kPictures; ++i)
            if (PlanetSprite(kind, i).size() > longest->size()) longest = &PlanetSprite(kind, i);
    return *longest;
}

void PlanetItem::SetItem(KIND kind, int index) {
    if (!img) return;
    const std::string& name = PlanetSprite(kind, index);
    if (img->spriteName() != name) img->SetSprite(name);
    img->MakePixelPerfect();
    const bool near = kind == KIND::NEAR;
    img->depth = near ? GameConfig::depth_planet_near : GameConfig::depth_planet_far;
    // Set for near planets as well, since a copy used again may still carry the far scale of 2.
    const float s = near ? 1.0f : kFarScale;
    img->gameObject()->SetLocalScale({s, s, 1});
}
