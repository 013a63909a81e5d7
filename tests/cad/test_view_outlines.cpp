// The outlines of the bed and of the material in the 2D view: each side in
// black unless the view clips it, and with the bed's shading a grey shadow
// one pixel right of the right side and below the bottom side. Both
// rectangles are drawn by one routine, so every side of both is probed.

#include "machining/job_material.h"
#include "view_test_support.h"

// A named namespace: the unity build joins this file with test_view.cpp.
namespace view_outlines {

constexpr int kWidth = 200;
constexpr int kHeight = 100;

const QColor kBlack(0, 0, 0);
const QColor kShadow(128, 128, 128);
const QColor kOutside(220, 220, 220);
const QColor kMaterial(255, 255, 255);
const QColor kBed(30, 90, 150);

// Only what painting reads: the machine's bed, the job's material, a view.
class ViewOutlinesTest : public testing::Test {
protected:
    ViewOutlinesTest()
    {
        document.firstView = &view;
        view.SetViewSize(kWidth, kHeight);
        // The bed runs from (-50, -25) to (50, 25) around the material's
        // (-30, -15) to (30, 15); the axes cross inside the material, away
        // from every side.
        job.block().Set(true, 60.0, 30.0, 10.0, mcXYOriginCentre, {0.0, 0.0}, mcZOriginTop);
        app.machine = std::make_unique<mcMachineProperties>("Bed", 100.0, 50.0, true, kxRgb(30, 90, 150));
        app.machine->originOffsetX = 50.0;
        app.machine->originOffsetY = 25.0;
        app.machine->showBed = true;
    }

    mcScopedJobServices job;
    TestApplication app;
    ScopedService<kxCadApplication> appSlot{&app};
    TestDocument document;
    RecordingWindow window;
    kxCadImageView view{&document, &window};
};

TEST_F(ViewOutlinesTest, EverySideIsOutlinedAndShadingAddsAShadowRightAndBelow)
{
    // One world unit a pixel: the bed spans columns 10..110 and rows 44..94,
    // the material columns 30..90 and rows 54..84.
    struct Probe {
        const char* what;
        int x, y;  // pixel column, row
        QColor shaded, unshaded;
    };
    const Probe probes[] = {
        {"bed left", 10, 60, kBlack, kBlack},
        {"bed right", 110, 60, kBlack, kBlack},
        {"bed top", 40, 44, kBlack, kBlack},
        {"bed bottom", 40, 94, kBlack, kBlack},
        {"right of the bed", 111, 60, kShadow, kOutside},
        {"below the bed", 40, 95, kShadow, kOutside},
        {"right of and below the bed", 111, 95, kShadow, kOutside},
        {"left of the bed", 9, 60, kOutside, kOutside},
        {"above the bed", 40, 43, kOutside, kOutside},
        {"inside the bed", 20, 60, kBed, kBed},
        {"material left", 30, 60, kBlack, kBlack},
        {"material right", 90, 60, kBlack, kBlack},
        {"material top", 40, 54, kBlack, kBlack},
        {"material bottom", 40, 84, kBlack, kBlack},
        {"right of the material", 91, 60, kShadow, kBed},
        {"below the material", 40, 85, kShadow, kBed},
        {"left of the material", 29, 60, kBed, kBed},
        {"above the material", 40, 53, kBed, kBed},
        {"inside the material", 40, 60, kMaterial, kMaterial},
    };
    view.SetViewState({-60.0, -30.0}, 1.0);
    for (const bool shading : {true, false}) {
        SCOPED_TRACE(shading ? "shaded" : "unshaded");
        app.machine->bedShading = shading;
        view.PaintAll();
        for (const Probe& probe : probes) {
            EXPECT_EQ(pixelAt(view, probe.x, probe.y), shading ? probe.shaded : probe.unshaded) << probe.what;
        }
    }
}

TEST_F(ViewOutlinesTest, AClippedSideHasNoOutlineAndNoShadow)
{
    // Each view cuts off one side of the bed. The probes sit on the bed's
    // sides near its lower-left corner, clear of the material and the axes:
    // a side the view cuts off is the view's edge pixel, filled with the bed.
    enum Side { kLeft, kRight, kBottom, kTop };
    struct Case {
        const char* name;
        gePoint2 viewOrigin;
        Side clipped;
    };
    const Case cases[] = {
        {"left", {-45.0, -30.0}, kLeft},
        {"right", {-160.0, -30.0}, kRight},
        {"bottom", {-60.0, -22.0}, kBottom},
        {"top", {-60.0, -80.0}, kTop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.SetViewState(c.viewOrigin, 1.0);
        view.PaintAll();
        const QPoint left = view.WorldToPixelPoint({-50.0, -20.0});
        const QPoint right = view.WorldToPixelPoint({50.0, -20.0});
        const QPoint bottom = view.WorldToPixelPoint({-40.0, -25.0});
        const QPoint top = view.WorldToPixelPoint({-40.0, 25.0});
        if (c.clipped == kLeft) {
            EXPECT_EQ(pixelAt(view, 0, left.y()), kBed);
        } else {
            EXPECT_EQ(pixelAt(view, left.x(), left.y()), kBlack);
        }
        if (c.clipped == kRight) {
            EXPECT_EQ(pixelAt(view, kWidth - 1, right.y()), kBed);
        } else {
            EXPECT_EQ(pixelAt(view, right.x(), right.y()), kBlack);
            EXPECT_EQ(pixelAt(view, right.x() + 1, right.y()), kShadow);
        }
        if (c.clipped == kBottom) {
            EXPECT_EQ(pixelAt(view, bottom.x(), kHeight - 1), kBed);
        } else {
            EXPECT_EQ(pixelAt(view, bottom.x(), bottom.y()), kBlack);
            EXPECT_EQ(pixelAt(view, bottom.x(), bottom.y() + 1), kShadow);
        }
        if (c.clipped == kTop) {
            EXPECT_EQ(pixelAt(view, top.x(), 0), kBed);
        } else {
            EXPECT_EQ(pixelAt(view, top.x(), top.y()), kBlack);
        }
    }
}

}  // namespace view_outlines
