// Pages of text in the 2D view, one of them turned and stretched by its
// block's matrix. The view tells a block which world box a paint can change
// and the block leaves out the glyphs wholly outside it: the image is the one
// painted with every glyph drawn, after a full paint and after pans.

#include <gtest/gtest.h>

#include <QImage>

#include <memory>
#include <string>

#include "cad/cad_layer.h"
#include "cad/cad_test_support.h"
#include "cad/view.h"
#include "text_test_support.h"

namespace {

std::string pageOfText()
{
    std::string page;
    for (int line = 0; line < 12; ++line) {
        page += std::string("Quick brown foxes, AV Wa To 0123456789 ").substr(size_t(line) % 5) + "\n";
    }
    return page;
}

// A view that draws every glyph, wherever it lies.
class UnculledView : public kxCadImageView {
public:
    using kxCadImageView::kxCadImageView;
    geBox2 GetPaintBox() const override { return {}; }
};

}  // namespace

TEST(TextInView, GlyphsLeftOutOfAPaintChangeNoPixel)
{
    std::unique_ptr<txtTtfFont> font = openDejaVu();
    TestDocument document;
    kxCadImageView view(&document, nullptr);
    UnculledView everything(&document, nullptr);
    document.firstView = &view;
    auto* layer = new kxCadLayer("Text");
    document.layers.AddLayer(layer, -1);
    auto* block = new txtBlock(pageOfText(), *font, 0, 0, gePoint2{1, 0}, false);
    ASSERT_TRUE(block->PlaceAtHeight(5.0, {10, 80}, 0));
    layer->AddObject(block);
    // A second page turned and stretched: its glyphs go through the block's
    // matrix.
    auto* turned = new txtBlock(pageOfText(), *font, 0, 0, gePoint2{1, 0}, false);
    ASSERT_TRUE(turned->PlaceAtHeight(4.0, {10, 40}, 0));
    turned->Transform(geMatrix3::Rotation({40.0, 40.0}, 25.0) * geMatrix3::ScalingAbout({40.0, 40.0}, {1.3, 0.8}));
    ASSERT_NE(turned->GetBlockMatrix(), nullptr);
    layer->AddObject(turned);
    view.SetViewSize(320, 200);
    everything.SetViewSize(320, 200);
    const QPoint moves[] = {{7, 4}, {-5, 3}, {12, -9}, {-3, -6}, {0, 11}, {-15, 0}};
    // The page's middle, partly outside the view, at two zooms.
    for (const double scale : {4.0, 11.0}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        view.SetViewState({15.0, 30.0}, scale);
        everything.SetViewState({15.0, 30.0}, scale);
        view.PaintAll();
        everything.PaintAll();
        ASSERT_EQ(view.GetImage(), everything.GetImage());
        int ink = 0;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                ink += qGray(view.GetImage().pixel(x, y)) < 100 ? 1 : 0;
            }
        }
        EXPECT_GT(ink, 300);  // text is shown
        for (const QPoint& move : moves) {
            SCOPED_TRACE(testing::Message() << "move " << move.x() << ", " << move.y());
            const QPoint grab(160, 100);
            ASSERT_TRUE(view.PanBy(view.PixelToWorld(grab), view.PixelToWorld(grab + move)));
            ASSERT_TRUE(everything.PanBy(everything.PixelToWorld(grab), everything.PixelToWorld(grab + move)));
            ASSERT_EQ(view.GetImage(), everything.GetImage());
        }
    }
}
