#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/drawable_list.h"
#include "platform/worker_threads.h"
#include "relief_test_view.h"
#include "view3d/drawable_relief.h"
#include "view3d/relief_shading.h"

namespace {

int MaxChannel(uint32_t rgb) { return std::max({int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF)}); }
int Brightness(uint32_t rgb) { return int(rgb >> 16 & 0xFF) + int(rgb >> 8 & 0xFF) + int(rgb & 0xFF); }

// A block of 60 x 40 cells of 1 mm, top 0, thickness 10, in a list of its own,
// seen by a view fitted to it, looking straight down.
struct Scene {
    explicit Scene(bool orthographic = true, int width = 240, int height = 180) : view(width, height, orthographic)
    {
        relief.SetMaterialZRange(0.0f, 10.0f);
        relief.ResetHeights(0.0f, true);
        list.Add(&relief, false, false);
        list.SetView(&view);
        view.Fit(list);
    }
    ~Scene() { list.Remove(&relief, false); }

    void Cut(int x0, int y0, int x1, int y1, float depth)
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                relief.SetHeightAt(x, y, depth);
        relief.InvalidateZRange();
    }
    z3kPixel PixelOfCell(int x, int y, float z) const
    {
        return view.camera.ProjectPoint({x + 0.5, y + 0.5, z});
    }
    uint32_t ColourAtCell(int x, int y, float z) const
    {
        const z3kPixel p = PixelOfCell(x, y, z);
        return view.image.WindowPixel(p.x, p.y);
    }
    uint32_t Background(int y) const
    {
        return BlendColours(z3kSwapRedBlue(view.backgroundBottom), z3kSwapRedBlue(view.backgroundTop),
                            double(y) / view.camera.Height());
    }

    rlfDrawableRelief relief{60, 40, 60.0f, 40.0f};
    z3kDrawableList list;
    ReliefTestView view;
};

}  // namespace

TEST(ReliefShading, FlatSurfaceShadesUniformlyAndSlopesFacingTheLightAreBrighter)
{
    const rlfLight light = rlfLight::Make({0, 0, -1}, {-1, 1, 1}, 0x808080, 0.55, 0.6, 0.4, 7);
    // Every point of one flat surface gets the same colour.
    EXPECT_EQ(light.Shade({0, 0, 1}, 0x808080), light.ShadeOwn({0, 0, 1}));
    // Tilted towards the light is brighter than tilted away.
    gePoint3 towards{-0.3, 0.3, 1};
    gePoint3 away{0.3, -0.3, 1};
    towards.Normalise();
    away.Normalise();
    EXPECT_GT(Brightness(light.ShadeOwn(towards)), Brightness(light.ShadeOwn({0, 0, 1})));
    EXPECT_LT(Brightness(light.ShadeOwn(away)), Brightness(light.ShadeOwn({0, 0, 1})));
    // Facing away entirely leaves the ambient part only.
    EXPECT_EQ(light.ShadeOwn(gePoint3{1, -1, 0}.Normalise()), 0x333333u);
    // Straight into the light and the viewer: the cap is 254, never 255.
    gePoint3 half = gePoint3{-1, 1, 1}.Normalise() + gePoint3{0, 0, 1};
    EXPECT_EQ(light.Shade(half.Normalise(), 0xFFFFFF), 0xFEFEFEu);
}

TEST(ReliefShading, BlendColoursMixesEachChannel)
{
    EXPECT_EQ(BlendColours(0xFF0000, 0x0000FF, 1.0), 0xFF0000u);
    EXPECT_EQ(BlendColours(0xFF0000, 0x0000FF, 0.0), 0x0000FFu);
    EXPECT_EQ(BlendColours(0xFF8000, 0x0080FF, 0.5), 0x7F807Fu);
}

