/*
 * Exercises the layer manager, single layer records and the object index through their public
 * calls. Most tests build a manager, put heap-allocated layers and contours into it, then check
 * order, counts, the active layer or what a call returns. FakeImage and RecordingLayerMonitor make
 * hit testing, drawing and notifications observable without real images or windows. Archive tests
 * store a manager or layer to bytes, read it back and compare, or damage the bytes and expect an
 * exception. The active layer carries state between calls: adding an ordinary layer moves it, so
 * several tests set it back or rely on the move.
 */
#include <gtest/gtest.h>

#include "cad/cad_layer.h"
#include "cad/cad_layer_manager.h"
#include "cad/cad_object_list.h"
#include "cad/cursor_hit_info.h"
#include "cad_test_support.h"
#include "platform/byte_builder.h"

namespace {

// An image stand-in: answers IsImage and hits everywhere.
class FakeImage : public kxCadObject {
public:
    bool IsImage() const override { return true; }
    bool HitTest(kxHitTestRequest& request) override
    {
        // The hit is reported at the requested point with distance 0.0, whatever span mask or
        // tolerance was asked for. No contour can therefore beat it on distance, which lets a test
        // show that vectors win by order.
        request.m_result = std::make_unique<vCursorHitInfo>(vHitSpan, this, request.m_point, 0.0);
        return true;
    }
    void Draw(kxCadView* view, const kxCadLayer*, const kxCadObject*) override
    {
        // An empty polyline leaves one countable entry in a RecordingView, and its lack of points
        // tells the image apart from a contour.
        view->DrawPolyline({}, false);
    }
};

// Names are listed in the manager's own layer order, so one comparison checks both which layers
// exist and where they stand.
std::vector<std::string> layerNames(const kxCadLayerManager& manager)
{
    std::vector<std::string> names;
    for (const kxCadLayer* layer : manager.GetLayers()) {
        names.push_back(layer->GetName());
    }
    return names;
}

// Records the notifications in order.
class RecordingLayerMonitor : public kxCadLayerMonitor {
public:
    void OnLayerAdded(kxCadLayer* layer) override { events.push_back("added " + layer->GetName()); }
    void OnLayerRemoved(kxCadLayer* layer) override { events.push_back("removed " + layer->GetName()); }
    void OnLayerChanged(kxCadLayer* layer) override { events.push_back("changed " + layer->GetName()); }
    // The active layer can be null here, unlike in the callbacks above, which dereference their
    // argument directly.
    void OnActiveLayerChanged(kxCadLayer* layer) override
    {
        events.push_back("active " + (layer ? layer->GetName() : std::string("none")));
    }
    void OnLayerListChanged() override { events.push_back("list"); }
    std::vector<std::string> events;
};

TEST(CadLayerManager, NewManagerMakesLayer1OnDemand)
{
    kxCadLayerManager manager;
    RecordingLayerMonitor monitor;
    manager.AddMonitor(&monitor);
    // Peeking reports the current state without creating anything. If it made a layer, the event
    // list checked below would no longer show what GetActiveLayer does.
    EXPECT_EQ(manager.PeekActiveLayer(), nullptr);
    kxCadLayer* active = manager.GetActiveLayer();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->GetName(), "Layer 1");
    EXPECT_EQ(manager.GetLayerCount(), 1);
    EXPECT_EQ(manager.GetActiveLayer(), active);
    // The order matters to a monitor: the layer is announced first, then the list change, and it
    // becomes active last, when it is already known.
    EXPECT_EQ(monitor.events, (std::vector<std::string>{"added Layer 1", "list", "active Layer 1"}));
}

TEST(CadLayerManager, AllHiddenMakesTheFirstOrdinaryLayerVisible)
{
    kxCadLayerManager manager;
    // The bitmap layer is created first so that the head of the list is a special layer. This
    // separates "the first layer" from "the first ordinary layer" in the checks below.
    manager.GetBitmapLayer();
    auto* a = new kxCadLayer("A");
    auto* b = new kxCadLayer("B");
    a->SetVisible(false);
    b->SetVisible(false);
    manager.AddLayer(a, -1);
    manager.AddLayer(b, -1);
    RecordingLayerMonitor monitor;
    manager.AddMonitor(&monitor);
    // Both ordinary layers are hidden at this point, so there is no usable layer to choose, and
    // the special layer at the head remains as the peeked value until EnsureActiveLayer repairs
    // it.
    manager.SetActiveLayer(nullptr);
    EXPECT_EQ(manager.PeekActiveLayer(), manager.GetLayers().front()) << "the first layer stays chosen";
    manager.EnsureActiveLayer();
    EXPECT_EQ(manager.PeekActiveLayer(), a);
    EXPECT_TRUE(a->IsVisible());
    EXPECT_FALSE(b->IsVisible());
    // The repair reuses A instead of making a new "Layer 1", so the count stays at the bitmap
    // layer plus A and B.
    EXPECT_EQ(manager.GetLayerCount(), 3);
    EXPECT_EQ(monitor.events.back(), "active A");
    EXPECT_NE(std::find(monitor.events.begin(), monitor.events.end(), "changed A"), monitor.events.end());
}

