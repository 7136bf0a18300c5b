/*
 * Picks a star's picture from the backdrop random stream, then sets depth and size; size comes
 * last because it follows the picture.
 */
#include "flight/star_item.h"

#include <string>

#include "engine/random.h"
#include "flight/game_config.h"
#include "ui/sprite.h"

void StarItem::RandomItem() {
    if (!img) return;
    static const std::string kCommon = "dorvik_star01", kRare = "dorvik_star02";
    const std::string& name = engine::Random::Stream("backdrop").Range(0, 5) == 0 ? kRare : kCommon;
    if (img->spriteName() != name) img->SetSprite(name);
    img->depth = GameConfig::depth_star;
    img->MakePixelPerfect();
}
