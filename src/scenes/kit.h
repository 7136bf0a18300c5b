#pragma once
// The scene kit: the pieces every screen is built from (palette, labels, buttons, popup
// frames, cameras, anchors, pools, the space backdrop), so a screen file reads as its layout
// and a look changes in one place. Builders take (parent, name, content, style, position,
// size) in that order; styles are plain structs with the common look as their defaults.
#include <string>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "framework/number_ui.h"
#include "ui/anchor.h"
#include "ui/button.h"
#include "ui/camera.h"
#include "ui/label.h"
#include "ui/panel.h"
#include "ui/scroll_view.h"
#include "ui/sprite.h"

class CharBody;
class GameBG;
class PoolManager;
struct PoolTemplate;

namespace scenes {

// ---- Palette ----------------------------------------------------------------------------

namespace palette {
using engine::Color;
inline constexpr Color kWhite = Color::White();
inline constexpr Color kOutline = Color::RGBA(0x2b, 0x20, 0x40);     // text outlines
inline constexpr Color kShadow = Color::RGBA(0, 0, 0, 160);          // a label's plain effect
inline constexpr Color kGold = Color::RGBA(0xff, 0xd8, 0x4a);        // coins, records
inline constexpr Color kCaption = Color::RGBA(0xc8, 0xd6, 0xff);     // captions, soft text
inline constexpr Color kPill = Color::RGBA(0x1a, 0x1f, 0x45, 215);   // dark pills and plates
inline constexpr Color kGlow = Color::RGBA(150, 190, 255, 110);      // spotlights
inline constexpr Color kSpace = Color::RGBA(0x1e, 0x2a, 0x3b);       // behind the backdrop
inline constexpr Color kPopupDim = Color::RGBA(8, 10, 30, 160);      // behind a popup
inline constexpr Color kNoticeDim = Color::RGBA(8, 10, 30, 150);     // behind a message box
inline constexpr Color kHelp = Color::RGBA(0xff, 0x3d, 0x6e);        // the cage's call
inline constexpr Color kTrail = Color::RGBA(150, 200, 255, 140);     // the flyer's glow
inline constexpr Color kWarmTrail = Color::RGBA(255, 170, 90, 160);  // the afro dog's glow
inline constexpr Color kLoaderBack = Color::RGBA(6, 8, 24);          // between two scenes
inline constexpr Color kBusyBack = Color::RGBA(20, 24, 56, 220);     // the busy indicator
inline constexpr Color kClear = Color::RGBA(0, 0, 0, 0);
inline constexpr Color kFocus = Color::RGBA(0xff, 0xe0, 0x6a);  // the focus ring
// High contrast: a bright halo right behind the flyer, whatever its own colours.
inline constexpr Color kHalo = Color::RGBA(0xff, 0xf6, 0xd0, 235);
}  // namespace palette

// ---- Collision layers -------------------------------------------------------------------

// Interface colliders (buttons, popup plates) meet only each other, never the course.
inline constexpr uint32_t kCollisionUi = engine::CollisionBit(1);

// ---- Objects and sprites ----------------------------------------------------------------

// A new child object at pos.
engine::GameObject* AddNode(engine::GameObject* parent, const std::string& name,
                            engine::Vec3 pos = {});
// A pixel-perfect atlas sprite on a new child object.
ui::Sprite* AddSprite(engine::GameObject* parent, const std::string& name,
                      const std::string& sprite, int depth, engine::Vec3 pos = {});
// A 9-slice sprite stretched to w x h.
ui::Sprite* AddSliced(engine::GameObject* parent, const std::string& name,
                      const std::string& sprite, int w, int h, int depth, engine::Vec3 pos = {});
// A panel (a draw-order group) on an object.
ui::Panel* AddPanel(engine::GameObject* go, int depth);
// A scroll view clipped to w x h on a panel of its own; content goes under it. With
// drag_anywhere it takes drags over its whole area, between its entries too.
ui::ScrollView* AddScrollView(engine::GameObject* parent, const std::string& name, engine::Vec3 pos,
                              int w, int h, int depth, ui::ScrollView::Movement movement,
                              bool drag_anywhere = false);
// A box collider of w x h on an object (with a tag when one is given).
void AddCollider(engine::GameObject* go, float w, float h, engine::Vec2 offset = {},
                 const std::string& tag = {});
// A sliced panel that swallows taps, so they do not reach what lies behind it.
ui::Sprite* AddPlate(engine::GameObject* parent, const std::string& name, const std::string& sprite,
                     int w, int h, int depth, engine::Vec3 pos = {});
// A full-screen tinted touch blocker that keeps covering the view as the window changes.
engine::GameObject* AddCover(engine::GameObject* parent, engine::Color color, int depth);

// ---- Text -------------------------------------------------------------------------------

struct TextStyle {
    int size = 40;
    engine::Color color = palette::kWhite;
    int depth = 10;
    ui::Label::Effect effect = ui::Label::Effect::Outline;
    engine::Color effectColor = palette::kOutline;
    float effectDistance = 2.0f;
    bool bold = true;
    ui::Label::Alignment alignment = ui::Label::Alignment::Center;
    ui::Label::Overflow overflow = ui::Label::Overflow::ShrinkContent;
    int linePad = 24;  // the box of one line is size + linePad high when no height is given
};

// A label showing text, in a box of w x h (h 0: one line of the style's size).
ui::Label* AddLabel(engine::GameObject* parent, const std::string& name, const std::string& text,
                    const TextStyle& style, engine::Vec3 pos, int w, int h = 0);
// A label showing the localised text of key; it follows the language.
ui::Label* AddText(engine::GameObject* parent, const std::string& name, const std::string& key,
                   const TextStyle& style, engine::Vec3 pos, int w, int h = 0);

// Makes a label show a number with thousands separators, rolling to each new value over
// `seconds` (0: at once).
NumberUI* AddCounter(ui::Label* label, NumberUI::Align align, float seconds);

// ---- Buttons ----------------------------------------------------------------------------

struct ButtonStyle {
    std::string skin = "button";  // sprites "<skin>_normal" and "<skin>_pressed"
    int w = 0, h = 0;             // 0 x 0: the skin's own size
    bool sliced = true;
    int depth = 5;
    float hitW = 0, hitH = 0;  // the collider; 0: the drawn size
};
inline ButtonStyle RoundButton(int size, int depth = 5) {
    return {.skin = "button_round", .w = size, .h = size, .sliced = false, .depth = depth};
}

// A button: its skin with the pressed look, a collider and the click target.
ui::Button* AddButton(engine::GameObject* parent, const std::string& name, const ButtonStyle& style,
                      engine::Vec3 pos = {});
// An icon on a button (or any object).
ui::Sprite* AddIcon(ui::Button* button, const std::string& icon, int depth, engine::Vec3 pos = {});
// A round icon button: the common corner and row button.
ui::Button* AddIconButton(engine::GameObject* parent, const std::string& name,
                          const std::string& icon, const ButtonStyle& style, engine::Vec3 pos = {},
                          engine::Vec3 icon_pos = {}, int icon_depth = 8);
// A full-view button with no look of its own (the jump button), drawn under everything.
ui::Button* AddScreenButton(engine::GameObject* parent, const std::string& name, float size,
                            int depth);

// The keyboard and controller focus ring (one per game, kept across scenes): its looks as
// inactive sprites under parent, handed to ui::Focus, which draws them over everything.
void AddFocusRing(engine::GameObject* parent);
// Where the keys' focus starts on its screen or popup (else on the biggest control).
void FocusFirst(engine::GameObject* control);

// ---- Popups -----------------------------------------------------------------------------

struct PopupStyle {
    int panelDepth = 50;
    engine::Color dim = palette::kPopupDim;
    std::string box{};  // the plate sprite; empty: none
    int w = 0, h = 0;
    std::string titleKey{};  // empty: no title
    TextStyle titleStyle{.size = 52, .depth = 5, .linePad = 20};
    engine::Vec3 titlePos{};
    int titleW = 480;
    bool closeButton = false;  // a round close button at the plate's top right corner
    int closeSize = 92;
};
struct PopupFrame {
    engine::GameObject* popup = nullptr;  // the popup's own object (its panel)
    engine::GameObject* root = nullptr;   // where the content goes
    ui::Sprite* box = nullptr;
    ui::Label* title = nullptr;
    ui::Button* close = nullptr;
};
// The popup's object under the popup root: its panel, a dimming cover (shown by the popup
// while it is open), the content root, and on it the plate, title and close button.
PopupFrame AddPopupFrame(engine::GameObject* popup_root, const std::string& name,
                         const PopupStyle& style);

// ---- Cameras and anchors ----------------------------------------------------------------

struct CameraStyle {
    int depth = 0;
    uint32_t layers = 0;  // culling mask
    bool events = false;
    bool clear = false;
    engine::Color background = engine::Color::Black();
};
ui::Camera* AddCamera(engine::GameObject* parent, const std::string& name, const CameraStyle& style,
                      engine::Vec3 pos = {});
// The interface camera of a scene ("CameraUI"): draws the UI layer and takes the pointer.
ui::Camera* AddUiCamera(engine::GameObject* parent);
// The world camera of a scene ("CameraGame"): draws the game layer over deep space.
ui::Camera* AddGameCamera(engine::GameObject* parent, engine::Vec3 pos = {});

// Keeps go at a side of cam's view plus an offset in layout units.
ui::Anchor* AnchorTo(engine::GameObject* go, ui::Camera* cam, ui::Anchor::Side side, float x,
                     float y);
// Keeps a widget's edges on cam's view edges plus offsets (outward positive).
ui::Anchor* StretchTo(engine::GameObject* go, ui::Camera* cam, int left, int bottom, int right,
                      int top);
// Two markers riding with a camera at the left and right edges of its view; they follow the
// view's width whenever the window changes.
void AddViewEdges(engine::GameObject* camera_go, engine::GameObject*& left,
                  engine::GameObject*& right);

// ---- Pools, characters, the backdrop ----------------------------------------------------

PoolManager* AddPool(engine::GameObject* parent, const std::string& name, PoolTemplate tmpl,
                     int first_count);
// A character's look: idle, flying (animated) and dead sprites; without flying, idle and dead.
CharBody* AddCharBody(engine::GameObject* parent, int depth, bool flying = true);

struct BackdropStyle {
    bool randomColor = false;  // a fresh colour every run (the game) or the calm default
    int planets = 6;           // copies made in advance
    int stars = 40;
    // A flight's backdrop: also as many spares, asleep, as the view can ever hold, so a long
    // run never makes another (a still backdrop, as the lobby's, needs only the first ones).
    bool sparesForTheView = false;
};
// The scrolling space backdrop (colour fields, planets, stars) seen by a world camera.
GameBG* AddSpaceBackdrop(engine::GameObject* world, ui::Camera* camera, const BackdropStyle& style);

}  // namespace scenes