TEST(CadLayerManager, SpecialLayersGoFirstAndAreNeverActive)
{
    kxCadLayerManager manager;
    // Asking for the active layer first creates the ordinary layer, so the later checks can tell
    // whether adding special layers moves the active choice.
    kxCadLayer* ordinary = manager.GetActiveLayer();
    kxCadLayer* bitmap = manager.GetBitmapLayer();
    EXPECT_EQ(manager.GetBitmapLayer(), bitmap);
    EXPECT_EQ(manager.GetLayers().front(), bitmap);
    EXPECT_EQ(bitmap->GetName(), "Bitmap Layer");
    EXPECT_EQ(manager.PeekActiveLayer(), ordinary);

    // With false the call is a pure lookup: it returns null and the count stays at two. Only the
    // call with true creates the layer.
    EXPECT_EQ(manager.GetToolpathPreviewLayer(false), nullptr);
    EXPECT_EQ(manager.GetLayerCount(), 2);
    kxCadLayer* previews = manager.GetToolpathPreviewLayer(true);
    EXPECT_EQ(previews->GetName(), "Toolpath Previews");
    // This id is fixed, unlike the ids of ordinary layers, so the same layer can be recognised by
    // id across documents.
    EXPECT_EQ(previews->GetId().toString(), "{85667243-1302-4A85-B3AC-C7BF39B332EC}");
    EXPECT_TRUE(previews->IsPreviewsLayer());
    EXPECT_EQ(manager.GetLayers().front(), previews);
    EXPECT_EQ(manager.PeekActiveLayer(), ordinary);
    // With the previews layer at the head, the bitmap layer is still found.
    EXPECT_EQ(manager.GetBitmapLayer(), bitmap);
    EXPECT_EQ(manager.GetLayerCount(), 3);
}

TEST(CadLayerManager, AddLayerIndices)
{
    struct Case {
        const char* name;
        int index;
        int expectedPosition;
    };
    // Each case starts from A, B, C at positions 0 to 2. Index 2 pushes C to position 3, while 9
    // and -1 lie outside the list and both append, giving position 3.
    const Case cases[] = {{"index 0 first", 0, 0}, {"index 2 third", 2, 2}, {"index 9 last", 9, 3},
                          {"negative last", -1, 3}};
    for (const Case& c : cases) {
        kxCadLayerManager manager;
        for (const char* name : {"A", "B", "C"}) {
            manager.AddLayer(new kxCadLayer(name), -1);
        }
        auto* layer = new kxCadLayer("New");
        ASSERT_TRUE(manager.AddLayer(layer, c.index)) << c.name;
        EXPECT_EQ(manager.IndexOfLayer(layer->GetId()), c.expectedPosition) << c.name;
        // Adding an ordinary visible layer makes it active, wherever it was inserted. Other tests
        // depend on this when they add a second layer.
        EXPECT_EQ(manager.PeekActiveLayer(), layer) << c.name;
        // Adding the same layer twice is refused and leaves it where it was. Index 0 is used so
        // that a wrongly accepted move would show in the position check for the cases that expect
        // 2 or 3.
        EXPECT_FALSE(manager.AddLayer(layer, 0)) << c.name;
        EXPECT_EQ(manager.GetLayerCount(), 4) << c.name;
        EXPECT_EQ(manager.IndexOfLayer(layer->GetId()), c.expectedPosition) << c.name;
    }
    kxCadLayerManager manager;
    EXPECT_FALSE(manager.AddLayer(nullptr, 0));
}

