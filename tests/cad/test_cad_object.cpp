/*
 * Checks the base object's defaults, its binary record, attributes, copying, bounds, pen choice
 * and contour export. The helpers lay out a record byte by byte, so reading is tested against the
 * format itself and not merely against the writer. Other tests write an object and read it back,
 * or inspect single fields at computed offsets. Base objects have no geometry, so contours are
 * used where shapes are needed.
 */
#include <gtest/gtest.h>

#include "cad/cad_layer.h"
#include "cad/cad_object.h"
#include "cad_test_support.h"
#include "core/contour_group.h"
#include "platform/byte_builder.h"

namespace {

// Fills the id with consecutive bytes from the seed, so guidOf(1) holds 1 to 16 and guidOf(100)
// holds 100 to 115. The ids are repeatable and differ in each byte, which exposes swapped or
// misplaced fields.
GUID guidOf(uint8_t seed)
{
    std::array<uint8_t, 16> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i);
    }
    return GUID::fromBytes(bytes.data());
}

ByteBuilder& appendGuid(ByteBuilder& builder, const GUID& guid)
{
    for (uint8_t byte : guid.toBytes()) {
        builder.u8(byte);
    }
    return builder;
}

// The record as the format lays it out, for a given version.
std::vector<uint8_t> objectRecord(int32_t version, const GUID& id, const GUID& layer, int32_t flags,
                                  int32_t legacyId)
{
    ByteBuilder b;
    b.i32(version);
    appendGuid(b, id);
    appendGuid(b, layer);
    // The order is colour, two spare values, flags and change count. The distinct values, one of
    // them negative, let the golden test notice fields read in the wrong order or without their
    // sign.
    b.i32(0x123456).i32(7).i32(-8).i32(flags).i32(3);
    // Later format versions append to the end: version 1 stops after the change count and ignores
    // legacyId, version 2 adds it, and version 3 adds the attribute list reference.
    if (version >= 2) {
        b.i32(legacyId);
    }
    if (version >= 3) {
        b.u16(0);  // no attribute list
    }
    return b.data;
}

TEST(CadObject, NewObjectDefaults)
{
    kxCadObject a;
    kxCadObject b;
    // 0x2A has three bits set, 0x02, 0x08 and 0x20. The same literal serves as the expected stored
    // flags in the record tests.
    EXPECT_EQ(a.GetFlags(), 0x2A);
    EXPECT_TRUE(a.TestFlag(kxFlagHitTestable) && a.TestFlag(kxFlagSnapTarget) && a.GetFlag32());
    EXPECT_FALSE(a.IsSelected());
    EXPECT_EQ(a.GetLegacyEntityId(), -1);
    EXPECT_FALSE(a.GetId().isNil());
    EXPECT_NE(a.GetId(), b.GetId());
    EXPECT_TRUE(a.GetLayerId().isNil());
    EXPECT_EQ(a.GetAttributes(), nullptr);
}

TEST(CadObject, GoldenRecordReadsAndWritesIdentically)
{
    const GUID id = guidOf(1);
    const GUID layer = guidOf(100);
    // kxFlag64 is added to the default flags so that a reader that kept the defaults would fail.
    const std::vector<uint8_t> golden = objectRecord(3, id, layer, 0x2A | kxFlag64, 42);
    kxCadObject object;
    readRecord(object, golden);
    EXPECT_EQ(object.GetId(), id);
    EXPECT_EQ(object.GetLayerId(), layer);
    EXPECT_EQ(object.GetColour(), 0x123456);
    EXPECT_EQ(object.GetSpare1(), 7);
    EXPECT_EQ(object.GetSpare2(), -8);
    EXPECT_EQ(object.GetChangeCount(), 3);
    EXPECT_EQ(object.GetLegacyEntityId(), 42);
    EXPECT_TRUE(object.GetFlag64());
    EXPECT_EQ(recordBytes(object), golden);
}

TEST(CadObject, SelectedBitIsNeverStored)
{
    kxCadObject object;
    object.SetFlag(kxFlagSelected, true);
    const std::vector<uint8_t> bytes = recordBytes(object);
    EXPECT_TRUE(object.IsSelected()) << "writing leaves the object selected";
    int32_t storedFlags = 0;
    // The flags start at byte 48: 4 for the version, 32 for two ids and 12 for the colour and two
    // spare values.
    std::memcpy(&storedFlags, bytes.data() + 4 + 32 + 12, 4);
    EXPECT_EQ(storedFlags, 0x2A);
    kxCadObject read;
    readRecord(read, bytes);
    EXPECT_FALSE(read.IsSelected());
    EXPECT_EQ(read.GetId(), object.GetId());
}

