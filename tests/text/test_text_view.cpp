// Pages of text in the 2D view, one of them turned and stretched by its
// block's matrix. The view tells a block which world box a paint can change
// and the block leaves out the glyphs wholly outside it: the image is the one
// painted with every glyph drawn, after a full paint and after pans. A block
// keeps its glyphs placed from one pan to the next: a text changed, or the
// view zoomed, after a pan is painted as one never painted before.

#include <gtest/gtest.h>

#include <QImage>

#include <functional>
#include <memory>
#include <ostream>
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

namespace {

struct ChangeAfterPan {
    const char* name;
    std::function<void(txtBlock&, kxCadImageView&)> change;
};

void PrintTo(const ChangeAfterPan& change, std::ostream* out) { *out << change.name; }

// The image of a page of text after a pan and then the change. painted: the
// text is in the view during the pan (it keeps its placed glyphs), else it
// comes into the drawing only after the pan.
QImage changedAfterPan(const ChangeAfterPan& change, txtFont& font, bool painted)
{
    TestDocument document;
    kxCadImageView view(&document, nullptr);
    document.firstView = &view;
    auto* layer = new kxCadLayer("Text");
    document.layers.AddLayer(layer, -1);
    auto block = std::make_unique<txtBlock>(pageOfText(), font, 0, 0, gePoint2{1, 0}, false);
    EXPECT_TRUE(block->PlaceAtHeight(5.0, {10, 80}, 0));
    view.SetViewSize(320, 200);
    view.SetViewState({15.0, 30.0}, 4.0);
    txtBlock& text = *block;
    if (painted) {
        layer->AddObject(block.release());
    }
    view.PaintAll();
    const QPoint grab(160, 100);
    EXPECT_TRUE(view.PanBy(view.PixelToWorld(grab), view.PixelToWorld(grab + QPoint(9, -5))));
    if (!painted) {
        layer->AddObject(block.release());
    }
    change.change(text, view);
    view.PaintAll();
    return view.GetImage();
}

class TextChangedAfterPan : public testing::TestWithParam<ChangeAfterPan> {};

}  // namespace

TEST_P(TextChangedAfterPan, PaintsTheNewShape)
{
    std::unique_ptr<txtTtfFont> font = openDejaVu();
    const QImage unchanged = changedAfterPan({"none", [](txtBlock&, kxCadImageView&) {}}, *font, true);
    const QImage changed = changedAfterPan(GetParam(), *font, true);
    EXPECT_NE(changed, unchanged);  // the change shows
    EXPECT_EQ(changed, changedAfterPan(GetParam(), *font, false));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, TextChangedAfterPan,
    testing::Values(
        ChangeAfterPan{"zoomed", [](txtBlock&, kxCadImageView& view) { view.SetViewState(view.GetOrigin(), 5.5); }},
        ChangeAfterPan{"moved",
                       [](txtBlock& text, kxCadImageView&) { text.Transform(geMatrix3::Translation({3.0, -2.0})); }},
        ChangeAfterPan{"turned",
                       [](txtBlock& text, kxCadImageView&) {
                           text.Transform(geMatrix3::Rotation({40.0, 60.0}, 10.0));
                       }},
        ChangeAfterPan{"placed_higher",
                       [](txtBlock& text, kxCadImageView&) { EXPECT_TRUE(text.PlaceAtHeight(6.0, {10, 80}, 0)); }},
        ChangeAfterPan{"justified_right",
                       [](txtBlock& text, kxCadImageView&) { text.SetJustification(txtJustifyRight); }},
        ChangeAfterPan{"line_widened_in_place",
                       [](txtBlock& text, kxCadImageView&) {
                           text.GetLine(1)->Scale(1.25, 0.8, 1.0, 1.0, 1.0);
                           text.OnChanged();
                       }}),
    [](const testing::TestParamInfo<ChangeAfterPan>& info) { return std::string(info.param.name); });

