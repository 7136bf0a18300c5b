// The game scene's popups: the result of a run (a record layout and a normal one) and the
// pause popup. Both are blurred over the game and built inactive; the game controller finds
// them under its popup root by name.
#include <string>

#include "engine/object.h"
#include "engine/physics.h"
#include "flight/popup_game_result.h"
#include "flight/popup_pause.h"
#include "framework/wall.h"
#include "framework/zelm_defines.h"
#include "scenes/build_helpers.h"
#include "scenes/scene_builders.h"
#include "ui/button.h"
#include "ui/camera.h"
#include "ui/label.h"
#include "ui/panel.h"
#include "ui/sprite.h"
#include "ui/tweening.h"

namespace scenes {
namespace {

using engine::GameObject;
using engine::Vec3;

// Depth of the panel a popup carries; the widgets inside use small depths of their own, from -20
// for the wall up to 7 for the ribbon's text.
constexpr int kPopupPanelDepth = 50;
// Size of both the drawn skin and its collider. The button spreads below are chosen against the
// width, so a wider button needs a wider spread.
constexpr int kButtonWidth = 230, kButtonHeight = 110;

// Result popup layout (layout units, centred on the popup).
constexpr int kResultWidth = 600, kResultHeight = 720;
// Heights are measured from the plate's centre, up being positive. The plate reaches 360 either
// way, so the title at 300 sits 60 below its top edge.
constexpr float kResultTitleY = 300, kScoreCaptionY = 190, kScoreY = 100, kBestY = -30,
                kRankY = -110;
// With buttons 230 wide, centres at -135 and 135 leave a gap of 40 between them (135 - 115 = 20 on
// each side) and put the outer edges at 250, inside the plate's 300.
constexpr float kResultButtonY = -250, kResultButtonSpread = 135;
// Pause popup layout.
constexpr int kPauseWidth = 540, kPauseHeight = 440;
// The sign and the title are both placed from kPauseIconY: the sign 30 above it at 120, the title
// 50 below it at 40. The buttons leave a gap of 30 (130 - 115 = 15 on each side).
constexpr float kPauseIconY = 90, kPauseButtonY = -90, kPauseButtonSpread = 130;

// Localisation keys of the words on the popups.
constexpr const char* kTextGameOver = "Game_Over";
constexpr const char* kTextScore = "Game_Score";
constexpr const char* kTextPaused = "Game_Pause";
constexpr const char* kTextNewRecord = "Game_NewRecord";

const engine::Color kCaption = engine::Color::RGBA(0xc8, 0xd6, 0xff);
const engine::Color kGold = engine::Color::RGBA(0xff, 0xd8, 0x4a);
// Alpha 160 of 255 is about 63%, so the game stays visible, darkened, behind an open popup.
const engine::Color kDim = engine::Color::RGBA(8, 10, 30, 160);

// The plate goes in at depth 0, under the content, whose depths start at 3. Its size is set after
// the sprite is created, and the collider takes the same size, so a change of one must reach the
// other.
ui::Sprite* AddBox(GameObject* parent, const std::string& sprite, int w, int h) {
    ui::Sprite* s = AddSprite(parent, "bg", sprite, 0);
    s->type = ui::Sprite::Type::Sliced;
    s->SetDimensions(w, h);
    // The box swallows taps so they do not reach the game behind it.
    s->gameObject()->AddComponent<engine::BoxCollider2D>()->size = {static_cast<float>(w),
                                                                    static_cast<float>(h)};
    return s;
}

// Declared ahead because AddLocalizedLabel calls it before its definition. The default arguments
// live here and must not be repeated there.
ui::Label* AddLabel(GameObject* parent, const std::string& name, const std::string& text, int size,
                    Vec3 pos, engine::Color color = engine::Color::White(), int width = 480);

// A label that shows the localised text of a key and follows the language.
ui::Label* AddLocalizedLabel(GameObject* parent, const std::string& name, const std::string& key,
                             int size, Vec3 pos, engine::Color color = engine::Color::White()) {
    // The label starts empty and gets its words from the key. No width is passed on, so it is 480
    // wide unless the caller sets the dimensions afterwards, as the record ribbon does.
    ui::Label* l = AddLabel(parent, name, "", size, pos, color);
    ZelmDefines::LocalizeLabel(l, key);
    return l;
}

ui::Label* AddLabel(GameObject* parent, const std::string& name, const std::string& text, int size,
                    Vec3 pos, engine::Color color, int width) {
    GameObject* go = GameObject::Create(name, parent);
    go->SetLocalPosition(pos);
    auto* l = go->AddComponent<ui::Label>();
    l->fontSize = size;
    l->bold = true;
    l->color = color;
    l->effect = ui::Label::Effect::Outline;
    l->effectColor = engine::Color::RGBA(0x2b, 0x20, 0x40);
    // The height follows the font: size 120 gives a box 140 high, size 24 one of 44.
    l->SetDimensions(width, size + 20);
    // Above the plate and decorations and level with the row icons; text on something deeper must
    // be raised by the caller.
    l->depth = 5;
    l->SetText(text);
    return l;
}

ui::Button* AddButton(GameObject* parent, const std::string& name, const std::string& skin,
                      const std::string& icon, Vec3 pos) {
    GameObject* go = GameObject::Create(name, parent);
    go->SetLocalPosition(pos);
    auto* s = go->AddComponent<ui::Sprite>();
    // The skin is a prefix: "button_green" needs the pictures "button_green_normal" and
    // "button_green_pressed".
    s->SetSprite(skin + "_normal");
    s->type = ui::Sprite::Type::Sliced;
    s->SetDimensions(kButtonWidth, kButtonHeight);
    s->depth = 4;
    // The collider matches the drawn plate, so a tap on its rim counts as well as one on the icon.
    go->AddComponent<engine::BoxCollider2D>()->size = {static_cast<float>(kButtonWidth),
                                                       static_cast<float>(kButtonHeight)};
    auto* b = go->AddComponent<ui::Button>();
    b->normalSprite = skin + "_normal";
    b->pressedSprite = skin + "_pressed";
    AddSprite(go, "icon", icon, 6);
    return b;
}

// The popup object: a panel of its own, a dimming wall, and the content root.
GameObject* AddPopupFrame(GameObject* popup_root, const std::string& name, GameObject*& content) {
    // The popup object is returned and its content root comes back through the reference. The wall
    // is a sibling of that root, so scaling the root, as the pause popup's tween does, leaves the
    // dimming wall at its own size.
    GameObject* go = GameObject::Create(name, popup_root);
    go->AddComponent<ui::Panel>()->depth = kPopupPanelDepth;
    ui::Sprite* wall = AddSprite(go, "wall", "white", -20);
    wall->color = kDim;
    wall->gameObject()->AddComponent<Wall>()->widget = wall;
    // The wall starts hidden, apart from the popup's own inactive state, so switching the popup on
    // does not by itself show it.
    wall->gameObject()->SetActive(false);
    content = GameObject::Create("root", go);
    return go;
}

// Score, best and rank are shared, while the title and the buttons exist twice, under
// go_normal_score and go_best_score. PopupGameResult gets a pointer to each piece it may fill or
// switch; a piece added here is out of its reach until a field is set too.
void BuildResult(GameObject* popup_root) {
    GameObject* root = nullptr;
    // Fills in root, so it has to run before anything is parented to root or p->root is set.
    GameObject* go = AddPopupFrame(popup_root, "Popup_GameResult", root);
    auto* p = go->AddComponent<PopupGameResult>();
    p->is_blur = true;
    p->root = root;

    AddBox(root, "panel_blue", kResultWidth, kResultHeight);

    // The record decoration: a trophy with stars, behind the score.
    GameObject* image = GameObject::Create("image", root);
    // The node shares the score's height and the stars sit 200 to either side, so moving kScoreY
    // moves score and stars together.
    image->SetLocalPosition({0, kScoreY, 0});
    for (float x : {-200.0f, 200.0f}) {
        ui::Sprite* star = AddSprite(image, "star", "icon_star", 3, {x, 0, 0});
        star->color = kGold;
    }
    p->image = image;

    AddLocalizedLabel(root, "lb_score_caption", kTextScore, 40, {0, kScoreCaptionY, 0}, kCaption);
    p->lb_score = AddLabel(root, "lb_score", "0", 120, {0, kScoreY, 0});

    GameObject* best = GameObject::Create("best", root);
    // The icon and the number hang from one node, at -70 and 40 across, so the row moves as a
    // whole with kBestY. The rank row works the same way.
    best->SetLocalPosition({0, kBestY, 0});
    AddSprite(best, "icon_trophy", "icon_trophy", 5, {-70, 0, 0});
    p->lb_best_score = AddLabel(best, "lb_best_score", "0", 60, {40, 0, 0}, kGold, 200);

    GameObject* rank = GameObject::Create("rank", root);
    rank->SetLocalPosition({0, kRankY, 0});
    AddSprite(rank, "icon_ranking", "icon_ranking", 5, {-70, 0, 0});
    // The dash is what the rank shows until the popup writes one.
    p->lb_rank = AddLabel(rank, "lb_rank", "-", 48, {40, 0, 0}, kCaption, 200);

    // The progress bar is part of the popup but carries nothing in this game.
    GameObject* progress = GameObject::Create("progress", root);
    progress->SetLocalPosition({0, kRankY - 60, 0});
    ui::Sprite* progress_bg = AddSprite(progress, "progress_bg", "progress_bg", 3);
    progress_bg->type = ui::Sprite::Type::Sliced;
    // The track is 12 larger than the 408 x 24 fill in both directions, which leaves a rim of 6
    // all round.
    progress_bg->SetDimensions(420, 36);
    ui::Sprite* fill = AddSprite(progress, "slider_progress", "progress_fill", 4);
    fill->type = ui::Sprite::Type::Filled;
    fill->SetDimensions(408, 24);
    // Both references are set although the bar is switched off below, so code that writes to them
    // still finds an object.
    p->slider_progress = fill;
    p->lb_progress = AddLabel(progress, "lb_progress", "", 24, {}, kCaption, 400);
    progress->SetActive(false);

    // The normal layout stays active and the record layout is switched off below, so one title and
    // one pair of buttons show before the popup has chosen.
    GameObject* normal = GameObject::Create("go_normal_score", root);
    AddLocalizedLabel(normal, "title", kTextGameOver, 64, {0, kResultTitleY, 0});
    p->btn_retry = AddButton(normal, "btn_retry", "button_green", "icon_retry",
                             {-kResultButtonSpread, kResultButtonY, 0});
    p->btn_main = AddButton(normal, "btn_main", "button_blue", "icon_home",
                            {kResultButtonSpread, kResultButtonY, 0});
    p->go_normal_score = normal;

    GameObject* record = GameObject::Create("go_best_score", root);
    ui::Sprite* badge =
        AddSprite(record, "badge_new_record", "badge_new_record", 6, {0, kResultTitleY, 0});
    // Starts from the size the sprite already has and multiplies before dividing, since these are
    // whole numbers: 101 * 3 / 2 is 151, while 3 / 2 taken first would be 1.
    badge->SetDimensions(badge->width * 3 / 2, badge->height * 3 / 2);
    // The ribbon's middle band, at the badge's 1.5x: 270 x 75, 10 units above its centre.
    ui::Label* badge_text =
        AddLocalizedLabel(badge->gameObject(), "lb_new_record", kTextNewRecord, 36, {0, 10, 0});
    // Replaces the default 480 x 56 box, which is wider than the band, and leaves 15 free at each
    // end of its 270.
    badge_text->SetDimensions(240, 54);
    badge_text->effectDistance = 3;
    // One above the badge's 6; at the default 5 the words would lie behind the ribbon.
    badge_text->depth = 7;
    // Placed exactly as the normal pair, but with names and fields of its own, so both pairs have
    // to be wired to the same actions.
    p->btn_retry_best = AddButton(record, "btn_retry_best", "button_green", "icon_retry",
                                  {-kResultButtonSpread, kResultButtonY, 0});
    p->btn_main_best = AddButton(record, "btn_main_best", "button_blue", "icon_home",
                                 {kResultButtonSpread, kResultButtonY, 0});
    p->go_best_score = record;
    record->SetActive(false);

    go->SetActive(false);
}

void BuildPause(GameObject* popup_root) {
    GameObject* root = nullptr;
    GameObject* go = AddPopupFrame(popup_root, "Popup_Pause", root);
    auto* p = go->AddComponent<PopupPause>();
    p->is_blur = true;
    p->root = root;

    // The plate is the first child of the content root, so the pop below scales it together with
    // the sign, title and buttons.
    AddBox(root, "panel_purple", kPauseWidth, kPauseHeight);
    AddSprite(root, "icon_pause", "icon_pause", 5, {0, kPauseIconY + 30, 0})->SetDimensions(96, 96);
    AddLocalizedLabel(root, "title", kTextPaused, 52, {0, kPauseIconY - 50, 0});
    p->btn_continue = AddButton(root, "btn_continue", "button_green", "icon_play",
                                {kPauseButtonSpread, kPauseButtonY, 0});
    p->btn_out =
        AddButton(root, "btn_out", "button", "icon_home", {-kPauseButtonSpread, kPauseButtonY, 0});

    // A small pop as it opens; time is stopped while paused, so it runs on real time.
    auto* tween = root->AddComponent<ui::TweenScale>();
    // The content root grows from 85%, so the 540 wide plate starts at 459 and reaches full size
    // in 0.18 seconds. The wall lies outside the root and does not grow.
    tween->from = {0.85f, 0.85f, 1};
    tween->to = {1, 1, 1};
    tween->duration = 0.18f;
    tween->ignoreTimeScale = true;
    p->tween = tween;

    go->SetActive(false);
}

}  // namespace

void BuildGamePopups(GameObject* popup_root) {
    // Without a popup root nothing is built and no error is raised.
    if (!popup_root) return;
    BuildResult(popup_root);
    BuildPause(popup_root);
    // Runs last because it reaches just the objects that exist by now; a popup built after it
    // would keep whatever layer it was created with.
    ui::SetLayerRecursively(popup_root, popup_root->layer);
}

}  // namespace scenes
