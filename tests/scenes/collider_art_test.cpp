// Colliders of the course against the pictures they stand for: a flyer must die, score or free
// a prisoner only when what is drawn touches. The pictures are read from the built atlases:
// a collider may cover only opaque parts (alpha of at least half).
#include <SDL_image.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "flight/character.h"
#include "flight/field_manager.h"
#include "flight/prison_item.h"
#include "flight/wall_bot_item.h"
#include "flight/wall_top_item.h"
#include "framework/pool_manager.h"
#include "scene_fixture.h"
#include "ui/sprite.h"

namespace {

// One sprite's alpha, row 0 at the top, and where its opaque pixels lie.
struct Art {
    int w = 0, h = 0;
    std::vector<uint8_t> alpha;
    bool Opaque(int x, int y) const {
        return x >= 0 && y >= 0 && x < w && y < h && alpha[static_cast<size_t>(y * w + x)] >= 128;
    }
    // The opaque span of row y as [first, last + 1), or {0, 0} when the row is clear.
    std::pair<int, int> Span(int y) const {
        int lo = w, hi = 0;
        for (int x = 0; x < w; ++x)
            if (Opaque(x, y)) lo = std::min(lo, x), hi = std::max(hi, x + 1);
        return lo < hi ? std::pair{lo, hi} : std::pair{0, 0};
    }
    // The opaque bounds relative to the picture's centre, y up.
    engine::Rect Bounds() const {
        int x0 = w, x1 = 0, y0 = h, y1 = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (Opaque(x, y)) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x + 1);
                    y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
                }
        return {x0 - w / 2.0f, h / 2.0f - y1, static_cast<float>(x1 - x0),
                static_cast<float>(y1 - y0)};
    }
};

class Atlases {
public:
    Atlases() {
        const std::string dir = std::string(DORVIK_TEST_ASSETS) + "/atlas/";
        std::ifstream in(dir + "index.json");
        index_ = nlohmann::json::parse(in);
        for (const auto& a : index_["atlases"]) {
            SDL_Surface* raw = IMG_Load((dir + a["file"].get<std::string>()).c_str());
            SDL_Surface* rgba =
                raw ? SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
            if (raw) SDL_FreeSurface(raw);
            pages_.push_back(rgba);
        }
    }
    ~Atlases() {
        for (SDL_Surface* s : pages_)
            if (s) SDL_FreeSurface(s);
    }
    bool Has(const std::string& name) const { return index_["sprites"].contains(name); }
    std::vector<std::string> Named(const std::string& prefix, const std::string& part) const {
        std::vector<std::string> out;
        for (const auto& [name, _] : index_["sprites"].items())
            if (name.rfind(prefix, 0) == 0 && name.find(part) != std::string::npos)
                out.push_back(name);
        return out;
    }
    Art Get(const std::string& name) const {
        const auto& s = index_["sprites"].at(name);
        SDL_Surface* page = pages_.at(s["atlas"].get<size_t>());
        Art art{s["w"].get<int>(), s["h"].get<int>(), {}};
        if (!page) return art;
        const int x0 = s["x"].get<int>(), y0 = s["y"].get<int>();
        const auto* px = static_cast<const uint8_t*>(page->pixels);
        for (int y = 0; y < art.h; ++y)
            for (int x = 0; x < art.w; ++x)
                art.alpha.push_back(px[(y0 + y) * page->pitch + (x0 + x) * 4 + 3]);
        return art;
    }

private:
    nlohmann::json index_;
    std::vector<SDL_Surface*> pages_;
};

// A collider's box relative to its object, y up.
engine::Rect LocalBox(const engine::BoxCollider2D& c) {
    return {c.offset.x - c.size.x / 2, c.offset.y - c.size.y / 2, c.size.x, c.size.y};
}

bool Inside(const engine::Rect& in, const engine::Rect& out) {
    return in.x >= out.x && in.y >= out.y && in.x + in.w <= out.x + out.w &&
           in.y + in.h <= out.y + out.h;
}

class ColliderArtTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        gm = StartGame();
        ASSERT_NE(gm, nullptr);
    }
    GameManager* gm = nullptr;
    Atlases atlas;
};

TEST_F(ColliderArtTest, FlyerColliderFitsEveryCharactersFlyingFrames) {
    const engine::Rect box =
        LocalBox(*gm->character->gameObject()->GetComponent<engine::BoxCollider2D>());
    const std::vector<std::string> frames = atlas.Named("char_", "_fly_");
    ASSERT_GE(frames.size(), 20u);
    for (const std::string& frame : frames) {
        const engine::Rect drawn = atlas.Get(frame).Bounds();
        EXPECT_TRUE(Inside(box, drawn))
            << frame << ": drawn x " << drawn.x << ".." << drawn.x + drawn.w << ", y " << drawn.y
            << ".." << drawn.y + drawn.h;
    }
}

TEST_F(ColliderArtTest, CoinAndCageCollidersSitInsideTheirPictures) {
    FieldManager* field = gm->field_manater;
    engine::GameObject* coin = field->pool_coin->GetObject(true);
    struct Case {
        engine::GameObject* object;
        std::string sprite;
    };
    for (const Case& c : {Case{coin, "coin"}, Case{field->prison_item->gameObject(), "cage"}}) {
        SCOPED_TRACE(c.sprite);
        const engine::Rect box = LocalBox(*c.object->GetComponent<engine::BoxCollider2D>());
        EXPECT_TRUE(Inside(box, atlas.Get(c.sprite).Bounds()));
    }
}

// Walls are 9-sliced: the cap facing the gap keeps its rows, the body stretches its own. Each
// row of the collider must lie within the opaque span of the picture's row it is drawn from.
TEST_F(ColliderArtTest, WallCollidersKeepToThePillarAndCap) {
    constexpr int kCapRows = 72;  // the slice border at the gap end
    FieldManager* field = gm->field_manater;
    for (bool top : {true, false}) {
        SCOPED_TRACE(top ? "wall_top" : "wall_bot");
        const Art art = atlas.Get(top ? "wall_top" : "wall_bot");
        engine::GameObject* wall =
            (top ? field->pool_wall_top : field->pool_wall_bot)->GetObject(true);
        wall->SetLocalPosition({0, top ? 200.0f : FieldManager::kGroundY, 0});
        if (top)
            wall->GetComponent<wall_top_item>()->UpdateAnchor();
        else
            wall->GetComponent<wall_bot_item>()->SetHeight(300);
        const float height = static_cast<float>(wall->GetComponent<ui::Sprite>()->height);
        const engine::Rect box = LocalBox(*wall->GetComponent<engine::BoxCollider2D>());
        ASSERT_GT(box.h, 100);
        for (int y = static_cast<int>(box.y); y < static_cast<int>(box.y + box.h); ++y) {
            // Distance of this row from the gap end of the picture, and the art row drawn there.
            const int from_gap = top ? y : static_cast<int>(height) - 1 - y;
            const int row =
                from_gap < kCapRows ? (top ? art.h - 1 - from_gap : from_gap) : art.h / 2;
            const auto [lo, hi] = art.Span(row);
            const float x0 = box.x + art.w / 2.0f, x1 = x0 + box.w;
            EXPECT_TRUE(x0 >= lo && x1 <= hi)
                << "row " << y << " (art row " << row << "): collider " << x0 << ".." << x1
                << ", drawn " << lo << ".." << hi;
            if (!(x0 >= lo && x1 <= hi)) break;
        }
    }
}

}  // namespace
