/*
 * Keeps a backdrop moving with the camera: three panels leapfrog one another, while planets and
 * stars come from pools ahead of the view and go back once behind it. An unpaused Update moves the
 * panels, lays at most one planet and one star, then takes back at most one of each. Laying and
 * take-back share a Seen record per pool: a hand-out keeps it up to date, so the take-back can
 * skip its scan while nothing has reached the limit.
 */
#include "flight/game_bg.h"

#include <algorithm>
#include <limits>

#include "engine/object.h"
#include "engine/random.h"
#include "flight/star_item.h"
#include "framework/pool_manager.h"
#include "framework/zelm_defines.h"
#include "ui/camera.h"
#include "ui/widget.h"

namespace {
// A stream apart from the one FieldManager seeds with the run seed, so backdrop draws do not shift
// the course.
engine::RandomStream& BackdropRandom() {
    return engine::Random::Stream("backdrop");
}

engine::Color FromRGBA(uint32_t c) {
    return engine::Color::RGBA(static_cast<uint8_t>(c >> 24), static_cast<uint8_t>(c >> 16),
                               static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c));
}

void SetLocalX(engine::GameObject* go, float x) {
    engine::Vec3 p = go->localPosition();
    go->SetLocalPosition({x, p.y, p.z});
}

constexpr float kBehindView = -200;
}  // namespace

void GameBG::SetColor(uint32_t rgba) {
    for (ui::Widget* f : {field_0, field_1, field_2})
        if (f) f->color = FromRGBA(rgba);
}

uint32_t GameBG::RandomColor() {
    return kColors[BackdropRandom().Range(0, 3)];
}

namespace {
int MostOnHand(float view_w, int gap, int gap_max) {
    // Laid up to a view width right of the camera (plus one step), taken back past
    // kBehindView left of the view's left edge; two spare for take-backs one frame late.
    const float span = view_w * 1.5f - kBehindView + static_cast<float>(gap_max);
    // Dividing by the smallest gap gives the densest case. With a view of 720 and gaps of 300 to
    // 500, the span is 1080 + 200 + 500 = 1780, which holds 5 whole gaps; the 3 is one for the
    // item that closes the row plus the two spares, so 8.
    return static_cast<int>(span / static_cast<float>(gap)) + 3;
}
}  // namespace

int GameBG::MostPlanets(float view_w) {
    return MostOnHand(view_w, kPlanetGap, kPlanetGapMax);
}

int GameBG::MostStars(float view_w) {
    return MostOnHand(view_w, kStarGap, kStarGapMax);
}

int GameBG::move_distance() const {
    return camera ? static_cast<int>(camera->gameObject()->localPosition().x) : 0;
}

float GameBG::CameraWorldX() const {
    return camera ? camera->gameObject()->position().x : 0;
}

void GameBG::Awake() {
    planet_far.reserve(PlanetItem::kPictures);
    planet_near.reserve(PlanetItem::kPictures);
    if (field_0 && field_1 && field_2) {
        SetLocalX(field_0->gameObject(), -static_cast<float>(field_0->width));
        SetLocalX(field_1->gameObject(), 0);
        SetLocalX(field_2->gameObject(), static_cast<float>(field_2->width));
    }
    SetColor(is_random_color ? RandomColor() : kColors[0]);
}

void GameBG::Start() {
    if (pos_left && pos_right) width = pos_right->localPosition().x - pos_left->localPosition().x;
}

void GameBG::Update() {
    // The edges follow the window, so planets and stars keep coming in from beyond the view.
    if (pos_left && pos_right) width = pos_right->localPosition().x - pos_left->localPosition().x;
    if (is_pause) return;
    UpdateField();
    MakePlanet();
    MakeStar();
    if (pos_left) {
        const float limit = pos_left->position().x + ZelmDefines::GetWorldPoint(kBehindView);
        ReturnFirstBehind(pool_planet, limit, planets_seen_);
        ReturnFirstBehind(pool_star, limit, stars_seen_);
    }
}

void GameBG::UpdateField() {
    if (!field_0 || !field_1 || !field_2) return;
    const float cam_x = CameraWorldX();
    isForward = camera_old_x <= cam_x;
    RePosition(field_0, field_2, field_1);
    RePosition(field_1, field_0, field_2);
    RePosition(field_2, field_1, field_0);
    camera_old_x = cam_x;
}

// before and after are the left and right neighbours in the cycle 0, 1, 2. The test is in world
// units and the move in local ones, hence both world_w and w. With widths of 1000 and panels at
// -1000, 0 and 1000, field_0 jumps to 2000 once the view's left edge passes 0.
void GameBG::RePosition(ui::Widget* bg, ui::Widget* before, ui::Widget* after) {
    if (!pos_left || !pos_right) return;
    engine::GameObject* go = bg->gameObject();
    const float w = static_cast<float>(bg->width);
    const float world_w = ZelmDefines::GetWorldPoint(w);
    if (isForward) {
        if (pos_left->position().x > go->position().x + world_w)
            SetLocalX(go, before->gameObject()->localPosition().x + w);
    } else {
        if (pos_right->position().x < go->position().x - world_w)
            SetLocalX(go, after->gameObject()->localPosition().x - w);
    }
}

