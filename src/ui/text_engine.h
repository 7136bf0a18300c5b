#pragma once
// The font machinery behind labels, kept behind an interface so the toolkit does not
// depend on SDL: measuring lines and rendering them into device textures. Labels lay
// text out in layout units; rendering happens at the real device pixel size.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"
#include "engine/render.h"

namespace ui {

struct TextRun {
    std::string text;
    engine::Color color;
};

struct TextLine {
    std::vector<TextRun> runs;
};

struct TextRequest {
    const std::vector<TextLine>* lines = nullptr;
    int pixel_size = 16;
    bool bold = false;
    int alignment = 1;    // 0 left, 1 centre, 2 right
    int line_gap_px = 0;  // extra space between lines
    int effect = 0;       // 0 none, 1 shadow, 2 outline
    engine::Color effect_color{0, 0, 0, 0.6f};
    int effect_px = 1;
};

struct TextImage {
    engine::TextureId texture = 0;
    int width = 0, height = 0;  // device pixels
    int pad = 0;                // effect margin around the text itself
};

class TextEngine {
public:
    virtual ~TextEngine() = default;
    virtual bool Available() = 0;  // a font was found
    // Width of one line and the line height, in pixels of the given size.
    virtual float Width(std::string_view utf8, int pixel_size, bool bold) = 0;
    virtual float LineHeight(int pixel_size, bool bold) = 0;
    virtual TextImage Render(engine::RenderDevice& device, const TextRequest& request) = 0;

    // The engine in use: the one set, else what the default maker gives (start-up names the
    // platform's), else one without a font that measures and draws nothing.
    static TextEngine& Get();
    static void Set(std::unique_ptr<TextEngine> engine);
    using Maker = std::unique_ptr<TextEngine> (*)();
    static void SetDefault(Maker make);
};

// Forgets every texture the toolkit holds on the current device (text and atlases): for a
// device that is about to go away, or tests that make one per case.
void ForgetDeviceTextures();

// Rendered label texts, once per font, size, colours and content; least recently used
// ones go when the cache is full.
class TextCache {
public:
    static constexpr size_t kCapacity = 256;
    // The cached image for key (hash + full key text), or renders it with make().
    template <typename Make>
    static TextImage Get(engine::RenderDevice& device, uint64_t hash, const std::string& key,
                         Make&& make) {
        if (TextImage* hit = Find(device, hash, key)) return *hit;
        TextImage img = make();
        Insert(device, hash, key, img);
        return img;
    }
    static size_t Size();
    static void Clear();   // gives the textures back to the device
    static void Forget();  // drops everything without touching the device (it is gone)

private:
    static TextImage* Find(engine::RenderDevice& device, uint64_t hash, const std::string& key);
    static void Insert(engine::RenderDevice& device, uint64_t hash, const std::string& key,
                       const TextImage& img);
};

}  // namespace ui
