/*
 * Builds the sprite name from the kind, then resizes the sprite.
 */
#include "flight/guide_ui.h"

#include "ui/sprite.h"

void GuideUI::SetKind(CharBody::KIND kind) {
    if (!spr_char) return;
    spr_char->SetSprite(CharBody::KindName(kind) + "_fly_2");
    spr_char->MakePixelPerfect();
}
