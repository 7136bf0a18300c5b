// Label text through SDL_ttf with a damaged font file: it is logged by name and the next
// font draws the text, or, with none left, the failure is logged rather than silent.
#include "platform/sdl/sdl_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/render.h"

namespace {

namespace fs = std::filesystem;

// Keeps the pixels of the last texture made, so a test can tell whether text is visible.
class PixelDevice : public engine::RenderDevice {
public:
    std::vector<uint8_t> last;
    bool Offscreen() const override { return true; }
    int PixelWidth() const override { return 720; }
    int PixelHeight() const override { return 1280; }
    engine::TextureId LoadTexture(const std::string&) override { return 0; }
    engine::TextureId CreateTexture(const uint8_t* rgba, int w, int h) override {
        last.assign(rgba, rgba + static_cast<size_t>(w) * h * 4);
        return 1;
    }
    void DestroyTexture(engine::TextureId) override {}
    engine::TextureInfo Info(engine::TextureId) const override { return {1, 1}; }
    void BeginFrame(engine::Color) override {}
    void Draw(engine::TextureId, const engine::Quad&) override {}
    void FillRect(const engine::Rect&, engine::Color) override {}
    void SetClip(const engine::Rect*) override {}
    void EndFrame() override {}
    bool SaveScreenshot(const std::string&) override { return false; }
    bool Visible() const {
        for (size_t i = 3; i < last.size(); i += 4)
            if (last[i]) return true;
        return false;
    }
};

const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kNanum = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";

// The font cut short after its tables' directory: it opens and measures, and draws nothing.
std::string Truncated(const char* font, const fs::path& dir) {
    std::ifstream in(font, std::ios::binary);
    std::vector<char> bytes(1'000'000);
    in.read(bytes.data(), std::ssize(bytes));
    bytes.resize(static_cast<size_t>(in.gcount()));
    const fs::path out = dir / "cut.ttf";
    std::ofstream(out, std::ios::binary).write(bytes.data(), std::ssize(bytes));
    return out.string();
}

ui::TextImage Draw(ui::TextEngine& text, engine::RenderDevice& device) {
    std::vector<ui::TextLine> lines(1);
    lines[0].runs.push_back({"Hello", engine::Color::White()});
    ui::TextRequest req;
    req.lines = &lines;
    req.pixel_size = 32;
    return text.Render(device, req);
}

TEST(SdlText, ADamagedFontIsLoggedAndTheNextOneDraws) {
    if (!fs::exists(kDejaVu) || !fs::exists(kNanum)) GTEST_SKIP() << "fonts not installed";
    const fs::path dir = fs::temp_directory_path() / ("dorvik_font_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string cut = Truncated(kNanum, dir);
    PixelDevice device;

    testing::internal::CaptureStderr();
    auto text = platform::MakeSdlTextEngine({cut, kDejaVu});
    ASSERT_TRUE(text->Available());
    Draw(*text, device);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(cut), std::string::npos) << log;
    EXPECT_NE(log.find("damaged"), std::string::npos) << log;
    EXPECT_TRUE(device.Visible()) << "the fallback font drew nothing";

    testing::internal::CaptureStderr();
    auto none = platform::MakeSdlTextEngine({cut, (dir / "missing.ttf").string()});
    EXPECT_FALSE(none->Available());
    EXPECT_GT(none->Width("Hello", 32, false), 0);  // laid out by estimate
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("text will not show"), std::string::npos) << log;
    fs::remove_all(dir);
}

}  // namespace
