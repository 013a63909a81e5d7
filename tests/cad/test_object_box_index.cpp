// The box index of a layer's objects: its answers are exactly the objects
// whose boxes meet the asked box, in list order, before and after the list
// is edited; and a view painting through it gives the image of a view that
// draws every object.

#include <algorithm>
#include <random>
#include <vector>

#include "cad/cad_layer.h"
#include "cad/object_box_index.h"
#include "machining/job_material.h"
#include "view_test_support.h"

namespace {

// What the index must answer, found by testing every object: the objects of
// the list whose bounds grown by margin meet the box, and those that may
// draw beyond their bounds, in list order.
std::vector<kxCadObject*> everyObjectMeeting(const kxCadObjectList& list, const geBox2& box, double margin)
{
    std::vector<kxCadObject*> found;
    for (kxCadObject* object : list.GetObjects()) {
        geBox2 bounds = object->GetBounds();
        if (!object->IsDrawnWithinBounds() || bounds.IsEmpty()) {
            found.push_back(object);
            continue;
        }
        bounds.Inflate(margin);
        if (bounds.maxX >= box.minX && bounds.minX <= box.maxX && bounds.maxY >= box.minY &&
            bounds.minY <= box.maxY) {
            found.push_back(object);
        }
    }
    return found;
}

// A sheet of small parts, a few long lines across it and an object of a kind
// that may draw beyond its bounds.
class BoxIndexTest : public testing::Test {
protected:
    BoxIndexTest()
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> place(0.0, 200.0);
        std::uniform_real_distribution<double> size(0.1, 3.0);
        for (int i = 0; i < 2000; ++i) {
            list.AddTail(makeRectangleObject(place(random), place(random), size(random), size(random)));
        }
        list.AddTail(makeLineObject({-10.0, 5.0}, {210.0, 190.0}));
        list.AddTail(makeLineObject({100.0, -50.0}, {100.0, 250.0}));
        list.AddTail(new kxCadObject());
    }

    // Boxes from nothing to everything, inside, across and off the sheet.
    void expectAnswersMatch(const char* when)
    {
        SCOPED_TRACE(when);
        const geBox2 boxes[] = {
            geBox2({50.0, 50.0}, {52.0, 51.0}),    geBox2({-5.0, -5.0}, {20.0, 10.0}),
            geBox2({0.0, 0.0}, {200.0, 200.0}),    geBox2({-1000.0, -1000.0}, {1000.0, 1000.0}),
            geBox2({300.0, 300.0}, {310.0, 305.0}), geBox2({99.9, 0.0}, {99.95, 200.0}),
            geBox2({150.0, 20.0}, {190.0, 90.0}),  geBox2({120.0, 120.0}, {120.0, 120.0}),
        };
        for (const geBox2& box : boxes) {
            for (const double margin : {0.0, 0.5}) {
                SCOPED_TRACE(testing::Message() << box << " margin " << margin);
                ASSERT_EQ(index.Query(list, box, margin), everyObjectMeeting(list, box, margin));
            }
        }
    }

    kxCadObjectList list{true};
    kxObjectBoxIndex index;
};

TEST_F(BoxIndexTest, AnswersTheObjectsMeetingTheBoxInListOrder) { expectAnswersMatch("as built"); }

TEST_F(BoxIndexTest, AnEmptyBoxAnswersEveryObject)
{
    const std::vector<kxCadObject*> all(list.GetObjects().begin(), list.GetObjects().end());
    EXPECT_EQ(index.Query(list, geBox2(), 0.0), all);
}

TEST_F(BoxIndexTest, StaysRightAfterObjectsAreAddedMovedAndDeleted)
{
    expectAnswersMatch("as built");
    list.AddHead(makeRectangleObject(51.0, 50.5, 0.2, 0.2));
    list.AddTail(makeRectangleObject(10.0, 5.0, 1.0, 1.0));
    expectAnswersMatch("after adding");

    // Objects moved into and out of the asked boxes.
    int moved = 0;
    for (kxCadObject* object : list.GetObjects()) {
        if (moved++ % 7 == 0) {
            object->Transform(geMatrix3::Translation({37.0, -21.0}));
        }
    }
    expectAnswersMatch("after moving");

    // Deleted through each way a list lets an object go.
    delete list.RemoveHead();
    delete list.RemoveTail();
    for (int i = 0; i < 300; ++i) {
        auto position = list.Begin();
        std::advance(position, (i * 13) % (list.GetCount() - 1));
        kxCadObject* object = *position;
        list.RemoveAt(position);
        delete object;
    }
    expectAnswersMatch("after deleting");

    list.RemoveAll();
    EXPECT_TRUE(index.Query(list, geBox2({0.0, 0.0}, {200.0, 200.0}), 0.0).empty());
}

// A geometry change reported by an object of a list that no longer owns it
// must not reach the list.
TEST_F(BoxIndexTest, AnObjectLeavingTheListNoLongerReportsToIt)
{
    kxCadObject* object = list.RemoveHead();
    const uint64_t revision = list.GetRevision();
    object->Transform(geMatrix3::Translation({1.0, 1.0}));
    EXPECT_EQ(list.GetRevision(), revision);
    list.AddTail(object);
    const uint64_t added = list.GetRevision();
    object->Transform(geMatrix3::Translation({1.0, 1.0}));
    EXPECT_NE(list.GetRevision(), added);
    expectAnswersMatch("after moving it back in");
}

