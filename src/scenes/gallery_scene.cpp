// "SceneGallery": one screen with every kind of widget the toolkit offers, laid out the way
// the game's screens use them, so a change to the toolkit can be judged by eye.
#include <cmath>
#include <string>

#include "engine/object.h"
#include "engine/physics.h"
#include "engine/resources.h"
#include "engine/time.h"
#include "framework/effect_manager.h"
#include "scenes/kit.h"
#include "scenes/scene_builders.h"
#include "ui/anchor.h"
#include "ui/button.h"
#include "ui/camera.h"
#include "ui/input.h"
#include "ui/label.h"
#include "ui/list_view.h"
#include "ui/panel.h"
#include "ui/progress_bar.h"
#include "ui/root.h"
#include "ui/scroll_view.h"
#include "ui/sprite.h"
#include "ui/table.h"
#include "ui/tweening.h"

namespace scenes {
namespace {

using engine::Color;
using engine::GameObject;
using engine::Vec3;

// Layout of the 720 x 1280 portrait screen (y up, centre 0).
constexpr float kTitleY = 590;
// Each value is the centre line of one band; panels and labels are placed by small offsets from
// it, so moving a band means changing one number. The screen runs from 640 down to -640: the
// footer, 36 high at -605, ends at -623.
constexpr float kGreetingsY = 470;
constexpr float kEffectsY = 335;
constexpr float kCrewY = 235;
constexpr float kPlanetsY = 25;
constexpr float kProgressY = -125;
constexpr float kButtonsY = -225;
constexpr float kInputY = -325;
constexpr float kListY = -482;
constexpr float kFooterY = -605;
constexpr int kCharacters = 20;
constexpr int kListRows = 500;

const Color kInk = Color::RGBA(255, 255, 255);
// The same colour as the [FFD65A] code inside the label texts (FF = 255, D6 = 214, 5A = 90);
// change both together.
const Color kAccent = Color::RGBA(255, 214, 90);
const Color kSoft = Color::RGBA(190, 205, 255);

// The parent's layer is copied once, at creation. A parent that changes layer later does not pass
// it on, which is why BuildGallery sets the layer of each branch before filling it. List rows made
// after the build get their layer here too.
GameObject* Node(const std::string& name, GameObject* parent, float x, float y) {
    GameObject* o = AddNode(parent, name, {x, y, 0});
    if (parent) o->layer = parent->layer;
    return o;
}

// The given size is applied even when it is 0 x 0, replacing the one AddSprite took from the art.
// Callers that want the art's own size pass zeros and call MakePixelPerfect again on the result.
ui::Sprite* MakeSprite(GameObject* parent, const std::string& name, const std::string& sprite,
                       float x, float y, int w, int h, int depth,
                       ui::Sprite::Type type = ui::Sprite::Type::Simple) {
    ui::Sprite* s = AddSprite(parent, name, sprite, depth, {x, y, 0});
    s->type = type;
    s->SetDimensions(w, h);
    return s;
}

// The toolkit's own plain look: no outline, regular weight.
ui::Label* MakeLabel(GameObject* parent, const std::string& name, const std::string& text, float x,
                     float y, int w, int h, int size, int depth, Color color = kInk) {
    // The shadow colour is passed although the effect is None, so a caller can switch the effect
    // to Shadow afterwards and need not choose a colour.
    return AddLabel(parent, name, text,
                    {.size = size,
                     .color = color,
                     .depth = depth,
                     .effect = ui::Label::Effect::None,
                     .effectColor = palette::kShadow,
                     .bold = false},
                    {x, y, 0}, w, h);
}

// The caption is a child one depth above the skin, so it draws over it and follows the button's
// scale. It is 24 narrower than the button, 12 on each side: 132 for the usual 156.
ui::Button* MakeButton(GameObject* parent, const std::string& name, const std::string& caption,
                       float x, float y, const std::string& skin, int depth, int width = 156) {
    ui::Button* b =
        AddButton(parent, name, {.skin = skin, .w = width, .h = 84, .depth = depth}, {x, y, 0});
    b->disabledSprite = "button_disabled";
    ui::Label* l =
        MakeLabel(b->gameObject(), "Label", caption, 0, 4, width - 24, 60, 34, depth + 1);
    l->bold = true;
    l->effect = ui::Label::Effect::Shadow;
    return b;
}

// The moving parts: the progress bar runs, the clicks count, the centred planet shows.
class GalleryDemo : public engine::Component {
public:
    // Update uses both pointers unchecked, so BuildControls has to fill them before the first
    // frame.
    ui::ProgressBar* bar = nullptr;
    ui::Label* bar_label = nullptr;
    // No real percentage is -1, so the first Update writes the label whatever the value is.
    int shown_percent = -1;
    void Update() override {
        float t = static_cast<float>(engine::Time::TimeSinceStart());
        // The sine is moved from -1..1 into 0..1, the range of the bar. It starts at 0.5 (50%) and
        // a full swing takes 2 pi / 1.3, about 4.8 seconds.
        float v = 0.5f + 0.5f * std::sin(t * 1.3f);
        bar->SetValue(v);
        int percent = static_cast<int>(std::lround(v * 100));
        // The bar moves every frame, but the text is set again only when the rounded number
        // changes.
        if (percent != shown_percent) {
            shown_percent = percent;
            bar_label->SetText(std::to_string(percent) + "%");
        }
    }
};

void BuildBackdrop(GameObject* world) {
    static const char* kStars[] = {"dorvik_star01", "dorvik_star02"};
    for (int i = 0; i < 24; ++i) {
        // A fixed scatter: the gallery looks the same on every run.
        float x = std::fmod(i * 263.0f, 1400.0f) - 700;
        // Multiples of 263 and 397 wrap at the width and height of the field, which spreads the
        // stars without a random generator. Star 6: 1578 wraps to 178, so x = -522; 2382 wraps to
        // 1102, so y = 462. The field is 1400 wide, more than the 720 of the layout, so a wider
        // view still has stars at its sides.
        float y = std::fmod(i * 397.0f, 1280.0f) - 640;
        auto* s = MakeSprite(world, "star_" + std::to_string(i), kStars[i % 2], x, y, 0, 0, 1);
        s->MakePixelPerfect();
        // Ten steps of brightness, from 0.5 to 0.95.
        s->alpha = 0.5f + 0.05f * (i % 10);
    }
    // Depths 2 and 3 put the planets over the stars at 1, the near one in front of the far one.
    auto* far = MakeSprite(world, "planet_far", "dorvik_planet03-1", -260, -380, 0, 0, 2);
    far->MakePixelPerfect();
    far->alpha = 0.6f;
    auto* near = MakeSprite(world, "planet_near", "dorvik_planet05", 300, 430, 0, 0, 3);
    near->MakePixelPerfect();
}

// Shows the text features: inline colour codes, Hangul and accented Latin, the two effects, and
// shrinking to a box. The title and the crew made here and in BuildCrew are looked up by name from
// the buttons in BuildControls.
void BuildGreetings(GameObject* ui_root) {
    auto* title =
        MakeLabel(ui_root, "lb_title", "Widget gallery", 0, kTitleY, 680, 80, 60, 10, kAccent);
    title->bold = true;
    title->effect = ui::Label::Effect::Outline;
    title->effectColor = Color::RGBA(40, 20, 90, 220);
    auto* anchor = title->gameObject()->AddComponent<ui::Anchor>();
    anchor->stretch = false;
    anchor->side = ui::Anchor::Side::Top;
    // The offset counts from the top edge, which is at 640 in the layout: 590 - 640 = -50 gives
    // kTitleY again, and in a taller view the title stays with the edge.
    anchor->pixelOffset = {0, kTitleY - 640};

    MakeSprite(ui_root, "bg_greetings", "panel_purple", 0, kGreetingsY - 25, 660, 180, 1,
               ui::Sprite::Type::Sliced);
    MakeLabel(ui_root, "lb_english", "Hello, [FFD65A]astronaut[-]!", 0, kGreetingsY + 30, 640, 50,
              40, 10);
    MakeLabel(ui_root, "lb_korean", "안녕하세요, 우주 비행사!", 0, kGreetingsY - 25, 640, 50, 40,
              10);
    MakeLabel(ui_root, "lb_spanish", "¡Hola, astronauta! Año", 0, kGreetingsY - 80, 640, 50, 40,
              10);

    auto* outline = MakeLabel(ui_root, "lb_outline", "Outline", -230, kEffectsY, 200, 50, 38, 10);
    outline->effect = ui::Label::Effect::Outline;
    outline->effectColor = Color::RGBA(200, 40, 90);
    auto* shadow = MakeLabel(ui_root, "lb_shadow", "Shadow", 0, kEffectsY, 200, 50, 38, 10);
    shadow->effect = ui::Label::Effect::Shadow;
    // At size 38 the line is far wider than its 200 box, so the shrinking has something to do.
    auto* shrink = MakeLabel(ui_root, "lb_shrink", "This long line shrinks to fit its box", 230,
                             kEffectsY, 200, 50, 38, 10, kSoft);
    shrink->overflow = ui::Label::Overflow::ShrinkContent;
}

void BuildCrew(GameObject* ui_root) {
    // All twenty characters flying, laid out by a table sorted by name.
    MakeSprite(ui_root, "bg_crew", "panel_blue", 0, kCrewY - 55, 700, 200, 1,
               ui::Sprite::Type::Sliced);
    GameObject* crew = Node("crew", ui_root, -320, kCrewY + 25);
    auto* table = crew->AddComponent<ui::Table>();
    table->columns = 10;
    table->sorting = ui::Table::Sorting::Alphabetic;
    table->cellWidth = 64;
    table->cellHeight = 80;
    for (int i = kCharacters - 1; i >= 0; --i) {  // made in reverse: the table puts them in order
        char name[16];
        // Two digits make the alphabetic order the numeric one: char_02 comes before char_10,
        // where char_2 would come after it. The art names below carry no padding. The Punch button
        // also finds char_00 by this name.
        std::snprintf(name, sizeof(name), "char_%02d", i);
        auto* s = MakeSprite(crew, name, "char_" + std::to_string(i) + "_fly_0", 0, 0, 76, 76, 5);
        auto* anim = s->gameObject()->AddComponent<ui::SpriteAnimation>();
        // The underscore after "fly" and the full number keep the prefixes apart: char_1_fly_ does
        // not match the frames of char_10.
        anim->namePrefix = "char_" + std::to_string(i) + "_fly_";
        // Speeds from 8 to 12 frames a second, so neighbours do not flap in step.
        anim->framesPerSecond = 8 + i % 5;
    }
}

void BuildPlanets(GameObject* ui_root) {
    // A horizontal scroll view that snaps a planet to the middle and names it.
    MakeSprite(ui_root, "bg_planets", "panel_light", 0, kPlanetsY - 10, 700, 250, 1,
               ui::Sprite::Type::Sliced)
        ->alpha = 0.25f;
    ui::ScrollView* sv = AddScrollView(ui_root, "sv_planets", {0, kPlanetsY, 0}, 680, 210, 2,
                                       ui::ScrollView::Movement::Horizontal);
    GameObject* sv_obj = sv->gameObject();
    AddCollider(sv_obj, 680, 210);

    GameObject* grid = Node("grid", sv_obj, 0, 70);
    auto* table = grid->AddComponent<ui::Table>();
    table->sorting = ui::Table::Sorting::Alphabetic;
    table->cellWidth = 240;
    auto* center = grid->AddComponent<ui::CenterOnChild>();
    // One digit is enough for the alphabetic sorting while there are fewer than ten planets.
    for (int i = 1; i <= 5; ++i) {
        std::string name = "dorvik_planet0" + std::to_string(i);
        auto* s = MakeSprite(grid, "planet_" + std::to_string(i), name, 0, 0, 0, 0, 1);
        s->MakePixelPerfect();
        // A fixed touch area whatever the size of the art; in cells 240 wide it leaves 40 between
        // neighbours.
        s->gameObject()->AddComponent<engine::BoxCollider2D>()->size = {200, 140};
        s->gameObject()->AddComponent<ui::DragScrollView>();
    }
    ui::Label* centred =
        MakeLabel(ui_root, "lb_centred", "", 0, kPlanetsY - 105, 400, 40, 30, 10, kSoft);
    // The planets are all made at the same spot, so choosing the middle one makes sense only after
    // the table has spread them out.
    table->onReposition = [center] { center->Recenter(); };
    center->onCenter = [centred](GameObject* planet) {
        centred->SetText("Centred: " + planet->name());
    };
    // The name turns to the accent colour once the planet has settled and back to the soft one
    // when a drag starts.
    center->onFinished = [centred] { centred->color = kAccent; };
    sv->onDragStarted = [centred] { centred->color = kSoft; };
}

void BuildControls(GameObject* ui_root) {
    auto* demo = ui_root->AddComponent<GalleryDemo>();
    // Progress bar with its percentage.
    MakeSprite(ui_root, "progress_bg", "progress_bg", 0, kProgressY, 560, 40, 5,
               ui::Sprite::Type::Sliced);
    auto* fill = MakeSprite(ui_root, "progress_fill", "progress_fill", -272, kProgressY, 544, 26, 6,
                            ui::Sprite::Type::Sliced);
    // With the left pivot, x = -272 is the fill's left edge, so it grows to the right. Full, it
    // spans -272 to 272 and leaves 8 of the 560 track at each end.
    fill->pivot = ui::Pivot::Left;
    // Found by the name given a few lines above; the result is used unchecked, so the two names
    // must stay the same.
    auto* bar = ui_root->FindChild("progress_bg")->AddComponent<ui::ProgressBar>();
    bar->foregroundWidget = fill;
    demo->bar = bar;
    demo->bar_label = MakeLabel(ui_root, "lb_progress", "", 0, kProgressY, 200, 34, 26, 8);
    demo->bar_label->effect = ui::Label::Effect::Shadow;

    // Buttons: click counter, shake, punch, and one that is disabled.
    ui::Label* clicks =
        MakeLabel(ui_root, "lb_clicks", "Clicks: 0", 0, kButtonsY + 62, 400, 30, 26, 10, kSoft);
    auto* play = MakeButton(ui_root, "btn_play", "Play", -255, kButtonsY, "button_green", 6);
    // The count is shared and owned by the handler, so it outlives this function and copies of the
    // handler go on with the same number.
    auto count = std::make_shared<int>(0);
    // The effect manager is made after the controls, so it is looked up at each click; without one
    // the click still counts.
    play->onClick.push_back([clicks, count, play] {
        clicks->SetText("Clicks: " + std::to_string(++*count));
        if (EffectManager* effects = EffectManager::Instance())
            effects->Play(EffectManager::NAME::Confetti3DBlast2, play->gameObject()->position(),
                          play->gameObject(), RenderQueueModifier::renderType::front, false);
    });
    auto* pulse = play->gameObject()->AddComponent<ui::TweenScale>();
    pulse->from = {1, 1, 1};
    pulse->to = {1.06f, 1.06f, 1};
    pulse->duration = 0.8f;
    pulse->style = ui::TweenScale::Style::PingPong;

    auto* shake = MakeButton(ui_root, "btn_shake", "Shake", -85, kButtonsY, "button_blue", 6);
    shake->onClick.push_back([ui_root] {
        // Only x has any strength, so the title shakes sideways. It is looked up at the click, not
        // held from the build.
        ui::Tweening::ShakePosition(ui_root->FindChild("lb_title"), 0.4f, Vec3{20, 0, 0}, 50, 90,
                                    false, true);
    });
    auto* punch = MakeButton(ui_root, "btn_punch", "Punch", 85, kButtonsY, "button", 6);
    punch->onClick.push_back([ui_root] {
        ui::Tweening::PunchScale(ui_root->FindChild("crew/char_00"), {1, 1, 1}, 0.3f, 10, 1);
    });

    // Text input: placeholder, a limit of 16 characters, submit greets.
    MakeSprite(ui_root, "input_name", "panel_light", -60, kInputY, 460, 76, 5,
               ui::Sprite::Type::Sliced);
    GameObject* field = ui_root->FindChild("input_name");
    field->AddComponent<engine::BoxCollider2D>()->size = {460, 76};
    // 420 in a field of 460 leaves 20 at each side for the text.
    auto* text = MakeLabel(field, "Label", "", 0, 0, 420, 50, 34, 6, Color::RGBA(40, 40, 70));
    text->alignment = ui::Label::Alignment::Left;
    auto* input = field->AddComponent<ui::Input>();
    input->label = text;
    input->defaultText = "Type your name…";
    input->activeTextColor = Color::RGBA(40, 40, 70);
    input->placeholderColor = Color::RGBA(110, 110, 140);
    input->characterLimit = 16;
    auto* ok = MakeButton(ui_root, "btn_ok", "OK", 250, kInputY, "button_green", 6);
    // Scaled, the button is about 125 x 67, lower than the 76 of the field, and its left edge at
    // about 188 clears the field's right edge at 170.
    ok->gameObject()->SetLocalScale({0.8f, 0.8f, 1});
    // Used by both submit and OK. It borrows the click label without touching the count: after
    // three clicks an empty name shows "Clicks: -", and the next Play click shows "Clicks: 4".
    auto greet = [input, clicks] {
        clicks->SetText(input->value().empty() ? "Clicks: -" : "Hello, " + input->value() + "!");
    };
    input->onSubmit.push_back(greet);
    ok->onClick.push_back(greet);
    // Last of four places 170 apart (-255, -85, 85, 255); at 156 wide the buttons keep a gap of
    // 14. It has no click handler, and MakeButton has already given it the disabled skin.
    auto* off = MakeButton(ui_root, "btn_disabled", "Off", 255, kButtonsY, "button", 6);
    off->SetEnabled(false);
}

void BuildList(GameObject* ui_root) {
    // A recycling list of many rows: only a handful of row objects exist.
    MakeSprite(ui_root, "bg_list", "panel_orange", 0, kListY, 640, 230, 1,
               ui::Sprite::Type::Sliced);
    ui::ScrollView* sv = AddScrollView(ui_root, "sv_list", {0, kListY, 0}, 600, 200, 3,
                                       ui::ScrollView::Movement::Vertical);
    GameObject* sv_obj = sv->gameObject();
    AddCollider(sv_obj, 600, 200);
    // The rows start at the top edge of the view, half of its 200 height above the centre. At 50 a
    // row, four fit in view out of 25000 units of content.
    GameObject* content = Node("rows", sv_obj, 0, 100);
    auto* list = content->AddComponent<ui::ListView>();
    list->itemSize = 50;
    // Makes an empty row only. The text depends on the index, and a row object is reused for
    // different indexes, so it is filled in onUpdateItem.
    list->makeRow = [](GameObject* parent) {
        GameObject* row = Node("row", parent, 0, 0);
        auto* l = row->AddComponent<ui::Label>();
        l->SetDimensions(560, 44);
        l->fontSize = 30;
        l->alignment = ui::Label::Alignment::Left;
        l->depth = 2;
        row->AddComponent<engine::BoxCollider2D>()->size = {560, 48};
        row->AddComponent<ui::DragScrollView>();
        return row;
    };
    list->rowCount = [] { return kListRows; };
    // Whatever differs between rows has to be set here on each call, or a reused row would show
    // what it held before. Indexes start at 0 and the shown numbers at 1: index 499 reads "500.".
    list->onUpdateItem = [](int index, GameObject* row) {
        row->GetComponent<ui::Label>()->SetText("[FFD65A]" + std::to_string(index + 1) +
                                                ".[-] Row of the list");
    };
    // After the row size and the callbacks, which the list needs to make and fill its rows.
    list->Init();
}

}  // namespace

// Two branches, each drawn by its own camera through its layer: the backdrop first, which also
// clears the screen, then the interface over it. Only the interface camera is asked here to handle
// events.
void BuildGallery() {
    GameObject* root = GameObject::Create("Gallery");

    AddCamera(root, "Camera_Game",
              {.depth = 0,
               .layers = ui::LayerBit(ui::kLayerGame),
               .clear = true,
               .background = Color::RGBA(14, 16, 44)})
        ->gameObject()
        ->layer = ui::kLayerGame;

    GameObject* world = Node("World", root, 0, 0);
    world->layer = ui::kLayerGame;
    BuildBackdrop(world);

    AddCamera(root, "Camera_UI", {.depth = 1, .layers = ui::LayerBit(ui::kLayerUI), .events = true})
        ->gameObject()
        ->layer = ui::kLayerUI;

    GameObject* ui_root = Node("UI Root", root, 0, 0);
    // Set before the builders run, so that nodes made under it copy the right layer.
    ui_root->layer = ui::kLayerUI;
    ui_root->AddComponent<ui::Root>();
    ui_root->AddComponent<ui::Panel>();
    BuildGreetings(ui_root);
    BuildCrew(ui_root);
    BuildPlanets(ui_root);
    BuildControls(ui_root);
    BuildList(ui_root);
    MakeLabel(ui_root, "lb_footer", "Drag the planets and the list. Tap the buttons.", 0, kFooterY,
              660, 36, 26, 10, kSoft);
    // The confetti of the Play button (shown in high graphics quality, as in the lobby).
    GameObject* effects = Node("EffectManager", ui_root, 0, 0);
    // A panel of its own at depth 60 keeps the confetti in front of the widgets.
    effects->AddComponent<ui::Panel>()->depth = 60;
    effects->AddComponent<EffectManager>();
    // A last pass over both finished branches, for objects whose helper did not copy the parent's
    // layer; one left on another layer would be missed by its camera.
    ui::SetLayerRecursively(ui_root, ui::kLayerUI);
    ui::SetLayerRecursively(world, ui::kLayerGame);
}

}  // namespace scenes
