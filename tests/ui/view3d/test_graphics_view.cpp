#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QMouseEvent>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "core/drawable_contour_group.h"
#include "generated/command_ids.h"
#include "tests/support/fake_gui_services.h"
#include "tests/support/run_program.h"
#include "tests/support/shape_builders.h"
#include "tests/ui/view3d/gl_test_support.h"
#include "machining/tool_shapes.h"
#include "machining/toolpath_progress_monitor.h"
#include "platform/tick_clock.h"
#include "view3d/drawable_relief.h"
#include "view3d/graphics_view.h"
#include "view3d/preview_settings.h"
#include "view3d/relief_shading.h"

namespace {

uint32_t Rgb(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}
int MaxChannel(uint32_t rgb)
{
    return std::max({int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF)});
}

// Debian's python3 with python3-pil: "FORMAT width height" of a picture file.
std::string DescribeWithPil(const std::filesystem::path& file)
{
    static const char kScript[] =
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
        "print(im.format, im.size[0], im.size[1])\n";
    std::string output = runProgram({"/usr/bin/python3", "-c", kScript, file.string()}).output;
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output;
}

// A block of 100 x 60 cells of 1 mm, top 0, thickness 10, in the 3D view's
// list, and the view on screen at 320 x 240 looking straight down.
class GraphicsViewTest : public testing::Test {
protected:
    GraphicsViewTest()
    {
        z3kViewSettingsOf() = {};
        relief.SetMaterialZRange(0.0f, 10.0f);
        relief.ResetHeights(0.0f, true);
        z3kDrawableList::Global().Add(&relief, false, false);
        view.resize(320, 240);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        PinGlDrivers();
    }
    ~GraphicsViewTest() override { z3kDrawableList::Global().Remove(&relief, false); }

    QImage Grab()
    {
        view.OnCommand(ID_ZOOM_TO_DRAWING.value);
        return view.grabFramebuffer();
    }
    QPoint PixelOf(double x, double y, double z)
    {
        const z3kPixel p = view.Camera().ProjectPoint({x, y, z});
        return {p.x, p.y};
    }
    uint32_t Background(int y) { return BlendColours(0xE2E2FF, 0xB4B4FF, double(y) / view.Camera().Height()); }

    void SendMouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, view.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    }

    rlfDrawableRelief relief{100, 60, 100.0f, 60.0f};
    z3kGraphicsView view;
};

// Whether every block of side x side pixels of the image, counted from its
// top-left corner, is one colour.
bool IsOfBlocks(const z3kImageBuffer& image, int side)
{
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.WindowPixel(x, y) != image.WindowPixel(x - x % side, y - y % side))
                return false;
    return true;
}

}  // namespace

TEST_F(GraphicsViewTest, MesaGivesAContext)
{
    ASSERT_TRUE(view.HasUsableContext());
    EXPECT_FALSE(view.RendererName().isEmpty());
    std::cerr << "renderer: " << view.RendererName().toStdString() << (view.IsSoftwareRenderer() ? " (software)" : "")
              << '\n';
    EXPECT_EQ(view.Camera().Width(), 320);
}

TEST_F(GraphicsViewTest, UntouchedBlockFromAboveIsOneShadedColourWithTheGradientOutside)
{
    const QImage image = Grab();
    ASSERT_EQ(image.width(), 320);
    const QPoint low = PixelOf(2.5, 2.5, 0);
    const QPoint high = PixelOf(97.5, 57.5, 0);
    std::set<uint32_t> inside;
    for (int y = high.y(); y <= low.y(); ++y)
        for (int x = low.x(); x <= high.x(); ++x)
            inside.insert(Rgb(image, x, y));
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_LE(MaxChannel(*inside.begin()), 254);
    // Above and below the block, away from the overlay: the gradient.
    const QPoint top = PixelOf(50, 60, 0);
    for (int y = 0; y < top.y() - 2; ++y)
        EXPECT_EQ(Rgb(image, 60, y), Background(y)) << y;
    EXPECT_EQ(Rgb(image, 60, 239), Background(239));
}

