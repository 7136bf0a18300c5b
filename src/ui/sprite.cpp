/*
 * Draws atlas sprites by name and plays flip-book animations with them. A Sprite keeps only the
 * name and looks it up at each use, so no atlas pointer outlives a call. Draw then either cuts the
 * sprite into nine pieces or sends one quad that may be cropped, flipped and turned.
 * SpriteAnimation collects frame names for a prefix, turns elapsed time into an index, and passes
 * the name at that index to the Sprite on the same object.
 */
#include "ui/sprite.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/time.h"
#include "ui/atlas.h"
#include "ui/draw_context.h"

namespace ui {

// Adds up angles along the parent chain, which works because they all turn about one axis. The sum
// is not wrapped: 350 under a parent at 20 gives 370. A null object gives 0.
float WorldRotation(const engine::GameObject* o) {
    float r = 0;
    for (; o; o = o->parent()) r += o->localRotation();
    return r;
}

void Sprite::SetSprite(const std::string& name) {
    if (name == sprite_name_) return;
    sprite_name_ = name;
    if (!name.empty() && !Atlas::Find(name)) {
        // Shared by all sprites, so a missing name is logged once per run however many widgets use
        // it. The name is stored all the same, and Draw looks it up again each time.
        static std::set<std::string, std::less<>> reported;
        if (reported.insert(name).second)
            engine::LogWarning("Sprite '{}' is not in the atlases; it draws nothing", name);
    }
}

bool Sprite::HasSprite() const {
    return !sprite_name_.empty() && Atlas::Find(sprite_name_) != nullptr;
}

void Sprite::MakePixelPerfect() {
    if (const SpriteInfo* info = Atlas::Find(sprite_name_)) {
        // Atlas pixels divided by the atlas scale give layout units: 128 pixels at scale 2 become
        // 64. An unknown name leaves the size as it was.
        width = static_cast<int>(std::lround(info->w / info->scale));
        height = static_cast<int>(std::lround(info->h / info->scale));
    }
}

namespace {

engine::Color Tinted(engine::Color c, float alpha) {
    return {c.r, c.g, c.b, c.a * alpha};
}

void DrawSliced(DrawContext& ctx, engine::TextureId tex, const SpriteInfo& s,
                const engine::Rect& dst, engine::Color color, float unit_px) {
    // Border sizes on screen; squeezed when the box is smaller than the borders.
    float l = s.border[0] * unit_px, t = s.border[1] * unit_px, r = s.border[2] * unit_px,
          b = s.border[3] * unit_px;
    // Both sides shrink by one factor, so they keep their proportions and meet without
    // overlapping. Borders of 30 and 10 in a box 20 wide get k = 0.5 and become 15 and 5, leaving
    // no middle.
    if (l + r > dst.w && l + r > 0) {
        float k = dst.w / (l + r);
        l *= k, r *= k;
    }
    if (t + b > dst.h && t + b > 0) {
        float k = dst.h / (t + b);
        t *= k, b *= k;
    }
    // Source cuts use the full border even when the screen border was squeezed, so corners are
    // scaled down rather than cropped.
    const float sx[4] = {0, static_cast<float>(s.border[0]), static_cast<float>(s.w - s.border[2]),
                         static_cast<float>(s.w)};
    const float sy[4] = {0, static_cast<float>(s.border[1]), static_cast<float>(s.h - s.border[3]),
                         static_cast<float>(s.h)};
    // Whole pixels for the seams: fractional edges leave hairline gaps between the pieces.
    const float dx[4] = {std::round(dst.x), std::round(dst.x + l), std::round(dst.x + dst.w - r),
                         std::round(dst.x + dst.w)};
    const float dy[4] = {std::round(dst.y), std::round(dst.y + t), std::round(dst.y + dst.h - b),
                         std::round(dst.y + dst.h)};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            float sw = sx[col + 1] - sx[col], sh = sy[row + 1] - sy[row];
            float dw = dx[col + 1] - dx[col], dh = dy[row + 1] - dy[row];
            // A border of zero or a squeezed-out middle gives an empty piece, which is skipped.
            if (sw <= 0 || sh <= 0 || dw <= 0.01f || dh <= 0.01f) continue;
            engine::Quad q;
            q.src = {s.x + sx[col], s.y + sy[row], sw, sh};
            q.dst = {dx[col], dy[row], dw, dh};
            q.color = color;
            ctx.Draw(tex, q);
        }
}

}  // namespace

