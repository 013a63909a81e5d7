// The tools' cursors are pictures of their own: each differs from the
// others, has its hot spot on the picture, and other ids get none.

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "cad/draw_tool.h"
#include "cad/measure_tool.h"
#include "cad/pan_zoom_tool.h"
#include "cad/view_seams.h"
#include "ui/tool_cursors.h"

namespace {

TEST(ToolCursors, EachToolCursorIsAPictureOfItsOwnWithItsHotSpotOnIt)
{
    const int ids[] = {kxCursorDrawRectangle,   kxCursorDrawEllipse,  kxCursorDrawCircle,
                       kxCursorZoomTool,        kxCursorPanTool,      kxCursorMeasureSpanMode,
                       kxCursorMeasureSpanMove, kxCursorMeasurePoint, kxCursorMeasureOverObject};
    std::vector<QImage> images;
    for (int id : ids) {
        const std::optional<QCursor> cursor = makeToolCursor(id);
        // Stops here when an id has no cursor, since the lines below read the optional's value.
        ASSERT_TRUE(cursor.has_value()) << id;
        const QImage image = cursor->pixmap().toImage();
        ASSERT_FALSE(image.isNull()) << id;
        const QPoint hotSpot = cursor->hotSpot();
        EXPECT_TRUE(image.rect().contains(hotSpot)) << id;
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Any alpha above zero counts, so soft edges are included.
                opaque += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
            }
        }
        EXPECT_GT(opaque, 20) << id << " draws something";
        // Together with the lower bound this rejects both a blank picture and a filled block: at
        // 32 by 32 pixels the count must lie between 21 and 511.
        EXPECT_LT(opaque, image.width() * image.height() / 2) << id << " is mostly see-through";
        // Only earlier pictures are in the list, at the same index as their ids, so each pair is
        // compared once and the message names the right twin.
        for (size_t i = 0; i < images.size(); ++i) {
            EXPECT_NE(image, images[i]) << id << " looks like " << ids[i];
        }
        images.push_back(image);
    }
    EXPECT_FALSE(makeToolCursor(kxCursorNoSnap).has_value());
    EXPECT_FALSE(makeToolCursor(0).has_value());
}

}  // namespace
