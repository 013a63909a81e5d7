// Guide lines, the guide manager and dragging guides on a real view.

#include "cad/guide_drag.h"
#include "cad/snap_manager.h"
#include "core/app_profile.h"
#include "design_test_support.h"
#include "platform/archive.h"
#include "support/temp_dir.h"

namespace {

TEST(GuideLine, SetAngleNormalisesAndChoosesTheKind)
{
    const struct {
        double angle;
        double stored;
        int kind;
    } cases[] = {
        {0.0, 0.0, kxGuideHorizontal},       {180.0, 180.0, kxGuideHorizontal}, {90.0, 90.0, kxGuideVertical},
        {90.005, 90.005, kxGuideVertical},   {270.01, 270.01, kxGuideVertical}, {0.005, 0.005, kxGuideInclined},
        {90.02, 90.02, kxGuideInclined},     {-90.0, 270.0, kxGuideVertical},   {400.0, 0.0, kxGuideHorizontal},
        {-400.0, 0.0, kxGuideHorizontal},    {45.0, 45.0, kxGuideInclined},     {-180.0, 180.0, kxGuideHorizontal},
    };
    for (const auto& c : cases) {
        kxGuideLine guide(1.0, 2.0, c.angle);
        EXPECT_DOUBLE_EQ(guide.GetAngle(), c.stored) << c.angle;
        EXPECT_EQ(guide.GetKind(), c.kind) << c.angle;
        EXPECT_NEAR(guide.GetDirection().Length(), 1.0, 1e-12) << c.angle;
    }
    kxGuideLine inclined(0.0, 0.0, 30.0);
    EXPECT_NEAR(inclined.GetDirection().x, std::sqrt(3.0) / 2.0, 1e-12);
    EXPECT_NEAR(inclined.GetDirection().y, 0.5, 1e-12);
}

TEST(GuideLine, HitTestGivesTheFootOnTheGuide)
{
    kxGuideLine vertical(3.0, 0.0, 90.0);
    gePoint2 out;
    EXPECT_EQ(vertical.HitTest({3.5, 7.0}, 0.5, &out), kxGuideVertical);
    EXPECT_EQ(out, gePoint2(3.0, 7.0));
    EXPECT_EQ(vertical.HitTest({3.6, 7.0}, 0.5, &out), 0);
    kxGuideLine horizontal(0.0, -2.0, 0.0);
    EXPECT_EQ(horizontal.HitTest({8.0, -2.25}, 0.25, nullptr), kxGuideHorizontal);
    EXPECT_EQ(kxGuideLine(0.0, 0.0, 45.0).HitTest({0.0, 0.0}, 1.0, &out), 0);
}

TEST(GuideLine, RecordsRoundTripAndVersionOneReads)
{
    kxGuideLine guide(4.5, -1.25, 90.0);
    guide.SetLocked(true);
    const std::vector<uint8_t> record = recordBytes(guide);
    ASSERT_EQ(record.size(), 4u + 16 + 16 + 8 + 4 + 1 + 16);
    kxGuideLine read;
    readRecord(read, record);
    EXPECT_EQ(read.GetId(), guide.GetId());
    EXPECT_EQ(read.GetPoint(), guide.GetPoint());
    EXPECT_EQ(read.GetDirection(), guide.GetDirection());
    EXPECT_EQ(read.GetAngle(), 90.0);
    EXPECT_EQ(read.GetKind(), kxGuideVertical);
    EXPECT_TRUE(read.IsLocked());
    EXPECT_EQ(recordBytes(read), record);

    // Version 1: no locked flag, no GUID; the reader keeps its own.
    std::vector<uint8_t> version1(record.begin(), record.begin() + 4 + 16 + 16 + 8 + 4);
    version1[0] = 1;
    kxGuideLine old;
    const GUID ownId = old.GetId();
    readRecord(old, version1);
    EXPECT_EQ(old.GetId(), ownId);
    EXPECT_FALSE(old.IsLocked());
    EXPECT_EQ(old.GetPoint(), gePoint2(4.5, -1.25));
    EXPECT_EQ(old.GetKind(), kxGuideVertical);

    std::vector<uint8_t> newer = record;
    newer[0] = 3;
    try {
        readRecord(old, newer);
        FAIL() << "a version 3 guide was read";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "kxGuideLine::Serialize - wrong version");
    }
}

