// A design holding a bitmap saved and reopened through the design file.

#include <gtest/gtest.h>

#include <QImage>

#include "app/brantol_cad_doc.h"
#include "app/design_file.h"
#include "cad/cad_bitmap.h"
#include "cad/cad_layer.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"
#include "ui/design_file/design_file_support.h"

TEST(BitmapDesignFile, ABitmapReopensWithItsPicturePlaceAndPalette)
{
    ScopedConfigHome config;
    RecordingMessageService messages;
    TempDir folder;
    designfile::Job job;
    ASSERT_TRUE(job.material.Set(true, 300, 200, 10, mcXYOriginBottomLeft, {0, 0}, mcZOriginTop));

    // Red grows by 40 with each column and green by 90 with each row, so the 18 pixels all differ
    // and a mirrored, shifted or cropped picture cannot compare equal.
    QImage picture(6, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            picture.setPixel(x, y, qRgb(x * 40, y * 90, 30));
    std::vector<uint32_t> pixels;
    auto doc = job.newDoc();
    doc->OnNewDocument();
    // The 6 x 3 pixels are laid over 60 x 30 units with the lower left corner at (12, 34). The top
    // edge is therefore 34 + 30 = 64, the maxY expected after reopening.
    auto* bitmap = new kxCadBitmap(kxRasterImage::FromImage(picture), {12, 34}, 60, 30);
    ASSERT_NE(bitmap->GetPicture(), nullptr);
    // The reference pixels come from the bitmap and not from the QImage, so the comparison
    // measures only what saving and reading change. The loop at the end walks rows and columns in
    // this same order.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            pixels.push_back(bitmap->GetPicture()->PixelFromBottom(x, y));
    const kxPalette truePalette = bitmap->GetTruePalette();
    doc->GetLayerManager().GetBitmapLayer()->AddObject(bitmap);
    const std::string file = (folder / "traced.dqz").string();
    ASSERT_TRUE(WriteDesignFile(*doc, file, job.job)) << messages.lastText();

    auto read = job.newDoc();
    ASSERT_TRUE(ReadDesignFile(*read, file, job.job)) << messages.lastText();
    // The picture must come back on the bitmap layer, where it was put before saving.
    kxCadLayer* layer = read->GetLayerManager().GetBitmapLayer();
    ASSERT_EQ(layer->GetObjects().GetCount(), 1);
    auto* back = dynamic_cast<kxCadBitmap*>(layer->GetObjects().GetHead());
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->GetPicture(), nullptr);
    EXPECT_EQ(back->GetId(), bitmap->GetId());
    EXPECT_EQ(back->GetTruePalette(), truePalette);
    EXPECT_EQ(back->GetBounds().minX, 12.0);
    EXPECT_EQ(back->GetBounds().maxY, 64.0);
    std::vector<uint32_t> readPixels;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            readPixels.push_back(back->GetPicture()->PixelFromBottom(x, y));
    EXPECT_EQ(readPixels, pixels);
}