// A view that draws every object, wherever it lies.
class EveryObjectView : public kxCadImageView {
public:
    using kxCadImageView::kxCadImageView;
    geBox2 GetPaintBox() const override { return {}; }
};

class IndexedPaintTest : public testing::Test {
protected:
    IndexedPaintTest() : m_appSlot(&app), m_frameSlot(&frame), view(&document, nullptr), everything(&document, nullptr)
    {
        document.firstView = &view;
        view.SetViewSize(kWidth, kHeight);
        everything.SetViewSize(kWidth, kHeight);
        layer = new kxCadLayer("Parts");
        document.layers.AddLayer(layer, -1);
        // A sheet of parts much larger than the view at its scales, so a
        // paint visits a small share of them through the grid.
        for (int row = 0; row < 40; ++row) {
            for (int column = 0; column < 60; ++column) {
                const double x = column * 5.0;
                const double y = row * 4.0;
                layer->AddObject(makeRectangleObject(x + 0.3, y + 0.3, 4.2, 3.1 + 0.02 * column));
                auto* circle = new vdContour(-1, 0.001);
                circle->MoveTo2D({x + 2.0 + 0.05 * row, y + 2.0});
                circle->ArcTo2D({x + 1.0, y + 2.0}, 1.0);
                circle->ArcTo2D({x + 2.0 + 0.05 * row, y + 2.0}, 1.0);
                layer->AddObject(new kxCadContour(circle));
                layer->AddObject(makeLineObject({x + 0.5, y + 0.6}, {x + 4.4, y + 3.3}));
            }
        }
    }

    void expectSameImage(const char* when)
    {
        SCOPED_TRACE(when);
        // Ending at the zoom it starts with: after an edit, the first paint
        // is at the zoom of the last one, where what objects keep per zoom
        // is still there to be dropped.
        for (const double scale : {90.0, 6.0, 17.0, 90.0}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale);
            for (const gePoint2 origin : {gePoint2{101.3, 77.7}, gePoint2{-3.0, -2.0}, gePoint2{288.0, 150.0}}) {
                view.SetViewState(origin, scale);
                everything.SetViewState(origin, scale);
                view.PaintAll();
                everything.PaintAll();
                ASSERT_EQ(view.GetImage(), everything.GetImage());
                // Both views draw the same objects, which keep their
                // flattening per zoom: copies that never drew must agree.
                ASSERT_EQ(view.GetImage(), freshCopyImage(origin, scale));
                // A pan paints through the index too.
                const QPoint grab(100, 50);
                ASSERT_TRUE(view.PanBy(view.PixelToWorld(grab), view.PixelToWorld(grab + QPoint(9, -5))));
                ASSERT_TRUE(
                    everything.PanBy(everything.PixelToWorld(grab), everything.PixelToWorld(grab + QPoint(9, -5))));
                ASSERT_EQ(view.GetImage(), everything.GetImage());
            }
        }
    }

    // The image of a view of copies of the layer's objects, made now.
    QImage freshCopyImage(const gePoint2& origin, double scale)
    {
        TestDocument fresh;
        auto* copies = new kxCadLayer("Copies");
        fresh.layers.AddLayer(copies, -1);
        for (const kxCadObject* object : layer->GetObjects().GetObjects()) {
            copies->AddObject(object->Clone());
        }
        kxCadImageView freshView(&fresh, nullptr);
        fresh.firstView = &freshView;
        freshView.SetViewSize(kWidth, kHeight);
        freshView.SetViewState(origin, scale);
        freshView.PaintAll();
        return freshView.GetImage().copy();
    }

    static constexpr int kWidth = 200;
    static constexpr int kHeight = 100;
    mcScopedJobServices job;
    TestApplication app;
    TestFrame frame;
    ScopedService<kxCadApplication> m_appSlot;
    ScopedService<kxCadFrame> m_frameSlot;
    TestDocument document;
    kxCadImageView view;
    EveryObjectView everything;
    kxCadLayer* layer = nullptr;
};

TEST_F(IndexedPaintTest, PaintsTheImageOfAViewDrawingEveryObject) { expectSameImage("as built"); }

TEST_F(IndexedPaintTest, AfterAddingMovingAndDeletingThePaintStaysTheSame)
{
    expectSameImage("as built");
    // Added where the views look, after the index was built.
    layer->AddObject(makeRectangleObject(103.0, 79.0, 2.0, 1.5));
    layer->AddObject(makeLineObject({-2.5, -1.5}, {4.0, 3.0}));
    expectSameImage("after adding");
    // Moved in from far off, and out of view.
    int count = 0;
    for (kxCadObject* object : layer->GetObjects().GetObjects()) {
        if (count++ % 11 == 0) {
            object->Transform(geMatrix3::Translation({-97.0, 61.0}));
        }
    }
    expectSameImage("after moving");
    for (int i = 0; i < 500; ++i) {
        delete layer->RemoveObject(layer->GetObjects().GetObjects().front());
    }
    delete layer->RemoveObject(layer->GetLastObject());
    expectSameImage("after deleting");
}

}  // namespace