int GameBG::GetPlanetIndex(PlanetItem::KIND kind) {
    std::vector<int>& list = kind == PlanetItem::KIND::NEAR ? planet_near : planet_far;
    // The two kinds have separate lists, so a picture comes up once per kind before a refill;
    // right after a refill the last one can come up again.
    if (list.empty()) {
        // Drawn one by one from the ordered set, which is a uniform shuffle.
        int pool[PlanetItem::kPictures];
        int left = PlanetItem::kPictures;
        for (int i = 0; i < left; ++i) pool[i] = i + 1;
        while (left > 0) {
            const int pick = BackdropRandom().Range(0, left);
            list.push_back(pool[pick]);
            // Closes the hole so that the numbers not yet drawn stay at the front: drawing 3 from
            // 1 2 3 4 leaves 1 2 4.
            for (int i = pick; i + 1 < left; ++i) pool[i] = pool[i + 1];
            --left;
        }
    }
    const int index = list.front();
    list.erase(list.begin());
    return index;
}

void GameBG::MakePlanet() {
    if (!pool_planet || !pos_right) return;
    const float right = pos_right->localPosition().x;
    // planet_x is kept with the right edge's offset added, so it is taken off both here and when
    // placing.
    if (planet_x - right > width + static_cast<float>(move_distance())) return;
    // Read before GetObject, which may change the version: only a match beforehand shows that this
    // hand-out is the sole change since the last look.
    const bool known = planets_seen_.version == pool_planet->Version();
    engine::GameObject* go = pool_planet->GetObject(true);
    if (!go) return;
    go->SetLocalPosition({0, 0, 0});
    const PlanetItem::KIND kind =
        BackdropRandom().Range(0, 2) == 1 ? PlanetItem::KIND::NEAR : PlanetItem::KIND::FAR;
    const int index = GetPlanetIndex(kind);
    if (auto* item = go->GetComponent<PlanetItem>()) item->SetItem(kind, index);
    const int y = kind == PlanetItem::KIND::NEAR ? BackdropRandom().Range(300, 640)
                                                 : BackdropRandom().Range(-320, 640);
    go->SetLocalPosition({planet_x - right, static_cast<float>(y), 0});
    NoteHandedOut(pool_planet, go, known, planets_seen_);
    planet_x += static_cast<float>(BackdropRandom().Range(kPlanetGap, kPlanetGapMax));
}

void GameBG::MakeStar() {
    if (!pool_star || !pos_right) return;
    const float right = pos_right->localPosition().x;
    if (star_x - right > width + static_cast<float>(move_distance())) return;
    const bool known = stars_seen_.version == pool_star->Version();
    engine::GameObject* go = pool_star->GetObject(true);
    // With no copy to be had, star_x stays put and the same spot is tried again next frame.
    if (!go) return;
    go->SetLocalPosition({0, 0, 0});
    const int y = BackdropRandom().Range(-320, 640);
    go->SetLocalPosition({star_x - right, static_cast<float>(y), 0});
    NoteHandedOut(pool_star, go, known, stars_seen_);
    if (auto* item = go->GetComponent<StarItem>()) item->RandomItem();
    star_x += static_cast<float>(BackdropRandom().Range(kStarGap, kStarGapMax));
}

void GameBG::NoteHandedOut(PoolManager* pool, engine::GameObject* go, bool known, Seen& seen) {
    if (!known) return;  // someone else changed the pool: the next look scans it
    seen.min_x = std::min(seen.min_x, go->position().x);
    seen.version = pool->Version();
}

void GameBG::ReturnFirstBehind(PoolManager* pool, float limit_x, Seen& seen) {
    if (!pool) return;
    // Copies hang under the pool's own object unless it was given another parent.
    const bool own = !pool->parent || pool->parent == pool->gameObject();
    // min_x is in world units, so moving the pool's object would make it stale; the stamp reveals
    // such a move.
    const uint64_t stamp = pool->gameObject()->TransformStamp();
    // Most frames nothing has reached the limit: say so without looking at every copy.
    if (own && seen.version == pool->Version() && seen.stamp == stamp && limit_x <= seen.min_x)
        return;
    engine::GameObject* first = nullptr;
    // Covers the copies that stay, even those behind the limit. With a limit of -500 and copies at
    // -620, -540 and 100, the first goes back and min_x becomes -540, so the next frame scans
    // again. With no copies left it stays infinite, and scans are skipped until a hand-out lowers
    // it.
    float min_x = std::numeric_limits<float>::infinity();
    for (engine::GameObject* go : pool->ActiveCopies()) {
        const float x = go->position().x;
        if (!first && x < limit_x)
            first = go;  // the one taken back this frame
        else if (x < min_x)
            min_x = x;
    }
    if (first) pool->DeActive(first);
    // The version is read after DeActive, so this take-back does not look like someone else's
    // change next frame.
    seen = own ? Seen{pool->Version(), stamp, min_x} : Seen{};
}