TEST(GuideLineManager, RoundTripsThroughTheArchiveAndRefusesNewerRecords)
{
    ScopedConfigHome config;
    WriteAppProfileBool("kxGuideManager", "kxGLM_GuidesVisible", false);
    kxGuideLineManager manager;
    EXPECT_FALSE(manager.IsVisible());
    EXPECT_EQ(GetAppProfileInt("kxGuideManager", "kxGLM_Version", 0), 1);
    manager.SetVisible(true);
    manager.AddGuide(std::make_unique<kxGuideLine>(1.0, 0.0, 90.0));
    manager.AddGuide(std::make_unique<kxGuideLine>(0.0, 2.0, 0.0));
    manager.AddGuide(std::make_unique<kxGuideLine>(0.0, 0.0, 30.0));
    const std::vector<uint8_t> bytes = storeObject(&manager);
    WriteAppProfileBool("kxGuideManager", "kxGLM_GuidesVisible", false);
    std::unique_ptr<kxGuideLineManager> read = loadObject<kxGuideLineManager>(bytes);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->IsVisible()) << "the design's value wins over the profile";
    ASSERT_EQ(read->GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(recordBytes(*read->GetGuide(i)), recordBytes(*manager.GetGuide(i)));
    }
    EXPECT_EQ(storeObject(read.get()), bytes);

    std::vector<uint8_t> record = recordBytes(manager);
    record[0] = 2;
    kxGuideLineManager other;
    try {
        readRecord(other, record);
        FAIL() << "a version 2 manager was read";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "kxGuideLineManager::Serialize - wrong version");
    }
    // A count beyond the data fails cleanly.
    std::vector<uint8_t> truncated = recordBytes(manager);
    truncated.resize(4 + 1 + 4);
    truncated[5] = 0xFF;
    EXPECT_THROW(readRecord(other, truncated), std::exception);
}

TEST(GuideLineManager, DeleteGuideOnlyDeletesItsOwn)
{
    ScopedConfigHome config;
    kxGuideLineManager manager;
    kxGuideLine* guide = manager.AddGuide(std::make_unique<kxGuideLine>(1.0, 0.0, 90.0));
    kxGuideLine stranger(1.0, 0.0, 90.0);
    EXPECT_FALSE(manager.DeleteGuide(&stranger));
    EXPECT_TRUE(manager.DeleteGuide(guide));
    EXPECT_EQ(manager.GetCount(), 0);
    EXPECT_FALSE(manager.DeleteGuide(nullptr));
}

class GuideDragTest : public testing::Test {
protected:
    GuideDragTest()
    {
        view.SetViewSize(200, 100);
        view.SetViewState({0.0, 0.0}, 10.0);
        document.firstView = &view;
        view.PaintAll();
    }

    QPoint pixelOf(const gePoint2& world) const { return view.WorldToPixelPoint(world); }

    ScopedConfigHome config;
    TestInputState input;
    ScopedService<kxInputState> inputSlot{&input};
    DesignDocument document;
    kxCadImageView view{&document};
    kxGuideDragFeedback drag;
};

TEST_F(GuideDragTest, AOnePixelDragPutsTheGuideBackWithItsIdentity)
{
    kxGuideLine* guide = document.AddVerticalGuide(&view, {5.0, 0.0});
    const GUID id = guide->GetId();
    const QPoint start = pixelOf({5.0, 5.0});
    drag.BeginMove(&view, guide, start);
    EXPECT_EQ(document.guides->GetCount(), 0) << "a moved guide leaves the design while dragged";
    drag.Move(&view, {5.1, 5.0}, start + QPoint(1, 0));
    kxGuideLine* back = drag.End(&view, {5.1, 5.0}, start + QPoint(1, 0));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(document.guides->GetCount(), 1);
    EXPECT_EQ(back->GetId(), id);
    EXPECT_EQ(back->GetPoint().x, 5.0);
}

TEST_F(GuideDragTest, AMovedGuideKeepsItsIdentityAtItsNewPlace)
{
    kxGuideLine* guide = document.AddHorizontalGuide(&view, {0.0, 5.0});
    const GUID id = guide->GetId();
    const QPoint start = pixelOf({3.0, 5.0});
    drag.BeginMove(&view, guide, start);
    EXPECT_EQ(drag.Move(&view, {3.0, 7.0}, pixelOf({3.0, 7.0})), kxCursorSizeNS);
    EXPECT_EQ(drag.LabelText(false), "7.0");
    kxGuideLine* moved = drag.End(&view, {3.0, 7.0}, pixelOf({3.0, 7.0}));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->GetId(), id);
    EXPECT_EQ(moved->GetPoint().y, 7.0);
    EXPECT_EQ(moved->GetKind(), kxGuideHorizontal);
}

TEST_F(GuideDragTest, ACtrlDragCopiesWithANewIdentityAndLabelsTheOffset)
{
    kxGuideLine* guide = document.AddVerticalGuide(&view, {5.0, 0.0});
    const GUID id = guide->GetId();
    input.control = true;
    drag.BeginMove(&view, guide, pixelOf({5.0, 5.0}));
    EXPECT_TRUE(drag.IsCopying());
    EXPECT_EQ(document.guides->GetCount(), 1) << "the source stays";
    EXPECT_EQ(drag.Move(&view, {7.5, 5.0}, pixelOf({7.5, 5.0})), kxCursorSizeWE);
    EXPECT_EQ(drag.LabelText(true), "+2.5");
    EXPECT_TRUE(drag.HasLabel());
    kxGuideLine* copy = drag.End(&view, {7.5, 5.0}, pixelOf({7.5, 5.0}));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(document.guides->GetCount(), 2);
    EXPECT_EQ(document.guides->GetGuide(0)->GetId(), id);
    EXPECT_NE(copy->GetId(), id);
    EXPECT_EQ(copy->GetPoint().x, 7.5);

    // A copy dragged left labels without a plus; one released in place makes nothing.
    drag.BeginMove(&view, copy, pixelOf({7.5, 5.0}));
    drag.Move(&view, {6.0, 5.0}, pixelOf({6.0, 5.0}));
    EXPECT_EQ(drag.LabelText(true), "-1.5");
    drag.Move(&view, {7.5, 5.0}, pixelOf({7.5, 5.0}) + QPoint(1, 0));
    EXPECT_EQ(drag.End(&view, {7.5, 5.0}, pixelOf({7.5, 5.0}) + QPoint(1, 0)), nullptr);
    EXPECT_EQ(document.guides->GetCount(), 2);
}

