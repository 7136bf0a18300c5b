/*
 * Builds the object trees of the scenes from small helpers that stack on each other: a node
 * becomes a sprite, a sprite a sliced plate or a button, and those make up popups. Style structs
 * carry the look, and the helpers return the new component or object so the caller can adjust it
 * further. Sprites first take their picture's own size, so a size of the caller's choosing must be
 * set afterwards. Apart from the pooled backdrop pieces, nothing here sets a layer, which is left
 * to the caller once its tree is complete.
 */
#include "scenes/kit.h"

#include "engine/component.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "flight/char_body.h"
#include "flight/game_bg.h"
#include "flight/game_config.h"
#include "flight/planet_item.h"
#include "flight/star_item.h"
#include "framework/pool_manager.h"
#include "framework/wall.h"
#include "framework/zelm_defines.h"
#include "ui/button.h"
#include "ui/camera.h"
#include "ui/focus.h"
#include "ui/panel.h"
#include "ui/sprite.h"

namespace scenes {

using engine::GameObject;
using engine::Vec3;

namespace {

// Keeps its object at one edge of the view of the camera it rides with, so what is placed
// against the view's edges follows the window when it is resized or made full screen.
class ViewEdge : public engine::Component {
public:
    // Used as a factor on half the view's width: in a view 1280 wide, -1 gives x = -640 and 1
    // gives 640.
    float side = 1;  // -1 left, +1 right