TEST(ReliefRender, UntouchedBlockFromAboveIsOneColourInsideWithTheGradientOutside)
{
    Scene scene;
    ASSERT_TRUE(scene.relief.Draw(&scene.view));
    const z3kImageBuffer& image = scene.view.image;
    ASSERT_EQ(scene.view.copied.size(), 1u);
    EXPECT_EQ(scene.view.copied[0], (z3kImageRect{0, 0, 240, 180}));

    // Inside (away from the border cells, which show the block's sides).
    const z3kPixel low = scene.PixelOfCell(2, 2, 0);
    const z3kPixel high = scene.PixelOfCell(57, 37, 0);
    std::set<uint32_t> inside;
    for (int y = high.y; y <= low.y; ++y)
        for (int x = low.x; x <= high.x; ++x)
            inside.insert(image.WindowPixel(x, y));
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_LE(MaxChannel(*inside.begin()), 254);
    EXPECT_NE(*inside.begin(), scene.Background(90));
    // The material's grey, lit: neither the background nor unshaded grey.
    EXPECT_NE(*inside.begin(), 0x7F7F7Fu);

    // Outside: every row in its shade of the gradient, the top colour first.
    const z3kPixel corner = scene.PixelOfCell(0, 39, 0);
    for (int y = 0; y < corner.y - 2; ++y)
        ASSERT_EQ(image.WindowPixel(120, y), scene.Background(y)) << y;
    EXPECT_EQ(image.WindowPixel(0, 0), 0xB4B4FFu);
}

TEST(ReliefRender, CutThroughGrooveShowsTheBackgroundTintedWhenAsked)
{
    Scene scene;
    scene.Cut(10, 5, 13, 34, -10.0f);  // through the whole thickness
    scene.Cut(30, 5, 33, 34, -5.0f);   // half way
    scene.relief.Draw(&scene.view);
    const z3kPixel groove = scene.PixelOfCell(11, 20, -10.0f);
    EXPECT_EQ(scene.view.image.WindowPixel(groove.x, groove.y), scene.Background(groove.y));
    EXPECT_NE(scene.ColourAtCell(31, 20, -5.0f), scene.Background(scene.PixelOfCell(31, 20, -5.0f).y));

    scene.relief.SetBackgroundTint(0.5, 0xFF0000);
    scene.relief.Draw(&scene.view);
    EXPECT_EQ(scene.view.image.WindowPixel(groove.x, groove.y),
              BlendColours(0xFF0000, scene.Background(groove.y), 0.5));
}

TEST(ReliefRender, PocketFloorTakesTheInlayColourWithFillOn)
{
    Scene scene;
    scene.Cut(20, 10, 40, 30, -4.0f);
    scene.view.useInlay = true;
    scene.view.texture.clear();
    scene.relief.Draw(&scene.view);
    // Without a texture the block takes the inlay colour as its material;
    // the floor is lit by the inlay record, the top by the material's. The
    // light stands over the back-left corner at the largest size's height.
    const gePoint3 light = gePoint3{0, 40, 60} - scene.relief.GetBounds().Centre();
    const gePoint3 direction = scene.view.camera.GetViewDirection();
    const rlfLight inlay = rlfLight::Make(direction, light, 0xFFCC00, 0.7, 0.8, 0.3, 7);
    const rlfLight material = rlfLight::Make(direction, light, 0xFFCC00, 0.55, 0.6, 0.4, 7);
    const uint32_t floor = scene.ColourAtCell(30, 20, -4.0f);
    const uint32_t top = scene.ColourAtCell(10, 20, 0.0f);
    EXPECT_EQ(floor, inlay.ShadeOwn({0, 0, 1}));
    EXPECT_EQ(top, material.ShadeOwn({0, 0, 1}));
    EXPECT_NE(floor, top);

    // Fill off: the floor takes the material's shading, the same as the top
    // (both face straight up).
    scene.view.useInlay = false;
    scene.relief.Draw(&scene.view);
    EXPECT_EQ(scene.ColourAtCell(30, 20, -4.0f), scene.ColourAtCell(10, 20, 0.0f));
    EXPECT_EQ(scene.ColourAtCell(10, 20, 0.0f), top);
}

TEST(ReliefRender, LightingOffShowsTheColourUnshaded)
{
    Scene scene;
    scene.relief.SetLighting(false);
    scene.relief.Draw(&scene.view);
    EXPECT_EQ(scene.ColourAtCell(30, 20, 0.0f), 0xFFCC00u);  // the inlay colour as material
}