TEST(CadLayerManager, FindingAndTakingObjects)
{
    kxCadLayerManager manager;
    kxCadLayer* a = manager.GetActiveLayer();
    auto* b = new kxCadLayer("B");
    manager.AddLayer(b, -1);
    kxCadContour* first = makeRectangleObject(0, 0, 1, 1);
    kxCadContour* second = makeRectangleObject(2, 0, 1, 1);
    // Only the first object gets a legacy id. The second keeps the default -1, so the lookup of -1
    // below proves that the "no id" value does not match an object that has none.
    first->SetLegacyEntityId(12);
    a->AddObject(first);
    b->AddObject(second);
    EXPECT_EQ(second->GetLayerId(), b->GetId());
    EXPECT_EQ(manager.FindObject(second->GetId()), second);
    EXPECT_EQ(manager.FindObjectByLegacyId(12), first);
    EXPECT_EQ(manager.FindObjectByLegacyId(-1), nullptr);
    EXPECT_EQ(manager.CountObjects(), 2);
    EXPECT_EQ(manager.FindLayerByName("B"), b);
    // Layer names are compared with case, so "b" does not find "B", and an empty name finds
    // nothing.
    EXPECT_EQ(manager.FindLayerByName("b"), nullptr);
    EXPECT_EQ(manager.FindLayerByName(""), nullptr);

    // When no id matches, the result is a null pointer and not an empty list, so callers must test
    // it before use.
    EXPECT_EQ(manager.TakeObjectsById({GUID::create(), GUID::create()}), nullptr);
    EXPECT_EQ(manager.TakeObjectsById({}), nullptr);
    // The ids are given in the reverse of layer order. The head being the second object shows that
    // the result follows the request, not the layers.
    auto found = manager.FindObjectsById({second->GetId(), first->GetId()});
    ASSERT_NE(found, nullptr);
    EXPECT_FALSE(found->IsOwning());
    EXPECT_EQ(found->GetHead(), second);
    EXPECT_EQ(manager.CountObjects(), 2);
    // The unknown id in the middle is skipped without failing the call. Taking removes the objects
    // from their layers and the returned list owns them, whereas the list from FindObjectsById
    // borrows them.
    auto taken = manager.TakeObjectsById({second->GetId(), GUID::create(), first->GetId()});
    ASSERT_NE(taken, nullptr);
    EXPECT_TRUE(taken->IsOwning());
    EXPECT_EQ(taken->GetCount(), 2);
    EXPECT_EQ(taken->GetHead(), second);
    EXPECT_EQ(manager.CountObjects(), 0);
}

TEST(CadLayerManager, AddObjectsPutsObjectsBackOnTheirLayers)
{
    kxCadLayerManager manager;
    kxCadLayer* a = manager.GetActiveLayer();
    auto* b = new kxCadLayer("B");
    manager.AddLayer(b, -1);
    // Adding B made it active. A is chosen again so that an object falling back to the active
    // layer can be told apart from one that returns to B.
    manager.SetActiveLayer(a);
    auto* onB = makeRectangleObject(0, 0, 1, 1);
    onB->SetLayerId(b->GetId());
    auto* lost = makeRectangleObject(0, 0, 1, 1);
    // A fresh id matches no layer in the manager, so this object has nowhere to return to and must
    // take the fallback.
    lost->SetLayerId(GUID::create());
    auto* image = new FakeImage;
    image->SetLayerId(GUID::create());
    kxCadObjectList list(true);
    list.AddTail(onB);
    list.AddTail(lost);
    list.AddTail(image);
    ASSERT_TRUE(manager.AddObjects(&list, true));
    // The list was created as owning, so it has to give up its pointers once the layers hold the
    // objects. Otherwise both would delete them.
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(onB->GetLayerId(), b->GetId());
    EXPECT_EQ(lost->GetLayerId(), a->GetId());
    // The image also carried an unknown layer id, yet it goes to a bitmap layer, which the manager
    // creates here because none existed before.
    kxCadLayer* bitmap = manager.FindLayer(image->GetLayerId());
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(bitmap->IsBitmapLayer());
    EXPECT_FALSE(manager.AddObjects(&list, true)) << "an empty list";
    EXPECT_FALSE(manager.AddObjects(nullptr, true));
}

