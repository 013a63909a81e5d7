#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QMouseEvent>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <map>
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
// list, and the view on screen at 320 x 240 looking straight down, presented
// the way the parameter says.
class GraphicsViewTest : public testing::TestWithParam<z3kGraphicsView::Presenter> {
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
    z3kGraphicsView view{nullptr, GetParam()};
};

std::string PresenterName(const testing::TestParamInfo<z3kGraphicsView::Presenter>& info)
{
    return info.param == z3kGraphicsView::Presenter::Gl ? "Gl" : "Raster";
}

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

TEST_P(GraphicsViewTest, MesaGivesAContext)
{
    ASSERT_TRUE(view.CanPaint());
    EXPECT_EQ(view.PresentedBy(), GetParam());
    EXPECT_FALSE(view.RendererName().isEmpty());
    std::cerr << "renderer: " << view.RendererName().toStdString() << (view.IsSoftwareRenderer() ? " (software)" : "")
              << '\n';
    EXPECT_EQ(view.Camera().Width(), 320);
}

TEST_P(GraphicsViewTest, UntouchedBlockFromAboveIsOneShadedColourWithTheGradientOutside)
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

TEST_P(GraphicsViewTest, GrooveCutThroughShowsTheBackgroundAndFillColoursThePocket)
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

TEST_P(GraphicsViewTest, SecondPaintCopiesTheImageAndLinesComeOnTop)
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

TEST_P(GraphicsViewTest, SavedImagesReadBackAtTheWindowsSize)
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

TEST_P(GraphicsViewTest, ASimulatedRunShowsItsToolWhileItRunsAndLeavesNoOutlineAfter)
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
TEST_P(GraphicsViewTest, DragInALargeViewCastsBlocksAndReleaseCastsEveryPixel)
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

INSTANTIATE_TEST_SUITE_P(Presenters, GraphicsViewTest,
                         testing::Values(z3kGraphicsView::Presenter::Gl, z3kGraphicsView::Presenter::Raster),
                         PresenterName);

// Without a GPU the view draws with QPainter; with one, through GL.
TEST(GraphicsViewPresenter, AutomaticPresentsRasterOnASoftwareRendererAndGlOnAGpu)
{
    const QString renderer = z3kGraphicsView::ProbeRendererName();
    z3kGraphicsView view;
    const bool software = renderer.isEmpty() || z3kGraphicsView::IsSoftwareRendererName(renderer);
    EXPECT_EQ(view.PresentedBy(), software ? z3kGraphicsView::Presenter::Raster : z3kGraphicsView::Presenter::Gl)
        << renderer.toStdString();
    EXPECT_EQ(view.IsSoftwareRenderer(), software);
    EXPECT_TRUE(z3kGraphicsView::IsSoftwareRendererName("llvmpipe (LLVM 15.0.6, 256 bits)"));
    EXPECT_TRUE(z3kGraphicsView::IsSoftwareRendererName("softpipe"));
    EXPECT_FALSE(z3kGraphicsView::IsSoftwareRendererName("AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)"));
}

namespace {

// Pixels of one colour in a picture.
std::vector<QPoint> PixelsOf(const QImage& image, uint32_t rgb)
{
    std::vector<QPoint> pixels;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (Rgb(image, x, y) == rgb)
                pixels.push_back({x, y});
    return pixels;
}

// Whether every pixel of the list has, at most one pixel away in the
// picture, a pixel of one of the colours (its own, or of a line drawn later
// that may cover it there).
bool AllNear(const std::vector<QPoint>& pixels, const QImage& image, const std::set<uint32_t>& colours)
{
    for (const QPoint& p : pixels) {
        bool found = false;
        for (int dy = -1; dy <= 1 && !found; ++dy)
            for (int dx = -1; dx <= 1 && !found; ++dx)
                found = image.rect().contains(p + QPoint(dx, dy)) && colours.count(Rgb(image, p.x() + dx, p.y() + dy)) != 0;
        if (!found)
            return false;
    }
    return true;
}

}  // namespace