TEST(CadObject, OlderVersionsReadWithDefaultsAndLaterOnesThrow)
{
    const GUID id = guidOf(9);
    kxCadObject v1;
    // The attribute is set before reading to show that a record without a list clears what the
    // object held, so nothing leaks from its earlier state.
    v1.SetIntAttribute("kept", 1);
    readRecord(v1, objectRecord(1, id, GUID{}, 0x2A, 0));
    EXPECT_EQ(v1.GetLegacyEntityId(), -1);
    EXPECT_EQ(v1.GetAttributes(), nullptr);
    EXPECT_EQ(v1.GetId(), id);

    kxCadObject v2;
    readRecord(v2, objectRecord(2, id, GUID{}, 0x2A, 5));
    EXPECT_EQ(v2.GetLegacyEntityId(), 5);
    EXPECT_EQ(v2.GetAttributes(), nullptr);

    std::vector<uint8_t> v4 = objectRecord(3, id, GUID{}, 0x2A, 5);
    // Only the low byte of the little-endian version changes, so the rest is a valid version 3
    // record and the refusal comes from the number alone.
    v4[0] = 4;
    kxCadObject later;
    // The exception is caught by hand because its message is checked as well as its type.
    try {
        readRecord(later, v4);
        FAIL() << "a version 4 record must be refused";
    } catch (const TextException& error) {
        EXPECT_STREQ(error.what(), "kxCadObject::Serialize - wrong version");
    }
}

TEST(CadObject, AttributesRoundTripAsAnObjectReference)
{
    kxCadObject object;
    object.SetDoubleAttribute("Depth", 2.5);
    object.SetStringAttribute("Name", "Bracket");
    const auto read = loadObject<kxCadObject>(storeObject(&object));
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->GetAttributes(), nullptr);
    EXPECT_DOUBLE_EQ(read->GetDoubleAttribute("Depth", 0.0), 2.5);
    EXPECT_EQ(read->GetStringAttribute("Name", ""), "Bracket");
    // The attribute was stored as "Depth", so attribute lookup ignores case, unlike the layer name
    // lookup.
    EXPECT_TRUE(read->HasAttribute("depth", utp_Double));
}

TEST(CadObject, AttributeGettersNeverCreateAList)
{
    kxCadObject object;
    // The last argument asks for the default to be added when missing. Without a list it is
    // ignored, so reading an attribute does not make an object carry a list.
    EXPECT_DOUBLE_EQ(object.GetDoubleAttribute("x", 1.5, true), 1.5);
    EXPECT_EQ(object.GetIntAttribute("x", 4, true), 4);
    EXPECT_TRUE(object.GetBoolAttribute("x", true, true));
    EXPECT_EQ(object.GetStringAttribute("x", "d", true), "d");
    EXPECT_FALSE(object.HasAttribute("x", utp_Double));
    EXPECT_EQ(object.GetAttributes(), nullptr);

    // A setter creates the list on first use, which changes what the add-when-missing argument
    // does from here on.
    EXPECT_TRUE(object.SetIntAttribute("Count", 3));
    ASSERT_NE(object.GetAttributes(), nullptr);
    EXPECT_EQ(object.GetIntAttribute("Count", 0), 3);
    // With a list, add-when-missing does add.
    EXPECT_DOUBLE_EQ(object.GetDoubleAttribute("Added", 7.0, true), 7.0);
    EXPECT_TRUE(object.HasAttribute("Added", utp_Double));
}