TEST(CadLayerManager, VectorsAreHitBeforeImages)
{
    kxCadLayerManager manager;
    kxCadLayer* layer = manager.GetActiveLayer();
    auto* image = new FakeImage;
    manager.GetBitmapLayer()->AddObject(image);
    kxCadContour* line = makeLineObject({0, 0}, {10, 0});
    layer->AddObject(line);
    // The point lies on the line and also on the image, which hits everywhere. The line is
    // returned although the bitmap layer stands ahead of its layer in the list.
    kxHitTestRequest onLine(nullptr, {5, 0}, 0.1, kxHitSpans);
    ASSERT_TRUE(manager.HitTest(onLine));
    EXPECT_EQ(onLine.m_result->m_object, line);
    // This point is 5 units above the line with a tolerance of 0.1, so the image is what remains.
    kxHitTestRequest elsewhere(nullptr, {5, 5}, 0.1, kxHitSpans);
    ASSERT_TRUE(manager.HitTest(elsewhere));
    EXPECT_EQ(elsewhere.m_result->m_object, image);

    // Locked and hidden layers and objects without the hit bit are passed over.
    line->SetFlag(kxFlagHitTestable, false);
    kxHitTestRequest unhittable(nullptr, {5, 0}, 0.1, kxHitSpans);
    ASSERT_TRUE(manager.HitTest(unhittable));
    EXPECT_EQ(unhittable.m_result->m_object, image);
    // The line is still not hittable, so locking the image's layer removes the last candidate and
    // the whole test returns false.
    manager.GetBitmapLayer()->SetLocked(true);
    kxHitTestRequest locked(nullptr, {5, 5}, 0.1, kxHitSpans);
    EXPECT_FALSE(manager.HitTest(locked));
}

TEST(CadLayerManager, DrawingPassesFollowSelection)
{
    kxCadLayerManager manager;
    kxCadLayer* layer = manager.GetActiveLayer();
    kxCadContour* plain = makeRectangleObject(0, 0, 1, 1);
    kxCadContour* selected = makeRectangleObject(2, 0, 1, 1);
    selected->SetFlag(kxFlagSelected, true);
    layer->AddObject(plain);
    layer->AddObject(selected);
    manager.GetBitmapLayer()->AddObject(new FakeImage);
    // The normal pass draws the image and the plain contour in layer order, so the image comes
    // first. The selected contour is left for the second pass.
    RecordingView normal;
    manager.DrawObjects(&normal, false);
    ASSERT_EQ(normal.polylines.size(), 2u) << "the image and the unselected contour";
    EXPECT_TRUE(normal.polylines[0].points.empty());
    EXPECT_FALSE(normal.polylines[1].dotted);
    RecordingView selectedPass;
    manager.DrawObjects(&selectedPass, true);
    ASSERT_EQ(selectedPass.polylines.size(), 1u);
    EXPECT_EQ(selectedPass.polylines[0].colour, 0xFF00FF);
    EXPECT_TRUE(selectedPass.polylines[0].dotted);
    layer->SetVisible(false);
    RecordingView hidden;
    manager.DrawObjects(&hidden, true);
    EXPECT_TRUE(hidden.polylines.empty());
}

TEST(CadLayerManager, RemovingTheActiveLayerChoosesAnother)
{
    kxCadLayerManager manager;
    kxCadLayer* a = manager.GetActiveLayer();
    auto* b = new kxCadLayer("B");
    manager.AddLayer(b, -1);
    // RemoveLayer returns the layer and gives up ownership, so the caller deletes it. A second
    // call no longer finds it and returns null.
    EXPECT_EQ(manager.RemoveLayer(b), b);
    EXPECT_EQ(manager.PeekActiveLayer(), a);
    EXPECT_EQ(manager.RemoveLayer(b), nullptr);
    delete b;
}

TEST(CadLayerManager, GoldenArchiveRoundTripSwapsTheSpecialLayers)
{
    kxCadLayerManager manager;
    kxCadLayer* ordinary = manager.GetActiveLayer();
    ordinary->SetColour(0x00FF00);
    // Locking this layer also affects the active layer after reading: a locked layer is passed
    // over as unusable, which leaves "Second".
    ordinary->SetLocked(true);
    ordinary->AddObject(makeRectangleObject(0, 0, 3, 3));
    auto* second = new kxCadLayer("Second");
    second->SetSnapEnabled(false);
    manager.AddLayer(second, -1);
    second->AddObject(makeLineObject({0, 0}, {5, 5}));
    manager.GetBitmapLayer();
    manager.GetToolpathPreviewLayer(true);
    // The previews layer was created after the bitmap layer and each goes to the head, so the
    // later one stands first.
    ASSERT_EQ(layerNames(manager),
              (std::vector<std::string>{"Toolpath Previews", "Bitmap Layer", "Layer 1", "Second"}));

    const std::vector<uint8_t> bytes = storeObject(&manager);
    auto read = loadObject<kxCadLayerManager>(bytes);
    ASSERT_NE(read, nullptr);
    // Special layers are added at the head as read, so their order swaps.
    EXPECT_EQ(layerNames(*read), (std::vector<std::string>{"Bitmap Layer", "Toolpath Previews", "Layer 1", "Second"}));
    EXPECT_EQ(read->PeekActiveLayer()->GetName(), "Second") << "the last usable layer read";
    kxCadLayer* readOrdinary = read->FindLayer(ordinary->GetId());
    ASSERT_NE(readOrdinary, nullptr);
    EXPECT_EQ(readOrdinary->GetColour(), 0x00FF00);
    EXPECT_TRUE(readOrdinary->IsLocked());
    EXPECT_FALSE(read->FindLayerByName("Second")->IsSnapEnabled());
    EXPECT_EQ(read->CountObjects(), 2);
    // Looking the object up by its old id and then checking its layer id shows that both survive
    // the archive.
    EXPECT_EQ(read->FindObject(ordinary->GetObjects().GetHead()->GetId())->GetLayerId(), ordinary->GetId());

    // Written again and read again, the order swaps back: a second round trip
    // gives the first bytes.
    auto again = loadObject<kxCadLayerManager>(storeObject(read.get()));
    // Each round trip swaps the two special layers once, so two trips restore the order and the
    // bytes can be compared whole.
    EXPECT_EQ(storeObject(again.get()), bytes);
}

