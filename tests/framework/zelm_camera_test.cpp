/*
 * Checks the screen capture component and its blur. Screenshots are only tested where they must
 * return 0, as the tests run without a renderer, while the blur works on plain RGBA byte arrays
 * and can be checked pixel by pixel. One more test makes sure that a blur target does not outlive
 * its camera.
 */
#include "framework/zelm_camera.h"

#include <vector>

#include "engine/object.h"
#include "framework/framework_fixture.h"
#include "ui/camera.h"

namespace {

class CaptureTest : public FrameworkTest {};

TEST_F(CaptureTest, NoPictureForAnEmptySizeOrWithoutARenderer) {
    auto* capture = engine::GameObject::Create("Zelm_Camera")->AddComponent<Zelm_Camera>();
    ASSERT_EQ(Zelm_Camera::Instance(), capture);
    EXPECT_EQ(capture->TakeScreenshot(0, 100), 0u);
    EXPECT_EQ(capture->TakeScreenshot(100, -1), 0u);
    EXPECT_EQ(capture->TakeScreenshot(100, 100), 0u);  // headless: no renderer
}

TEST_F(CaptureTest, TargetOfADestroyedSceneIsDropped) {
    auto* capture = engine::GameObject::Create("Zelm_Camera")->AddComponent<Zelm_Camera>();
    engine::GameObject* cam_go = engine::GameObject::Create("CameraUI");
    capture->blurTarget1 = cam_go->AddComponent<ui::Camera>();
    EXPECT_TRUE(capture->blurTarget1);
    engine::GameObject::Destroy(cam_go);
    // The reference is checked after a frame has run, once the destroyed object is gone.
    Frames(1);
    EXPECT_FALSE(capture->blurTarget1);
    EXPECT_EQ(capture->blurTarget1.get(), nullptr);
}

TEST_F(CaptureTest, BlurSpreadsDetailDimsAndFillsTheWantedSize) {
    constexpr int w = 64, h = 64;
    // Alpha starts at 200 like the colours, so the 255 expected below shows that the blur sets it
    // itself.
    std::vector<uint8_t> flat(w * h * 4, 200);
    std::vector<uint8_t> out = Zelm_Camera::BlurPixels(flat, w, h, 32, 48);
    ASSERT_EQ(out.size(), 32u * 48 * 4);
    for (size_t i = 0; i < out.size(); i += 4) {
        // 200 * 0.7 = 140, with 2 allowed for rounding.
        ASSERT_NEAR(out[i], 140, 2);  // a flat picture stays flat, a little darker
        ASSERT_EQ(out[i + 3], 255);   // opaque
    }

    // One bright square on black: its light spreads to the neighbourhood and its peak drops.
    std::vector<uint8_t> dot(w * h * 4, 0);
    // An 8 by 8 square covering 28 to 35 both ways; x = 20, tested below, lies 8 pixels left of
    // its edge.
    for (int y = 28; y < 36; ++y)
        for (int x = 28; x < 36; ++x) dot[(y * w + x) * 4] = 255;
    std::vector<uint8_t> blurred = Zelm_Camera::BlurPixels(dot, w, h, w, h);
    auto red = [&](int x, int y) { return blurred[(y * w + x) * 4]; };
    EXPECT_LT(red(32, 32), 255 * 0.7);
    EXPECT_GT(red(32, 32), 0);
    EXPECT_GT(red(20, 32), 0);  // beyond the square
    EXPECT_LT(red(0, 0), 3);    // the far corner stays dark
}

}  // namespace