TEST_F(GuideDragTest, AGuideDroppedOutsideTheViewIsGone)
{
    kxGuideLine* guide = document.AddVerticalGuide(&view, {5.0, 0.0});
    drag.BeginMove(&view, guide, pixelOf({5.0, 5.0}));
    drag.Move(&view, {-3.0, 5.0}, QPoint(-30, 50));
    EXPECT_EQ(drag.End(&view, {-3.0, 5.0}, QPoint(-30, 50)), nullptr);
    EXPECT_EQ(document.guides->GetCount(), 0);
}

TEST_F(GuideDragTest, ANewGuideFromTheRulerShowsHiddenGuidesAndGetsItsOwnIdentity)
{
    kxGuideLine* guide = document.AddVerticalGuide(&view, {5.0, 0.0});
    // Move one guide first: its identity must not pass to the next new guide.
    drag.BeginMove(&view, guide, pixelOf({5.0, 5.0}));
    drag.Move(&view, {9.0, 5.0}, pixelOf({9.0, 5.0}));
    kxGuideLine* moved = drag.End(&view, {9.0, 5.0}, pixelOf({9.0, 5.0}));
    ASSERT_NE(moved, nullptr);
    document.guides->SetVisible(false);
    drag.BeginNew(&view, {0.0, 3.0}, QPoint(0, -5), false);
    EXPECT_TRUE(document.guides->IsVisible());
    drag.Move(&view, {0.0, 6.0}, pixelOf({0.0, 6.0}));
    kxGuideLine* added = drag.End(&view, {0.0, 6.0}, pixelOf({0.0, 6.0}));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetKind(), kxGuideHorizontal);
    EXPECT_NE(added->GetId(), moved->GetId());
    EXPECT_FALSE(added->GetId().isNil());
}

TEST_F(GuideDragTest, DraggingRoundsToNiceStepsWhenTheManagerSaysSo)
{
    kxSnapManager manager;
    ScopedService<kxSnapService> snapSlot(&manager);
    drag.BeginNew(&view, {0.0, 0.0}, QPoint(0, -5), true);
    // Hint 3 / 10 = 0.3: whole units.
    drag.Move(&view, {6.37, 2.0}, pixelOf({6.37, 2.0}));
    EXPECT_EQ(drag.GetCurrentPoint().x, 6.0);
    manager.snapGuideDragging = false;
    drag.Move(&view, {6.37, 2.0}, pixelOf({6.37, 2.0}));
    EXPECT_EQ(drag.GetCurrentPoint().x, 6.37);
    drag.Cancel();
    EXPECT_FALSE(drag.IsDragging());
    EXPECT_EQ(drag.End(&view, {6.0, 0.0}, QPoint()), nullptr);
}

TEST_F(GuideDragTest, FeedbackIsErasedAtTheDrop)
{
    document.AddVerticalGuide(&view, {5.0, 0.0});
    view.PaintAll();
    const QImage before = view.GetImage().copy();
    drag.BeginNew(&view, {0.0, 0.0}, QPoint(0, -5), true);
    drag.Move(&view, {12.0, 2.0}, pixelOf({12.0, 2.0}));
    EXPECT_NE(view.GetImage(), before);
    drag.Cancel();
    view.PaintAll();
    EXPECT_EQ(view.GetImage(), before);
}

TEST_F(GuideDragTest, HiddenGuidesAreNeitherDrawnNorFound)
{
    document.AddVerticalGuide(&view, {5.0, 0.0});
    view.PaintAll();
    const QColor guideColour = qColourOf(kxGuideLineManager::kGuideColour);
    const int x = pixelOf({5.0, 0.0}).x();
    int drawn = 0;
    for (int y = 0; y < view.GetHeight(); ++y) {
        drawn += pixelAt(view, x, y) == guideColour ? 1 : 0;
    }
    EXPECT_GT(drawn, 10);
    EXPECT_NE(document.GuideAtPoint(&view, {5.2, 3.0}), nullptr);
    document.SetGuidesVisible(false, &view);
    view.PaintAll();
    for (int y = 0; y < view.GetHeight(); ++y) {
        EXPECT_NE(pixelAt(view, x, y), guideColour) << y;
    }
    EXPECT_EQ(document.GuideAtPoint(&view, {5.2, 3.0}), nullptr);
}

}  // namespace