TEST(ReliefRender, DraggingRendersTwoByTwoBlocks)
{
    Scene scene;
    scene.Cut(20, 10, 40, 30, -4.0f);
    scene.view.dragging = true;
    scene.relief.Draw(&scene.view);
    const z3kImageBuffer& image = scene.view.image;
    for (int y = 0; y + 1 < image.height; y += 2)
        for (int x = 0; x + 1 < image.width; x += 2) {
            const uint32_t c = image.WindowPixel(x, y);
            ASSERT_EQ(image.WindowPixel(x + 1, y), c);
            ASSERT_EQ(image.WindowPixel(x, y + 1), c);
            ASSERT_EQ(image.WindowPixel(x + 1, y + 1), c);
        }
}

TEST(ReliefRender, PerspectiveTurnedViewShowsTopAndSides)
{
    Scene scene(false);
    scene.view.camera.Trackball().SetRotation(bcUnitQuaternion(-0.9f, {1.0f, 0.0f, 0.0f}));
    scene.view.Fit(scene.list);
    scene.Cut(20, 10, 40, 30, -4.0f);
    ASSERT_TRUE(scene.relief.Draw(&scene.view));
    std::set<uint32_t> colours;
    int backgroundPixels = 0;
    const z3kImageBuffer& image = scene.view.image;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint32_t c = image.WindowPixel(x, y);
            if (c == scene.Background(y))
                ++backgroundPixels;
            else
                colours.insert(c);
        }
    // The top, the pocket's floor and walls, the front side: several shades,
    // and the block does not fill the window.
    EXPECT_GE(colours.size(), 3u);
    EXPECT_GT(backgroundPixels, 0);
    EXPECT_LT(backgroundPixels, image.width * image.height);
}

TEST(ReliefRender, PickFindsTheSurfaceUnderThePixel)
{
    for (bool orthographic : {true, false}) {
        Scene scene(orthographic);
        scene.Cut(20, 10, 40, 30, -4.0f);
        gePoint3 point;
        int cellX = -1;
        int cellY = -1;
        const z3kPixel inPocket = scene.PixelOfCell(30, 20, -4.0f);
        ASSERT_TRUE(scene.relief.Pick(&scene.view, inPocket.x, inPocket.y, point, &cellX, &cellY)) << orthographic;
        EXPECT_EQ(cellX, 30);
        EXPECT_EQ(cellY, 20);
        EXPECT_DOUBLE_EQ(point.z, -4.0);
        EXPECT_FALSE(scene.relief.Pick(&scene.view, 1, 1, point, nullptr, nullptr));
    }
}

TEST(ReliefRender, RedrawRegionRendersAroundTheBox)
{
    Scene scene;
    scene.relief.Draw(&scene.view);
    scene.view.copied.clear();
    z3kImageRect rect;
    ASSERT_TRUE(scene.relief.RedrawRegion(geBox3({10, 10, -10}, {20, 15, 0}), &scene.view, &rect));
    ASSERT_EQ(scene.view.copied.size(), 1u);
    EXPECT_EQ(scene.view.copied[0], rect);
    const z3kPixel a = scene.PixelOfCell(10, 15, 0);
    EXPECT_LE(rect.x0, a.x);
    EXPECT_LT(rect.x1 - rect.x0, 120);
    // A box beyond the window: nothing.
    EXPECT_FALSE(scene.relief.RedrawRegion(geBox3({5000, 5000, 0}, {5001, 5001, 1}), &scene.view));
    // Clamping: a rectangle past the window is cut at its size.
    EXPECT_EQ(scene.view.ClampRectToView({-5, 170, 300, -2}), (z3kImageRect{0, 0, 240, 170}));
}

TEST(ReliefRender, ShadingOffDrawsNothing)
{
    Scene scene;
    scene.view.colourShaded = false;
    const int before = rlfDrawableRelief::RenderCount();
    EXPECT_TRUE(scene.relief.Draw(&scene.view));
    EXPECT_EQ(rlfDrawableRelief::RenderCount(), before);
}

// The ray-cast runs its rows on the worker threads, for the whole view and
// for the simulation's region redraws alike; whatever the thread count, every
// pixel comes out as on one thread. The image is filled with a colour
// no render writes (alpha 0) first, so a row left out shows.
struct ThreadedRenderCase {
    const char* name;
    bool orthographic;
    bool dragging;
    bool useInlay;
    bool lighting;
};

class ReliefRenderThreads : public ::testing::TestWithParam<ThreadedRenderCase> {
protected:
    void TearDown() override { utSetWorkerThreadCount(0); }
};