// The two presenters show one frame: the cast image and the overlay alike
// (blending may round a step apart), the lines, the origin's arrows and the
// simulation's tool outline on the same pixels give or take one.
TEST(GraphicsViewPresenter, RasterShowsTheFrameGlShows)
{
    z3kViewSettingsOf() = {};
    z3kViewSettingsOf().drawOrigin = true;
    rlfDrawableRelief relief{100, 60, 100.0f, 60.0f};
    relief.SetMaterialZRange(0.0f, 10.0f);
    relief.ResetHeights(0.0f, true);
    for (int y = 10; y < 50; ++y)
        for (int x = 40; x < 70; ++x)
            relief.SetHeightAt(x, y, -4.0f);
    relief.InvalidateZRange();
    std::vector<std::unique_ptr<vdContour>> contours;
    contours.push_back(testshape::rectangle(20, 20, 80, 40));
    vdDrawableContourGroup outline(testshape::group(std::move(contours)).release(), 0.01, 1.0, 0x0000FF);
    z3kDrawableList::Global().Add(&relief, false, false);
    z3kDrawableList::Global().Add(&outline, false, false);

    std::map<z3kGraphicsView::Presenter, QImage> frames;
    for (const auto presenter : {z3kGraphicsView::Presenter::Gl, z3kGraphicsView::Presenter::Raster}) {
        z3kGraphicsView view(nullptr, presenter);
        view.resize(400, 300);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        PinGlDrivers();
        ASSERT_TRUE(QTest::qWaitFor([&view] { return view.Camera().Width() == 400; }));
        view.OnCommand(ID_VIEW_ISO.value);
        // A tool outline reaching far out of the window on both sides and
        // to a point behind the eye: its lines are clipped, not wrapped.
        const gePoint3 position{50, 30, 0};
        const gePoint3 behindEye =
            view.Camera().GetEyePosition() - view.Camera().GetViewDirection() * 300.0 + gePoint3{100, 0, 0} - position;
        const std::vector<gePoint3> tool = {{0, 0, 0},      {3, 0, 0},     {3, 0, 8}, {-3000, 0, 8},
                                            {3000, 0, 8},   {0, -3000, 0}, {0, 0, 0}, behindEye};
        view.DrawToolOutline(tool, int(tool.size()), position);
        QImage frame = view.grabFramebuffer();
        // GL's frame keeps the blended alpha of the overlay; the window shows
        // its colours as they stand.
        if (frame.format() == QImage::Format_ARGB32_Premultiplied)
            frame.reinterpretAsFormat(QImage::Format_RGB32);
        frames[presenter] = frame.convertToFormat(QImage::Format_RGB32);
        if (const char* shot = std::getenv("BRANTOL_3D_SCREENSHOT"))
            frames[presenter].save(QString::fromLatin1(shot) + (presenter == z3kGraphicsView::Presenter::Gl ? "-gl.png" : "-raster.png"));
    }
    z3kDrawableList::Global().Remove(&outline, false);
    z3kDrawableList::Global().Remove(&relief, false);
    z3kViewSettingsOf() = {};

    const QImage& gl = frames[z3kGraphicsView::Presenter::Gl];
    const QImage& raster = frames[z3kGraphicsView::Presenter::Raster];
    ASSERT_EQ(gl.size(), raster.size());
    // Line colours in the order they are drawn: the outline's red, the
    // arrows' red, green and blue, the tool's grey.
    const std::vector<uint32_t> lineColours = {0xFF0000u, 0xC80000u, 0x00C800u, 0x0000C8u, 0x666666u};
    QImage nearLine(gl.size(), QImage::Format_Mono);
    nearLine.fill(0);
    for (size_t i = 0; i < lineColours.size(); ++i) {
        const uint32_t colour = lineColours[i];
        const std::set<uint32_t> colourOrLater(lineColours.begin() + long(i), lineColours.end());
        const std::vector<QPoint> glPixels = PixelsOf(gl, colour);
        const std::vector<QPoint> rasterPixels = PixelsOf(raster, colour);
        EXPECT_TRUE(AllNear(rasterPixels, gl, colourOrLater)) << std::hex << colour;
        EXPECT_TRUE(AllNear(glPixels, raster, colourOrLater)) << std::hex << colour;
        for (const auto* pixels : {&glPixels, &rasterPixels})
            for (const QPoint& p : *pixels)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (gl.rect().contains(p + QPoint(dx, dy)))
                            nearLine.setPixel(p + QPoint(dx, dy), 1);
    }
    for (const uint32_t colour : lineColours)
        EXPECT_FALSE(PixelsOf(raster, colour).empty()) << std::hex << colour;
    int differing = 0;
    for (int y = 0; y < gl.height(); ++y)
        for (int x = 0; x < gl.width(); ++x) {
            if (nearLine.pixelIndex(x, y) != 0)
                continue;
            const uint32_t a = Rgb(gl, x, y);
            const uint32_t b = Rgb(raster, x, y);
            for (int shift : {0, 8, 16})
                if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 1)
                    ++differing;
        }
    EXPECT_EQ(differing, 0);
}