TEST_F(GraphicsViewTest, GrooveCutThroughShowsTheBackgroundAndFillColoursThePocket)
{
    for (int y = 10; y < 50; ++y)
        for (int x = 10; x < 14; ++x)
            relief.SetHeightAt(x, y, -10.0f);
    for (int y = 10; y < 50; ++y)
        for (int x = 40; x < 70; ++x)
            relief.SetHeightAt(x, y, -4.0f);
    relief.InvalidateZRange();
    z3kPreview().useFill = true;
    z3kPreview().materialIndex = 0;
    const QImage image = Grab();
    const QPoint groove = PixelOf(12, 30, -10);
    EXPECT_EQ(Rgb(image, groove.x(), groove.y()), Background(groove.y()));
    const QPoint pocket = PixelOf(55, 30, -4);
    const QPoint top = PixelOf(85, 30, 0);
    const uint32_t floor = Rgb(image, pocket.x(), pocket.y());
    const uint32_t surface = Rgb(image, top.x(), top.y());
    EXPECT_NE(floor, surface);
    // The floor in the inlay record's light, the top in the material's.
    const gePoint3 light = gePoint3{0, 60, 100} - relief.GetBounds().Centre();
    const gePoint3 d = view.Camera().GetViewDirection();
    EXPECT_EQ(floor, rlfLight::Make(d, light, 0xFFCC00, 0.7, 0.8, 0.3, 7).ShadeOwn({0, 0, 1}));
    EXPECT_EQ(surface, rlfLight::Make(d, light, 0xFFCC00, 0.55, 0.6, 0.4, 7).ShadeOwn({0, 0, 1}));
    z3kPreview().useFill = false;
}

TEST_F(GraphicsViewTest, SecondPaintCopiesTheImageAndLinesComeOnTop)
{
    std::vector<std::unique_ptr<vdContour>> contours;
    contours.push_back(testshape::rectangle(20, 20, 80, 40));
    vdDrawableContourGroup outline(testshape::group(std::move(contours)).release(), 0.01, 1.0, 0x0000FF);
    z3kDrawableList::Global().Add(&outline, false, false);
    const QImage first = Grab();
    const int renders = rlfDrawableRelief::RenderCount();
    const QImage second = view.grabFramebuffer();
    EXPECT_EQ(rlfDrawableRelief::RenderCount(), renders);
    EXPECT_EQ(first, second);
    // The outline's red over the shaded block.
    const QPoint corner = PixelOf(50, 20, 1);
    bool red = false;
    for (int dy = -1; dy <= 1; ++dy)
        red = red || Rgb(second, corner.x(), corner.y() + dy) == 0xFF0000u;
    EXPECT_TRUE(red);
    std::set<uint32_t> colours;
    for (int y = 0; y < second.height(); y += 4)
        for (int x = 0; x < second.width(); x += 4)
            colours.insert(Rgb(second, x, y));
    EXPECT_GT(colours.size(), 10u);
    if (const char* shot = std::getenv("BRANTOL_3D_SCREENSHOT")) {
        view.OnCommand(ID_VIEW_ISO.value);
        view.resize(640, 420);
        QTest::qWait(50);
        view.grabFramebuffer().save(shot);
    }
    z3kDrawableList::Global().Remove(&outline, false);
}

TEST_F(GraphicsViewTest, SavedImagesReadBackAtTheWindowsSize)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("view3d_save_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ScriptedFileDialogs dialogs;
    for (const char* name : {"shot.bmp", "shot.jpg", "shot.gif"}) {
        const std::filesystem::path file = folder / name;
        dialogs.answers = {file.string()};
        view.OnCommand(ID_VIEW_SAVE_SHADED_IMAGE.value);
        ASSERT_TRUE(view.IsSavePending());
        view.grabFramebuffer();  // paints, and the paint writes the file
        EXPECT_FALSE(view.IsSavePending());
        const std::string described = DescribeWithPil(file);
        const std::string format = name[5] == 'b' ? "BMP" : name[5] == 'j' ? "JPEG" : "GIF";
        EXPECT_EQ(described, format + " 320 240") << name;
    }
    std::filesystem::remove_all(folder);
}

