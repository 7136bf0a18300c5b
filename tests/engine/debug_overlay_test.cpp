// The debug overlay: OnGUI runs once a frame after the scene is drawn, for active
// components only, and its lines are painted over the frame before it is shown.
#include "engine/debug_overlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/object.h"
#include "engine_fixture.h"

namespace {

// Shared trace of device, component and painter events in the order they happen. It is a global,
// so SetUp clears it; otherwise one test's entries would run into the next.
std::vector<std::string> g_calls;

// Only BeginFrame and EndFrame leave a trace; the drawing and texture calls are silent stubs, so
// the expected sequences hold nothing but frame boundaries and the events under test.
class RecordingDevice : public engine::RenderDevice {
public:
    bool Offscreen() const override { return true; }
    int PixelWidth() const override { return 720; }
    int PixelHeight() const override { return 1280; }
    engine::TextureId LoadTexture(const std::string&) override { return 0; }
    engine::TextureId CreateTexture(const uint8_t*, int, int) override { return 0; }
    void DestroyTexture(engine::TextureId) override {}
    engine::TextureInfo Info(engine::TextureId) const override { return {}; }
    void BeginFrame(engine::Color) override { g_calls.push_back("begin"); }
    void Draw(engine::TextureId, const engine::Quad&) override {}
    void FillRect(const engine::Rect&, engine::Color) override {}
    void SetClip(const engine::Rect*) override {}
    void EndFrame() override { g_calls.push_back("end"); }
    bool SaveScreenshot(const std::string&) override { return true; }
};

// The counter makes the first line differ in each frame, so a line left over from an earlier frame
// shows up in the text as well as in the count.
struct Stats : engine::Component {
    int frames = 0;
    void OnGUI() override {
        ++frames;
        g_calls.push_back("gui");
        engine::DebugOverlay::Text("frames {}", frames);
        engine::DebugOverlay::Text("fixed");
    }
};

class DebugOverlayTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        g_calls.clear();
        // Set after the base SetUp, which resets process-wide state. The painter records how many
        // lines it got, so "paint 2" means both lines arrived in one call.
        engine::DebugOverlay::SetPainter(
            [](engine::RenderDevice&, std::span<const std::string> lines) {
                g_calls.push_back("paint " + std::to_string(lines.size()));
            });
    }
    void TearDown() override {
        // device_ is destroyed before the base fixture's members, so the world must let go of the
        // pointer first.
        world().SetRenderer(nullptr);
        EngineTest::TearDown();
    }
    RecordingDevice device_;
};

TEST_F(DebugOverlayTest, LinesOfTheFrameArePaintedAfterTheSceneBeforeItIsShown) {
    world().SetRenderer(&device_);
    world().AddHook({0, engine::GameObject::Create("Scene")->Watch(), nullptr,
                     [](engine::RenderDevice&) { g_calls.push_back("scene"); }});
    auto* stats = engine::GameObject::Create("Stats")->AddComponent<Stats>();
    Frames(2);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"begin", "scene", "gui", "paint 2", "end", "begin",
                                                 "scene", "gui", "paint 2", "end"}));
    const auto lines = engine::DebugOverlay::Lines();
    // The lines stay readable after the frame has ended, and only the latest frame's are there:
    // "frames 1" is gone.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()),
              (std::vector<std::string>{"frames 2", "fixed"}));

    // With no active component adding lines, the painter is not called at all, and the previous
    // frame's lines are dropped too.
    stats->gameObject()->SetActive(false);
    g_calls.clear();
    Frames(1);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"begin", "scene", "end"}));
    EXPECT_TRUE(engine::DebugOverlay::Lines().empty());
}

TEST_F(DebugOverlayTest, HeadlessFramesCollectLinesWithoutPainting) {
    // No renderer is set here, so OnGUI runs without any begin, paint or end.
    engine::GameObject::Create("Stats")->AddComponent<Stats>();
    Frames(3);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"gui", "gui", "gui"}));
    ASSERT_EQ(engine::DebugOverlay::Lines().size(), 2u);
    EXPECT_EQ(engine::DebugOverlay::Lines()[0], "frames 3");
}

// A line may quote lines written before it, even when adding it makes room for more.
constexpr int kQuotes = 40;  // more lines than any other test leaves room for
TEST_F(DebugOverlayTest, ALineMayQuoteEarlierLinesOfTheFrame) {
    struct Quoter : engine::Component {
        void OnGUI() override {
            engine::DebugOverlay::Text("first line, long enough to live on the heap");
            for (int i = 0; i < kQuotes; ++i) {
                // Fetched again on every turn, since adding a line may move the storage and leave
                // an older span dangling.
                const auto lines = engine::DebugOverlay::Lines();
                // Even turns format the first line into a new one; odd turns pass the last line
                // itself, a reference into the storage being added to.
                if (i % 2 == 0)
                    engine::DebugOverlay::Text("{} #{}", lines[0], i);
                else
                    engine::DebugOverlay::Text(lines.back());
            }
        }
    };
    engine::GameObject::Create("Quoter")->AddComponent<Quoter>();
    const std::string first = "first line, long enough to live on the heap";
    // Turns 0 and 1 both give "... #0", turns 2 and 3 "... #2", so 40 turns make 20 pairs after
    // the first line, 41 lines in all.
    std::vector<std::string> expected{first};
    for (int i = 0; i < kQuotes; i += 2)
        expected.insert(expected.end(), 2, first + " #" + std::to_string(i));
    for (int frame = 0; frame < 2; ++frame) {
        Frames(1);
        const auto lines = engine::DebugOverlay::Lines();
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), expected);
    }
}

}  // namespace