TEST(CadObject, CopyAttributesLeavesIdentityBehind)
{
    kxCadObject source;
    source.SetColour(0x00FF00);
    source.SetSpare1(1);
    source.SetSpare2(2);
    // Two flags are set in one call so the checks can tell them apart: the selection must be
    // dropped while the other flag is copied.
    source.SetFlag(kxFlagSelected | kxFlagNoNodeEdit, true);
    source.SetLegacyEntityId(77);
    source.SetIntAttribute("a", 1);
    source.IncrementChangeCount();
    source.SetLayerId(guidOf(3));
    kxCadObject copy;
    const GUID copyId = copy.GetId();
    copy.CopyAttributes(&source);
    EXPECT_EQ(copy.GetId(), copyId);
    EXPECT_EQ(copy.GetLayerId(), source.GetLayerId());
    EXPECT_EQ(copy.GetColour(), 0x00FF00);
    EXPECT_EQ(copy.GetSpare1(), 1);
    EXPECT_EQ(copy.GetSpare2(), 2);
    EXPECT_EQ(copy.GetChangeCount(), 1);
    EXPECT_FALSE(copy.IsSelected());
    EXPECT_TRUE(copy.TestFlag(kxFlagNoNodeEdit));
    // The legacy id 77 and the attribute "a" stay with the source. Despite its name,
    // CopyAttributes does not copy the attribute list.
    EXPECT_EQ(copy.GetLegacyEntityId(), -1);
    EXPECT_EQ(copy.GetAttributes(), nullptr);
    // A null source changes nothing, as the kept colour shows.
    copy.CopyAttributes(nullptr);
    EXPECT_EQ(copy.GetColour(), 0x00FF00);
}

// Counts how often the cache is filled.
class CountingObject : public kxCadObject {
public:
    // The override counts but leaves the cached box empty. Because an empty box also means "not
    // computed yet", each GetBounds call asks again, giving 2 after two calls.
    void ComputeBounds() override { ++computeCount; }
    int computeCount = 0;
};

TEST(CadObject, BoundsWithoutGeometryStayEmptyAndAreAskedEachTime)
{
    CountingObject object;
    EXPECT_TRUE(object.GetBounds().IsEmpty());
    EXPECT_TRUE(object.GetBounds().IsEmpty());
    EXPECT_EQ(object.computeCount, 2);
    // Empty bounds lie in no box, however large, so an object without geometry is not picked up
    // here.
    EXPECT_FALSE(object.InBox(geBox2({-1e9, -1e9}, {1e9, 1e9}), false, nullptr));
}

TEST(CadObject, PenFollowsSelectionAndLayer)
{
    kxCadLayer layer("L");
    layer.SetColour(0x0000FF);
    kxCadObject object;
    RecordingView view;
    object.SelectDrawPen(&view, &layer);
    EXPECT_EQ(view.pens.back(), std::make_pair(int32_t(0x0000FF), false));
    object.SetFlag(kxFlagSelected, true);
    object.SelectDrawPen(&view, &layer);
    EXPECT_EQ(view.pens.back(), std::make_pair(int32_t(0xFF00FF), true));
    // This special value keeps the layer's own colour for selected objects. The second member of
    // the pair still turns true, so selection remains visible.
    view.selectionColour = kxCadView::kLayerColourSelection;
    object.SelectDrawPen(&view, &layer);
    EXPECT_EQ(view.pens.back(), std::make_pair(int32_t(0x0000FF), true));
}

TEST(CadObject, AppendContoursTagsCopiesAndReportsFlag32)
{
    kxCadContour carrying(makeRectangle(0, 0, 1, 1));
    kxCadContour lacking(makeRectangle(2, 0, 1, 1));
    lacking.SetFlag32(false);
    kxCadObject empty;
    vdContourGroup group(true);
    // The caller must start this at true, because AppendContours only clears it. One variable can
    // then collect the answer over many calls.
    bool all = true;
    EXPECT_TRUE(carrying.AppendContours(group, 0.01, &all));
    EXPECT_TRUE(all);
    EXPECT_TRUE(lacking.AppendContours(group, 0.01, &all));
    EXPECT_FALSE(all);
    EXPECT_TRUE(carrying.AppendContours(group, 0.01, &all));
    EXPECT_FALSE(all) << "never set back to true";
    // An object without a contour returns false and appends nothing, so the count below is three
    // and not four.
    EXPECT_FALSE(empty.AppendContours(group, 0.01, &all));
    ASSERT_EQ(group.GetCount(), 3);
    // The appended copy carries the id of the object it came from, so later results can be traced
    // back to that object.
    EXPECT_EQ(group.GetFirstContour()->GetGuid(), carrying.GetId());
    EXPECT_NE(group.GetFirstContour(), carrying.GetContour()) << "a copy is appended";
}

}  // namespace