    // Changes x alone and keeps y and z. The exact comparison is enough because an unchanged width
    // gives the same result again, so a still window costs no position write.
    void Place() {
        const float x = side * ui::Camera::ViewSize().x / 2;
        const Vec3 p = gameObject()->localPosition();
        if (p.x != x) gameObject()->SetLocalPosition({x, p.y, p.z});
    }
    // Before anything that reads the edges in its own LateUpdate.
    void Update() override { Place(); }
};

// Returns a recipe, not an object: the pool runs it whenever it needs another piece. The lambda
// captures by value because the strings passed in are gone by then.
PoolTemplate BackdropTemplate(const std::string& name, const std::string& sprite, int depth,
                              bool planet) {
    return PoolTemplate{name, [=](GameObject* parent) {
                            GameObject* go = GameObject::Create(name, parent);
                            if (planet) {
                                auto* item = go->AddComponent<PlanetItem>();
                                item->img = AddSprite(go, "img", sprite, depth);
                                // Named once with the longest picture name, so the name has
                                // room for every picture and placing a planet never allocates.
                                item->img->SetSprite(PlanetItem::LongestSpriteName());
                                // Puts the real first picture back; the longer name was set just
                                // for its room.
                                item->img->SetSprite(sprite);
                            } else {
                                auto* item = go->AddComponent<StarItem>();
                                item->img = AddSprite(go, "img", sprite, depth);
                            }
                            // A pool can make pieces after the scene has set its layers, so each
                            // piece sets its own here, or the game camera would miss it.
                            ui::SetLayerRecursively(go, ui::kLayerGame);
                            return go;
                        }};
}

}  // namespace

// ---- Objects and sprites ----------------------------------------------------------------

GameObject* AddNode(GameObject* parent, const std::string& name, Vec3 pos) {
    GameObject* go = GameObject::Create(name, parent);
    go->SetLocalPosition(pos);
    return go;
}

ui::Sprite* AddSprite(GameObject* parent, const std::string& name, const std::string& sprite,
                      int depth, Vec3 pos) {
    GameObject* go = AddNode(parent, name, pos);
    auto* s = go->AddComponent<ui::Sprite>();
    s->SetSprite(sprite);
    // Takes the size from the picture, so it must follow SetSprite. A SetDimensions made before
    // this point would be lost.
    s->MakePixelPerfect();
    s->depth = depth;
    return s;
}

ui::Sprite* AddSliced(GameObject* parent, const std::string& name, const std::string& sprite, int w,
                      int h, int depth, Vec3 pos) {
    ui::Sprite* s = AddSprite(parent, name, sprite, depth, pos);
    s->type = ui::Sprite::Type::Sliced;
    // Overrides the picture's own size; being sliced, the sprite stretches its middle while its
    // corners keep their shape.
    s->SetDimensions(w, h);
    return s;
}

ui::Panel* AddPanel(GameObject* go, int depth) {
    auto* p = go->AddComponent<ui::Panel>();
    p->depth = depth;
    return p;
}

ui::ScrollView* AddScrollView(GameObject* parent, const std::string& name, Vec3 pos, int w, int h,
                              int depth, ui::ScrollView::Movement movement, bool drag_anywhere) {
    GameObject* go = AddNode(parent, name, pos);
    ui::Panel* panel = AddPanel(go, depth);
    // The panel sits on the scroll view's own object and cuts its content to w x h, centred on
    // that object unless the panel is told otherwise.
    panel->clipping = true;
    panel->clip_size = {static_cast<float>(w), static_cast<float>(h)};
    auto* sv = go->AddComponent<ui::ScrollView>();
    sv->movement = movement;
    // The collider covers the whole visible area, so a drag can also start in the gaps between
    // items.
    if (drag_anywhere) AddCollider(go, static_cast<float>(w), static_cast<float>(h));
    return sv;
}

void AddCollider(GameObject* go, float w, float h, engine::Vec2 offset, const std::string& tag) {
    // An empty tag means leave the object's tag as it is, not clear it.
    if (!tag.empty()) go->SetTag(tag);
    auto* c = go->AddComponent<engine::BoxCollider2D>();
    c->size = {w, h};
    c->offset = offset;
}

// A sliced sprite with a collider of the same size, so taps on it stop there. Resizing the sprite
// later does not resize the collider.
ui::Sprite* AddPlate(GameObject* parent, const std::string& name, const std::string& sprite, int w,
                     int h, int depth, Vec3 pos) {
    ui::Sprite* s = AddSliced(parent, name, sprite, w, h, depth, pos);
    AddCollider(s->gameObject(), static_cast<float>(w), static_cast<float>(h));
    return s;
}

// A white picture tinted with the colour, so one sprite serves for any shade, its alpha setting
// how much shows through. The size is not set here; Wall is given the sprite as its widget. The
// object is returned so a popup can switch the cover on and off.
GameObject* AddCover(GameObject* parent, engine::Color color, int depth) {
    ui::Sprite* s = AddSprite(parent, "wall", "white", depth);
    s->color = color;
    s->gameObject()->AddComponent<Wall>()->widget = s;
    return s->gameObject();
}

// ---- Text -------------------------------------------------------------------------------

ui::Label* AddLabel(GameObject* parent, const std::string& name, const std::string& text,
                    const TextStyle& style, Vec3 pos, int w, int h) {
    GameObject* go = AddNode(parent, name, pos);
    auto* l = go->AddComponent<ui::Label>();
    l->fontSize = style.size;
    l->bold = style.bold;
    l->color = style.color;
    l->effect = style.effect;
    l->effectColor = style.effectColor;
    l->effectDistance = style.effectDistance;
    l->alignment = style.alignment;
    l->overflow = style.overflow;
    // A height of zero or less means one taken from the font: the pause title at size 52 with a
    // linePad of 20 gets 72.
    l->SetDimensions(w, h > 0 ? h : style.size + style.linePad);
    l->depth = style.depth;
    // Empty text is not set at all, which suits AddText and labels whose number arrives later.
    if (!text.empty()) l->SetText(text);
    return l;
}

ui::Label* AddText(GameObject* parent, const std::string& name, const std::string& key,
                   const TextStyle& style, Vec3 pos, int w, int h) {
    // Made empty on purpose: the words come from the key, so passing the key as text would show it
    // raw.
    ui::Label* l = AddLabel(parent, name, "", style, pos, w, h);
    ZelmDefines::LocalizeLabel(l, key);
    return l;
}

NumberUI* AddCounter(ui::Label* label, NumberUI::Align align, float seconds) {
    auto* n = label->gameObject()->AddComponent<NumberUI>();
    n->align = align;
    n->format = NumberUI::Format::Comma;
    // Zero or fewer seconds turns the counting animation off and leaves its time untouched; the
    // coin total passes 0.5 and counts up over half a second.
    n->animate.isChange = seconds > 0;
    if (seconds > 0) n->animate.time = seconds;
    return n;
}

// ---- Buttons ----------------------------------------------------------------------------

ui::Button* AddButton(GameObject* parent, const std::string& name, const ButtonStyle& style,
                      Vec3 pos) {
    // The skin is a prefix for two pictures, so "button_round" needs "button_round_normal" and
    // "button_round_pressed".
    const std::string normal = style.skin + "_normal";
    ui::Sprite* s = AddSprite(parent, name, normal, style.depth, pos);
    if (style.sliced) s->type = ui::Sprite::Type::Sliced;
    // Both sizes must be given; with one of them at zero the button keeps its picture's size.
    if (style.w > 0 && style.h > 0) s->SetDimensions(style.w, style.h);
    GameObject* go = s->gameObject();
    // Falls back to the sprite's size for each direction on its own, so it has to come after
    // SetDimensions. A popup button of 230 x 110 gets a collider of just that, while the pause
    // button asks for 88 x 88 whatever its picture measures.
    AddCollider(go, style.hitW > 0 ? style.hitW : static_cast<float>(s->width),
                style.hitH > 0 ? style.hitH : static_cast<float>(s->height));
    auto* b = go->AddComponent<ui::Button>();
    b->normalSprite = normal;
    b->pressedSprite = style.skin + "_pressed";
    return b;
}

// The icon is a child of the button, so pos counts from the button's centre and the icon moves and
// scales with it.
ui::Sprite* AddIcon(ui::Button* button, const std::string& icon, int depth, Vec3 pos) {
    return AddSprite(button->gameObject(), "icon", icon, depth, pos);
}

ui::Button* AddIconButton(GameObject* parent, const std::string& name, const std::string& icon,
                          const ButtonStyle& style, Vec3 pos, Vec3 icon_pos, int icon_depth) {
    // The skin's depth comes from the style and the icon's from icon_depth; the caller must keep
    // the second higher, or the skin covers the icon.
    ui::Button* b = AddButton(parent, name, style, pos);
    AddIcon(b, icon, icon_depth, icon_pos);
    return b;
}

ui::Button* AddScreenButton(GameObject* parent, const std::string& name, float size, int depth) {
    GameObject* go = GameObject::Create(name, parent);
    // A bare widget, so there is nothing to draw, just a depth and an area. At size 4000 it
    // reaches 2000 from its centre each way.
    auto* area = go->AddComponent<ui::Widget>();
    area->SetDimensions(static_cast<int>(size), static_cast<int>(size));
    area->depth = depth;
    AddCollider(go, size, size);
    auto* b = go->AddComponent<ui::Button>();
    // A scale of 1 keeps the area at full size while it is held down.
    b->pressedScale = 1;
    // It covers the view, so focusing it would say nothing; Space and Up press it instead.
    auto* f = go->AddComponent<ui::Focusable>();
    f->skip = true;
    f->ownsJumpKeys = true;
    return b;
}

// Builds two rings, one for box-shaped controls and one for round ones, and hands both to
// ui::Focus, which is shared beyond this tree. Their parent starts inactive, so no ring shows
// until it is switched on.
void AddFocusRing(GameObject* parent) {
    GameObject* go = AddNode(parent, "FocusRing");
    ui::Sprite* box = AddSliced(go, "ring_box", "focus_ring", 100, 100, 0);
    ui::Sprite* round = AddSprite(go, "ring_round", "focus_ring_round", 0);
    for (ui::Sprite* s : {box, round}) s->color = palette::kFocus;
    go->SetActive(false);
    ui::Focus::SetRing(box, round);
}

void FocusFirst(GameObject* control) {
    // An existing Focusable is reused, so its other settings survive and the control does not end
    // up with two.
    auto* f = control->GetComponent<ui::Focusable>();
    if (!f) f = control->AddComponent<ui::Focusable>();
    f->first = true;
}

// ---- Popups -----------------------------------------------------------------------------

PopupFrame AddPopupFrame(GameObject* popup_root, const std::string& name, const PopupStyle& style) {
    // The popup holds the cover and the root side by side, and the plate, title and close button
    // go under the root. Those three are optional: when the style leaves one out, its field stays
    // as PopupFrame initialises it, so callers must not count on it.
    PopupFrame f;
    f.popup = GameObject::Create(name, popup_root);
    AddPanel(f.popup, style.panelDepth);
    // Depth -20 keeps the cover behind the plate at 0.
    GameObject* cover = AddCover(f.popup, style.dim, -20);
    cover->SetActive(false);  // the popup shows it while it is open
    f.root = GameObject::Create("root", f.popup);
    if (!style.box.empty()) f.box = AddPlate(f.root, "bg", style.box, style.w, style.h, 0);
    if (!style.titleKey.empty())
        f.title = AddText(f.root, "title", style.titleKey, style.titleStyle, style.titlePos,
                          style.titleW);
    if (style.closeButton) {
        // The close button hangs over the corner by a quarter of its size. At size 80 on a 600 x
        // 720 plate its centre is at (280, 340), and its edges pass the plate's by 20. The
        // position uses the style's w and h, so they matter even without a box.
        const float inset = style.closeSize * 0.25f;
        f.close = AddIconButton(f.root, "btn_close", "icon_close", RoundButton(style.closeSize),
                                {style.w / 2.0f - inset, style.h / 2.0f - inset, 0}, {0, 4, 0});
    }
    return f;
}

// ---- Cameras and anchors ----------------------------------------------------------------

ui::Camera* AddCamera(GameObject* parent, const std::string& name, const CameraStyle& style,
                      Vec3 pos) {
    auto* cam = AddNode(parent, name, pos)->AddComponent<ui::Camera>();
    cam->depth = style.depth;
    // The mask picks the layers drawn, so an object left on a layer outside it does not appear
    // through this camera.
    cam->cullingMask = style.layers;
    cam->eventReceiver = style.events;
    cam->clearBackground = style.clear;
    cam->backgroundColor = style.background;
    return cam;
}

// Depth 10 puts the interface after the game camera's 0, so it is drawn over the course. It sees
// the UI layer alone.
ui::Camera* AddUiCamera(GameObject* parent) {
    return AddCamera(parent, "CameraUI",
                     {.depth = 10, .layers = ui::LayerBit(ui::kLayerUI), .events = true});
}

// The lower depth makes it draw first, so its clear to the space colour comes before the interface
// and does not wipe it.
ui::Camera* AddGameCamera(GameObject* parent, Vec3 pos) {
    return AddCamera(parent, "CameraGame",
                     {.depth = 0,
                      .layers = ui::LayerBit(ui::kLayerGame),
                      .clear = true,
                      .background = palette::kSpace},
                     pos);
}

// Pins the object to a side without stretching it. Offsets go right and up from that side, so
// something at the top needs a negative y: the score passes -150 to sit 150 below the edge.
ui::Anchor* AnchorTo(GameObject* go, ui::Camera* cam, ui::Anchor::Side side, float x, float y) {
    auto* a = go->AddComponent<ui::Anchor>();
    a->target = cam;
    a->stretch = false;
    a->side = side;
    a->pixelOffset = {x, y};
    return a;
}

// Fits the object to the camera's view by four margins. It leaves `stretch` at Anchor's default,
// which AnchorTo turns off.
ui::Anchor* StretchTo(GameObject* go, ui::Camera* cam, int left, int bottom, int right, int top) {
    auto* a = go->AddComponent<ui::Anchor>();
    a->target = cam;
    a->left = left;
    a->bottom = bottom;
    a->right = right;
    a->top = top;
    return a;
}

void AddViewEdges(GameObject* camera_go, GameObject*& left, GameObject*& right) {
    // One pair per camera, shared by all that place against its edges: each pair is a frame's
    // work for nothing once the first holds the same places.
    GameObject* found[2] = {nullptr, nullptr};
    // Looks through the camera's direct children, so the edges must stay directly under it to be
    // found. A child marked as destroyed may still be listed and must not be handed out.
    for (const auto& child : camera_go->children())
        if (auto* edge = child->GetComponent<ViewEdge>(); edge && !child->Destroyed())
            found[edge->side < 0 ? 0 : 1] = child.get();
    // A pair is reused just when both halves are there; with a single one left, a new pair is
    // made.
    if (found[0] && found[1]) {
        left = found[0];
        right = found[1];
        return;
    }
    left = GameObject::Create("pos_left", camera_go);
    auto* l = left->AddComponent<ViewEdge>();
    l->side = -1;
    // Placed at once, so a caller that reads the edge before the first Update gets the real
    // position and not 0.
    l->Place();
    right = GameObject::Create("pos_right", camera_go);
    // Sets no side because ViewEdge starts as the right edge.
    right->AddComponent<ViewEdge>()->Place();
}

// ---- Pools, characters, the backdrop ----------------------------------------------------

PoolManager* AddPool(GameObject* parent, const std::string& name, PoolTemplate tmpl,
                     int first_count) {
    auto* pool = GameObject::Create(name, parent)->AddComponent<PoolManager>();
    // The template was taken by value, so it can be moved into the pool without copying its
    // strings.
    pool->templateObject = std::move(tmpl);
    pool->firstCount = first_count;
    return pool;
}

CharBody* AddCharBody(GameObject* parent, int depth, bool flying) {
    GameObject* go = GameObject::Create("char_body", parent);
    auto* body = go->AddComponent<CharBody>();
    body->spr_idle = AddSprite(go, "spr_idle", "char_0_fly_0", depth);
    // A body that does not fly gets no fly sprite or animation, so both fields stay as CharBody
    // initialises them. The pictures share one place and depth, and none is hidden here.
    if (flying) {
        body->spr_fly = AddSprite(go, "spr_fly", "char_0_fly_0", depth);
        body->spr_fly_animation = body->spr_fly->gameObject()->AddComponent<ui::SpriteAnimation>();
    }
    body->spr_die = AddSprite(go, "spr_die", "char_0_die", depth);
    return body;
}

GameBG* AddSpaceBackdrop(GameObject* world, ui::Camera* camera, const BackdropStyle& style) {
    constexpr int kFieldW = 2400, kFieldH = 1400, kFieldDepth = -200;
    GameObject* go = GameObject::Create("GameBG", world);
    auto* bg = go->AddComponent<GameBG>();
    bg->camera = camera;
    bg->is_random_color = style.randomColor;
    // Addresses of the backdrop's three fields, so the loop can fill them in order.
    ui::Widget** fields[] = {&bg->field_0, &bg->field_1, &bg->field_2};
    for (int i = 0; i < 3; ++i) {
        ui::Sprite* field = AddSprite(go, "field_" + std::to_string(i), "white", kFieldDepth);
        // With the pivot on the left, the field grows from its position to the right: 2400 units
        // from x, not 1200 to each side.
        field->pivot = ui::Pivot::Left;
        field->SetDimensions(kFieldW, kFieldH);
        *fields[i] = field;
    }
    // The edges hang under the camera, so they travel with it, and a pair already made for this
    // camera is shared.
    AddViewEdges(camera->gameObject(), bg->pos_left, bg->pos_right);
    bg->pool_planet =
        AddPool(go, "pool_planet",
                BackdropTemplate("Planet", "dorvik_planet01", GameConfig::depth_planet_near, true),
                style.planets);
    bg->pool_star = AddPool(
        go, "pool_star", BackdropTemplate("Star", "dorvik_star01", GameConfig::depth_star, false),
        style.stars);
    if (style.sparesForTheView) {
        // A window made wider later grows the pools again.
        const float view_w = ui::Camera::ViewSize().x;
        // Counted for the view's width at build time, so the spare pieces are ready before the
        // flight starts.
        bg->pool_planet->spareCount = GameBG::MostPlanets(view_w);
        bg->pool_star->spareCount = GameBG::MostStars(view_w);
    }
    return bg;
}

}  // namespace scenes
