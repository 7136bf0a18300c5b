/*
 * Keeps rendered label images for reuse and holds the text engine that makes them. A lookup goes
 * through Find, and on a miss the fresh image goes to Insert, which evicts the least recently used
 * ones. Both first call Adopt, which ties the cache to one device at a time. Cache, engine and
 * default maker are function-local statics shared by the whole program.
 */
#include <list>
#include <unordered_map>

#include "engine/log.h"
#include "ui/atlas.h"
#include "ui/text_engine.h"

namespace ui {
namespace {

struct Entry {
    // Repeated here so that eviction, which starts from the list's end, can find the matching
    // index entry.
    uint64_t hash;
    std::string key;
    TextImage image;
};

struct Cache {
    engine::RenderDevice* device = nullptr;
    std::list<Entry> lru;  // most recent first
    // List iterators stay valid while other entries move or go, so the index can hold them. Each
    // list entry has exactly one index entry, and both must change together.
    std::unordered_map<uint64_t, std::list<Entry>::iterator> index;
};

Cache& C() {
    static Cache c;
    return c;
}

void Adopt(engine::RenderDevice& device) {
    Cache& c = C();
    if (c.device == &device) return;
    // Textures of another device are not ours to free any more.
    c.lru.clear();
    c.index.clear();
    c.device = &device;
}

std::unique_ptr<TextEngine>& EngineSlot() {
    static std::unique_ptr<TextEngine> engine;
    return engine;
}

TextEngine::Maker& DefaultMaker() {
    static TextEngine::Maker make = nullptr;
    return make;
}

// Without a platform's engine labels keep their layout boxes but show no text.
class NoTextEngine : public TextEngine {
public:
    bool Available() override { return false; }
    float Width(std::string_view, int, bool) override { return 0; }
    float LineHeight(int pixel_size, bool) override { return static_cast<float>(pixel_size); }
    TextImage Render(engine::RenderDevice&, const TextRequest&) override { return {}; }
};

}  // namespace

TextEngine& TextEngine::Get() {
    auto& slot = EngineSlot();
    // The choice is made on first use and then kept, the empty fallback included. A later
    // SetDefault has no effect until Set clears the slot with a null engine.
    if (!slot) {
        if (TextEngine::Maker make = DefaultMaker()) slot = make();
        if (!slot) {
            engine::LogWarning("no text engine was chosen: labels show no text");
            slot = std::make_unique<NoTextEngine>();
        }
    }
    return *slot;
}

void TextEngine::SetDefault(Maker make) {
    DefaultMaker() = make;
}

void TextEngine::Set(std::unique_ptr<TextEngine> engine) {
    // Images from the outgoing engine must not answer requests meant for the new one.
    TextCache::Forget();
    EngineSlot() = std::move(engine);
}

TextImage* TextCache::Find(engine::RenderDevice& device, uint64_t hash, const std::string& key) {
    Adopt(device);
    Cache& c = C();
    auto it = c.index.find(hash);
    // The full key is compared too, since two texts may share a hash; a clash counts as a miss.
    if (it == c.index.end() || it->second->key != key) return nullptr;
    c.lru.splice(c.lru.begin(), c.lru, it->second);
    return &it->second->image;
}

void TextCache::Insert(engine::RenderDevice& device, uint64_t hash, const std::string& key,
                       const TextImage& img) {
    Adopt(device);
    Cache& c = C();
    if (auto it = c.index.find(hash); it != c.index.end()) {
        // A hash clash: the newer text takes the slot.
        if (it->second->image.texture) device.DestroyTexture(it->second->image.texture);
        c.lru.erase(it->second);
        c.index.erase(it);
    }
    // Makes room before adding, so the size never passes kCapacity. Eviction destroys the texture,
    // so a TextImage copied out earlier is valid only while its entry stays.
    while (c.lru.size() >= kCapacity) {
        Entry& old = c.lru.back();
        if (old.image.texture) device.DestroyTexture(old.image.texture);
        // The index goes first, because old refers to the node that pop_back frees.
        c.index.erase(old.hash);
        c.lru.pop_back();
    }
    c.lru.push_front({hash, key, img});
    c.index[hash] = c.lru.begin();
}

size_t TextCache::Size() {
    return C().lru.size();
}

void TextCache::Clear() {
    Cache& c = C();
    if (c.device)
        for (auto& e : c.lru)
            if (e.image.texture) c.device->DestroyTexture(e.image.texture);
    c.lru.clear();
    c.index.clear();
}

}  // namespace ui

namespace ui {

void TextCache::Forget() {
    Cache& c = C();
    c.lru.clear();
    c.index.clear();
    // With no device remembered, a new one that happens to get the same address is still adopted
    // afresh.
    c.device = nullptr;
}

void ForgetDeviceTextures() {
    TextCache::Forget();
    Atlas::ForgetTextures();
}

}  // namespace ui