TEST(CadLayer, Version1RecordReadsAsAVisibleOrdinaryLayer)
{
    const GUID id = GUID::create();
    ByteBuilder b;
    // The record is written field by field: version, 16 id bytes, a length-prefixed name, the
    // colour, one more integer, two flag bytes and an object count of zero. It holds no visibility
    // value.
    b.i32(1);
    for (uint8_t byte : id.toBytes()) {
        b.u8(byte);
    }
    b.u8(3).raw("Old").i32(0x0000FF).i32(0).u8(0).u8(1).i32(0);
    kxCadLayer layer;
    // Hidden is set beforehand so that the read has to turn visibility on. A fresh layer might
    // pass without the reader doing anything.
    layer.SetVisible(false);
    readRecord(layer, b.data);
    EXPECT_EQ(layer.GetId(), id);
    EXPECT_EQ(layer.GetName(), "Old");
    EXPECT_EQ(layer.GetColour(), 0x0000FF);
    EXPECT_TRUE(layer.IsVisible());
    EXPECT_FALSE(layer.IsSpecial());

    std::vector<uint8_t> later = recordBytes(layer);
    // The version is a little-endian integer at the start, so changing its first byte turns the
    // record into version 5, which the reader refuses.
    later[0] = 5;
    EXPECT_THROW(readRecord(layer, later), TextException);
}

TEST(CadLayer, TruncatedOrLyingRecordsAreReaderErrors)
{
    kxCadLayer layer("L");
    layer.AddObject(makeRectangleObject(0, 0, 1, 1));
    std::vector<uint8_t> bytes = recordBytes(layer);
    // The offset adds up to 32: version, id, the name "L" with its length byte, two integers and
    // two flag bytes. Setting byte 35, the high byte, turns the count 1 into 0x7F000001.
    const size_t countOffset = 4 + 16 + 2 + 4 + 4 + 2;
    std::vector<uint8_t> lying = bytes;
    lying[countOffset + 3] = 0x7F;  // a huge object count
    kxCadLayer victim;
    EXPECT_THROW(readRecord(victim, lying), ArchiveError);
    std::vector<uint8_t> truncated(bytes.begin(), bytes.end() - 5);
    kxCadLayer cut;
    // The cut can fall inside a nested object, so the exact exception type is left open, unlike
    // for the false count above.
    EXPECT_THROW(readRecord(cut, truncated), std::exception);
}

TEST(CadObjectIndex, FindsEveryObjectBySortedGuid)
{
    kxCadLayerManager manager;
    kxCadLayer* a = manager.GetActiveLayer();
    auto* b = new kxCadLayer("B");
    manager.AddLayer(b, -1);
    std::vector<kxCadObject*> objects;
    // Even numbers go to B and odd ones to A, 75 each, so the index must gather objects across
    // layers to reach 150.
    for (int i = 0; i < 150; ++i) {
        kxCadObject* object = makeRectangleObject(i, 0, 1, 1);
        (i % 2 ? a : b)->AddObject(object);
        objects.push_back(object);
    }
    kxCadObjectIndex index(manager);
    EXPECT_EQ(index.GetCount(), 150);
    for (kxCadObject* object : objects) {
        EXPECT_EQ(index.Find(object->GetId()), object);
    }
    EXPECT_EQ(index.Find(GUID::create()), nullptr);
    kxCadLayerManager empty;
    // An index over a manager without layers is valid and finds nothing.
    EXPECT_EQ(kxCadObjectIndex(empty).Find(GUID::create()), nullptr);
}

}  // namespace