TEST_P(ReliefRenderThreads, ImageIsTheSameOnOneThreadAndOnMany)
{
    const ThreadedRenderCase& c = GetParam();
    // Large enough to be split into many pieces of rows.
    Scene scene(c.orthographic, 480, 360);
    if (!c.orthographic) {
        scene.view.camera.Trackball().SetRotation(bcUnitQuaternion(-0.9f, {1.0f, 0.0f, 0.0f}));
        scene.view.Fit(scene.list);
    }
    scene.Cut(20, 10, 40, 30, -4.0f);
    scene.Cut(5, 5, 55, 6, -10.0f);
    for (int x = 44; x < 56; ++x)
        for (int y = 12; y < 36; ++y)
            scene.relief.SetHeightAt(x, y, -0.25f * float(x - 44));
    scene.relief.InvalidateZRange();
    scene.view.dragging = c.dragging;
    scene.view.useInlay = c.useInlay;
    scene.relief.SetLighting(c.lighting);
    scene.relief.SetBackgroundTint(0.3, 0x00FF00);

    auto render = [&](int threads, const z3kImageRect& rect) {
        utSetWorkerThreadCount(threads);
        z3kImageBuffer* image = scene.view.GetImageBuffer();
        for (size_t i = 0; i < image->pixels.size(); i += 4)
            std::memcpy(image->pixels.data() + i, "\x12\x34\x56\x00", 4);
        scene.relief.Render(rect.x0, rect.y0, rect.x1, rect.y1, &scene.view);
        return image->pixels;
    };
    for (const z3kImageRect rect : {z3kImageRect{0, 0, 480, 360}, z3kImageRect{37, 7, 451, 341}}) {
        const std::vector<uint8_t> one = render(1, rect);
        std::set<uint32_t> colours;
        for (int y = rect.y0; y < rect.y1; ++y)
            for (int x = rect.x0; x < rect.x1; ++x)
                colours.insert(scene.view.image.WindowPixel(x, y));
        // Background rows, the top, walls, floors: a real picture to compare.
        EXPECT_GE(colours.size(), 3u) << c.name;
        for (const int threads : {2, 8}) {
            const std::vector<uint8_t> many = render(threads, rect);
            size_t differing = 0;
            for (size_t i = 0; i < one.size(); ++i)
                differing += one[i] != many[i] ? 1 : 0;
            EXPECT_EQ(differing, 0u) << c.name << " on " << threads << " threads";
        }
    }
    // The simulation's redraw round its tool: the rectangle of a model box
    // over the pocket and the slope, its rows shared out as well.
    const geBox3 tool({17.0, 7.0, -10.0}, {50.0, 25.0, 0.0});
    auto redraw = [&](int threads, z3kImageRect& rect) {
        utSetWorkerThreadCount(threads);
        z3kImageBuffer* image = scene.view.GetImageBuffer();
        for (size_t i = 0; i < image->pixels.size(); i += 4)
            std::memcpy(image->pixels.data() + i, "\x12\x34\x56\x00", 4);
        EXPECT_TRUE(scene.relief.RedrawRegion(tool, &scene.view, &rect));
        return image->pixels;
    };
    z3kImageRect rect;
    const std::vector<uint8_t> one = redraw(1, rect);
    EXPECT_GE(rect.x1 - rect.x0, 40) << c.name;
    EXPECT_GE(rect.y1 - rect.y0, 40) << c.name;
    for (const int threads : {2, 8}) {
        z3kImageRect manyRect;
        const std::vector<uint8_t> many = redraw(threads, manyRect);
        EXPECT_EQ(manyRect, rect) << c.name;
        size_t differing = 0;
        for (size_t i = 0; i < one.size(); ++i)
            differing += one[i] != many[i] ? 1 : 0;
        EXPECT_EQ(differing, 0u) << c.name << " region on " << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Views, ReliefRenderThreads,
    ::testing::Values(ThreadedRenderCase{"TopDownLit", true, false, false, true},
                      ThreadedRenderCase{"TopDownDraggingInlay", true, true, true, true},
                      ThreadedRenderCase{"PerspectiveInlay", false, false, true, true},
                      ThreadedRenderCase{"PerspectiveDraggingUnlit", false, true, false, false}),
    [](const ::testing::TestParamInfo<ThreadedRenderCase>& info) { return std::string(info.param.name); });