namespace {

class StepClock : public utTickClock {
public:
    uint64_t NowMs() const override { return now; }
    uint64_t now = 1000;
};

// Pixels of the simulation's tool outline (0.4, 0.4, 0.4) in a picture.
int OutlinePixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += Rgb(image, x, y) == 0x666666u;
    return count;
}

}  // namespace

TEST_F(GraphicsViewTest, ASimulatedRunShowsItsToolWhileItRunsAndLeavesNoOutlineAfter)
{
    view.OnCommand(ID_VIEW_ISO.value);
    Grab();
    mcToolData data;
    data.unitsMm = true;
    data.toolDia = 6.0;
    data.stepdown = 3.0;
    data.stepover = 2.0;
    mcEndMillTool tool(data);
    StepClock clock;
    {
        mcToolpathProgressMonitor monitor(&tool, &relief, 0.0f, &view, 100, true, "run", 100.0, false, &clock);
        for (int x = 10; x < 60; ++x) {
            relief.LowerCell(x, 30, -3.0f);
            monitor.ToolAt({double(x), 30.0, -3.0}, 3.0);
            clock.now += 5;
        }
        // While it runs a paint shows the block and the tool, not a fresh cast.
        const int renders = rlfDrawableRelief::RenderCount();
        const QImage running = view.grabFramebuffer();
        EXPECT_EQ(rlfDrawableRelief::RenderCount(), renders);
        EXPECT_GT(OutlinePixels(running), 0);
        monitor.UpdateDisplay();
    }
    EXPECT_TRUE(view.IsRepaintEnabled());
    const QImage after = view.grabFramebuffer();
    EXPECT_EQ(OutlinePixels(after), 0);
    // The groove the run cut is in the picture: the block is not one colour along it.
    const QPoint inGroove = PixelOf(35, 30, -3);
    const QPoint onTop = PixelOf(35, 45, 0);
    EXPECT_NE(Rgb(after, inGroove.x(), inGroove.y()), Rgb(after, onTop.x(), onTop.y()));
}

// In a large view a drag frame casts one ray for each block of pixels,
// coarser than half resolution; the frame after the release is cast whole.
TEST_F(GraphicsViewTest, DragInALargeViewCastsBlocksAndReleaseCastsEveryPixel)
{
    for (int y = 20; y < 40; ++y)
        for (int x = 30; x < 70; ++x)
            relief.SetHeightAt(x, y, -4.0f);
    relief.InvalidateZRange();
    view.resize(1800, 1100);
    ASSERT_TRUE(QTest::qWaitFor([this] { return view.Camera().Width() == 1800 && view.Camera().Height() == 1100; }));
    view.OnCommand(ID_VIEW_ISO.value);
    view.grabFramebuffer();
    const int side = rlfDrawableRelief::DragBlockSize(1800, 1100);
    EXPECT_GT(side, 2);

    const QPoint centre(900, 550);
    SendMouse(QEvent::MouseButtonPress, centre, Qt::LeftButton);
    SendMouse(QEvent::MouseMove, centre + QPoint(40, 15), Qt::LeftButton);
    ASSERT_TRUE(view.IsDragging());
    const int renders = rlfDrawableRelief::RenderCount();
    view.grabFramebuffer();
    EXPECT_GT(rlfDrawableRelief::RenderCount(), renders);
    const z3kImageBuffer& dragged = *view.GetImageBuffer();
    ASSERT_EQ(dragged.width, 1800);
    EXPECT_TRUE(IsOfBlocks(dragged, side));
    std::set<uint32_t> colours;
    for (int y = 0; y < dragged.height; y += side)
        for (int x = 0; x < dragged.width; x += side)
            colours.insert(dragged.WindowPixel(x, y));
    EXPECT_GT(colours.size(), 10u);

    SendMouse(QEvent::MouseButtonRelease, centre + QPoint(40, 15), Qt::NoButton);
    ASSERT_FALSE(view.IsDragging());
    view.grabFramebuffer();
    const std::vector<uint8_t> released = view.GetImageBuffer()->pixels;
    EXPECT_FALSE(IsOfBlocks(*view.GetImageBuffer(), 2));
    // The same as a cast of the whole view at that camera.
    view.Invalidate();
    view.grabFramebuffer();
    EXPECT_EQ(view.GetImageBuffer()->pixels, released);
}