void Sprite::Draw(DrawContext& ctx) {
    if (sprite_name_.empty()) return;
    const SpriteInfo* s = Atlas::Find(sprite_name_);
    if (!s) return;
    float a = FinalAlpha();
    // This tests the inherited alpha alone, before the colour's own alpha is multiplied in, and
    // saves the texture lookup for invisible widgets.
    if (a <= 0.002f) return;
    engine::TextureId tex = Atlas::TextureOf(ctx.device, s->atlas);
    if (!tex) return;
    engine::Color c = Tinted(color, a);
    engine::Rect world = WorldRect();
    engine::Rect dst = ctx.ToScreen(world);

    if (type == Type::Sliced) {
        // Screen pixels per atlas pixel. Only the vertical scale is used, so borders keep their
        // proportions when the object is stretched sideways.
        float unit_px = ctx.ppu * std::abs(gameObject()->lossyScale().y) / s->scale;
        DrawSliced(ctx, tex, *s, dst, c, unit_px);
        return;
    }
    engine::Quad q;
    q.src = {static_cast<float>(s->x), static_cast<float>(s->y), static_cast<float>(s->w),
             static_cast<float>(s->h)};
    q.color = c;
    q.flip_x = flip_x;
    if (type == Type::Filled) {
        float f = std::clamp(fill_amount, 0.0f, 1.0f);
        if (f <= 0) return;
        // Source and target are cut by the same fraction, so the picture is cropped rather than
        // squashed: at 0.25 a sprite 200 wide shows its left 50.
        q.src.w *= f;
        dst.w *= f;
    }
    float rot = WorldRotation(gameObject());
    if (rot != 0) {
        // SDL turns about the rectangle's centre; ours turns about the object's position.
        engine::Vec3 p = gameObject()->position();
        // The offset from the object's position to the box centre is turned and added back, giving
        // the centre SDL needs. An offset of (10, 0) at 90 degrees becomes (0, 10).
        float cx = world.x + world.w / 2 - p.x, cy = world.y + world.h / 2 - p.y;
        float rad = rot * 3.14159265f / 180.0f, cs = std::cos(rad), sn = std::sin(rad);
        engine::Vec2 centre =
            ctx.ToScreen(engine::Vec2{p.x + cx * cs - cy * sn, p.y + cx * sn + cy * cs});
        dst.x = centre.x - dst.w / 2;
        dst.y = centre.y - dst.h / 2;
        // World angles run counter-clockwise with y up, while SDL's run clockwise on screen, hence
        // the sign.
        q.angle = -rot;
    }
    q.dst = dst;
    ctx.Draw(tex, q);
}

// --- SpriteAnimation ---

void SpriteAnimation::SetPrefix(const std::string& prefix) {
    namePrefix = prefix;
    index_ = 0;
    delta_ = 0;
    Rebuild();
    ShowFrame();
}

void SpriteAnimation::Rebuild() {
    // An empty result is not kept as final: the next call for the same prefix asks the atlases
    // again.
    if (built_for_ == namePrefix && !frames_.empty()) return;
    built_for_ = namePrefix;
    frames_ = Atlas::Frames(namePrefix);
}

int SpriteAnimation::frameCount() const {
    return static_cast<int>(frames_.size());
}

void SpriteAnimation::Play() {
    playing_ = true;
}
void SpriteAnimation::Pause() {
    playing_ = false;
}

// Rewinds without touching playing_, so a finished one-shot needs Play as well to run again.
void SpriteAnimation::ResetToBeginning() {
    index_ = 0;
    delta_ = 0;
    ShowFrame();
}

void SpriteAnimation::OnEnable() {
    Rebuild();
    ShowFrame();
}

void SpriteAnimation::ShowFrame() {
    if (frames_.empty() || !gameObject()) return;
    Sprite* sprite = gameObject()->GetComponent<Sprite>();
    if (!sprite) return;
    // A new prefix may have fewer frames than the old one, so the index is brought into range
    // before use.
    index_ = std::clamp(index_, 0, frameCount() - 1);
    sprite->SetSprite(frames_[index_]);
    if (pixelPerfect) sprite->MakePixelPerfect();
}

void SpriteAnimation::Update() {
    // Catches code that assigns namePrefix directly instead of calling SetPrefix.
    if (built_for_ != namePrefix) {
        Rebuild();
        index_ = 0;
        ShowFrame();
    }
    if (!playing_ || frames_.size() < 2 || framesPerSecond <= 0) return;
    delta_ += ignoreTimeScale ? engine::Time::UnscaledDeltaTime() : engine::Time::DeltaTime();
    float rate = 1.0f / framesPerSecond;
    if (delta_ < rate) return;
    // A slow frame may cover several steps, and the remainder carries over. At 10 frames per
    // second, 0.25 s advances two frames and keeps about 0.05 s.
    while (delta_ >= rate) {
        delta_ -= rate;
        int next = index_ + 1;
        if (next >= frameCount()) {
            if (!loop) {
                // A one-shot stays on its last frame, and the leftover time is dropped so that a
                // later Play starts a full step.
                playing_ = false;
                delta_ = 0;
                break;
            }
            next = 0;
        }
        index_ = next;
    }
    ShowFrame();
}

}  // namespace ui
