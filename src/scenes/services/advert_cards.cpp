// The house adverts' screens. The banner is a strip along the bottom of the view inviting
// the player to collect the characters; the interstitial a full-screen card of the cast
// with a close button that comes after three seconds; the rewarded video a card with the
// flying cast, a countdown and its progress, and the collect button at the end.
#include "engine/object.h"
#include "scenes/services/services_screens.h"
#include "services/house_ad_cards.h"
#include "ui/button.h"
#include "ui/sprite.h"

namespace scenes::services_ui {
namespace {

using engine::GameObject;
using engine::Vec3;

constexpr int kBannerW = 700, kBannerH = 110;
constexpr float kBannerCharScale = 0.55f;
constexpr int kCardW = 640, kCardH = 1000;
constexpr int kVideoW = 640, kVideoH = 860;
constexpr float kCharGap = 140;

const engine::Color kCardBack = engine::Color::RGBA(10, 12, 34, 235);
const engine::Color kBadge = engine::Color::RGBA(0xff, 0xd8, 0x4a);

// Depth 10 puts the text above the badge plate and the finish button, both at 8. The
// interstitial's last two characters reach 11 and 12, so there the text has to be kept clear of
// them by position.
TextStyle Text(int size, engine::Color color = palette::kWhite) {
    return {.size = size, .color = color, .depth = 10};
}

// The little "AD" mark every advert carries.
void AddBadge(GameObject* parent, Vec3 pos, float scale = 1) {
    GameObject* badge = AddNode(parent, "badge", pos);
    badge->SetLocalScale({scale, scale, 1});
    AddSliced(badge, "back", "panel_orange", 120, 46, 8);
    AddText(badge, "lb_badge", "Service_Ad_Label", Text(22, palette::kWhite), {}, 110);
}

// The kind number picks the sprite by name: kind 3 needs "char_3_fly_0". It also names the object,
// so a kind should appear once under a parent.
ui::Sprite* AddCharacter(GameObject* parent, int kind, Vec3 pos, float scale, int depth) {
    ui::Sprite* s = AddSprite(parent, "char_" + std::to_string(kind),
                              "char_" + std::to_string(kind) + "_fly_0", depth, pos);
    s->gameObject()->SetLocalScale({scale, scale, 1});
    return s;
}

// Returns the panel, not the named node. The builders put their component on the panel's parent,
// so hiding the panel does not deactivate the component.
GameObject* AddCardPanel(GameObject* root, const std::string& name) {
    GameObject* go = AddNode(root, name);
    GameObject* panel = AddNode(go, "panel");
    AddPanel(panel, kDepthCard);
    AddCover(panel, kCardBack, 0);
    return panel;
}

}  // namespace

HouseBanner* BuildBanner(GameObject* root, ui::Camera* overlay) {
    GameObject* go = AddNode(root, "HouseBanner");
    auto* banner = go->AddComponent<HouseBanner>();
    // The strip is drawn from the same constant, so the height given here matches what is on
    // screen.
    banner->height_units = kBannerH;
    GameObject* strip = AddNode(go, "strip");
    AddPanel(strip, kDepthBanner);
    // Raises the strip's centre by half its height, 55 units, so its lower edge rests on the
    // bottom of the view.
    AnchorTo(strip, overlay, ui::Anchor::Side::Bottom, 0, kBannerH / 2.0f);
    AddSliced(strip, "back", "panel_purple", kBannerW, kBannerH, 0);
    const int kinds[] = {3, 8, 14};
    // The three stand 80 apart at -275, -195 and -115, each a depth above the one before, so
    // overlaps have a fixed order. The text to their right spans -90 to 330.
    for (int i = 0; i < 3; ++i)
        AddCharacter(strip, kinds[i], {-kBannerW / 2.0f + 75 + i * 80.0f, -4, 0}, kBannerCharScale,
                     4 + i);
    // At 0.7 the mark is 84 by about 32 units, which keeps it inside the strip's top left corner.
    // Its depths, 8 and 10, put it over the characters at 4 to 6.
    AddBadge(strip, {-kBannerW / 2.0f + 46, kBannerH / 2.0f - 18, 0}, 0.7f);
    AddText(strip, "lb_text", "Service_Banner_Text", Text(30), {120, 0, 0}, 420, 90);
    strip->SetActive(false);
    banner->strip = strip;
    return banner;
}

HouseInterstitialCard* BuildInterstitialCard(GameObject* root) {
    GameObject* panel = AddCardPanel(root, "HouseInterstitial");
    auto* card = panel->parent()->AddComponent<HouseInterstitialCard>();
    card->panel = panel;
    AddPlate(panel, "box", "panel_blue", kCardW, kCardH, 2);
    AddBadge(panel, {-kCardW / 2.0f + 86, kCardH / 2.0f - 50, 0});
    AddText(panel, "lb_title", "Service_Interstitial_Title", {.size = 52, .color = palette::kGold},
            {0, 340, 0}, 560);
    // Eight of the cast, two rows.
    for (int i = 0; i < 8; ++i) {
        // Columns fall at -210, -70, 70 and 210, centred on the card. For i = 5 the column is 1,
        // so x is -0.5 * 140 = -70 and y is -20, and the character is kind 11.
        const float x = (i % 4 - 1.5f) * kCharGap, y = i < 4 ? 150.0f : -20.0f;
        AddCharacter(panel, i * 2 + 1, {x, y, 0}, 0.75f, 5 + i);
    }
    AddText(panel, "lb_text", "Service_Interstitial_Text", Text(36), {0, -210, 0}, 540, 160);
    AddText(panel, "lb_hint", "Service_Interstitial_Hint", Text(28, palette::kCaption),
            {0, -360, 0}, 540);
    ui::Button* close = AddIconButton(panel, "btn_close", "icon_close", RoundButton(92, 12),
                                      {kCardW / 2.0f - 60, kCardH / 2.0f - 60, 0}, {}, 14);
    card->btn_close = close->gameObject();
    // Hidden on its own as well as with the panel, so showing the panel does not bring the button
    // with it.
    close->gameObject()->SetActive(false);
    panel->SetActive(false);
    return card;
}

HouseVideoCard* BuildVideoCard(GameObject* root) {
    GameObject* panel = AddCardPanel(root, "HouseVideo");
    auto* card = panel->parent()->AddComponent<HouseVideoCard>();
    card->panel = panel;
    AddPlate(panel, "box", "panel_purple", kVideoW, kVideoH, 2);
    AddBadge(panel, {-kVideoW / 2.0f + 86, kVideoH / 2.0f - 50, 0});
    AddSprite(panel, "icon_video", "icon_video", 6, {kVideoW / 2.0f - 70, kVideoH / 2.0f - 50, 0});
    AddText(panel, "lb_title", "Service_Video_Title", {.size = 56, .color = palette::kGold},
            {0, 300, 0}, 540);
    const int kinds[] = {0, 6, 11};
    for (int i = 0; i < 3; ++i)
        AddCharacter(panel, kinds[i], {(i - 1) * 170.0f, 120.0f + (i == 1 ? 30 : 0), 0}, 0.9f,
                     5 + i);
    AddSprite(panel, "icon_coin", "icon_coin", 6, {0, -40, 0});
    GameObject* bar = AddNode(panel, "progress", {0, -130, 0});
    AddSliced(bar, "progress_bg", "progress_bg", 480, 36, 6);
    ui::Sprite* fill = AddSprite(bar, "progress_fill", "progress_fill", 7);
    fill->type = ui::Sprite::Type::Filled;
    // 468 by 24 inside the 480 by 36 background leaves a border of 6 on every side.
    fill->SetDimensions(468, 24);
    fill->fill_amount = 0;
    card->progress = fill;
    card->lb_countdown = AddLabel(panel, "lb_countdown", "", Text(38), {0, -200, 0}, 540);
    card->lb_skip = AddText(panel, "lb_skip", "Service_Video_Skip", Text(26, palette::kCaption),
                            {0, -260, 0}, 540)
                        ->gameObject();
    ui::Button* finish =
        AddButton(panel, "btn_video_finish",
                  {.skin = "button_green", .w = 320, .h = 110, .depth = 8}, {0, -350, 0});
    AddText(finish->gameObject(), "lb_finish", "Service_Video_Collect", Text(40), {0, 6, 0}, 280);
    card->btn_finish = finish->gameObject();
    // Hidden separately, like the interstitial's close button, so it has to be switched on by
    // itself; the skip hint stays active and appears together with the panel.
    finish->gameObject()->SetActive(false);
    panel->SetActive(false);
    return card;
}

}  // namespace scenes::services_ui
