#include <gtest/gtest.h>

#include "cad/cad_layer.h"
#include "cad/cad_layer_manager.h"
#include "cad/cad_object_list.h"
#include "cad_test_support.h"
#include "platform/byte_builder.h"

namespace {

ByteBuilder& guidBytes(ByteBuilder& b, const GUID& guid)
{
    for (uint8_t byte : guid.toBytes()) {
        b.u8(byte);
    }
    return b;
}

GUID fixedGuid(uint8_t seed)
{
    std::array<uint8_t, 16> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(seed * 16 + i);
    }
    return GUID::fromBytes(bytes.data());
}

// A plain kxCadObject record (version 3, no attributes).
ByteBuilder& objectRecord(ByteBuilder& b, const GUID& id, const GUID& layer)
{
    b.i32(3);
    guidBytes(b, id);
    guidBytes(b, layer);
    return b.i32(0).i32(0).i32(0).i32(0x2A).i32(0).i32(-1).u16(0);
}

TEST(GoldenRecords, ObjectListWithTwoObjects)
{
    const GUID first = fixedGuid(1);
    const GUID second = fixedGuid(2);
    ByteBuilder b;
    b.newClass("kxCadObjectList").i32(1).u8(1).i32(2);
    b.newClass("kxCadObject");
    objectRecord(b, first, GUID{});
    b.u16(0x8003);  // the class again: indices run list class 1, list 2, object class 3, object 4
    objectRecord(b, second, GUID{});
    auto list = loadObject<kxCadObjectList>(b.data);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->GetHead()->GetId(), first);
    EXPECT_EQ(list->GetTail()->GetId(), second);
    EXPECT_EQ(storeObject(list.get()), b.data);
}

TEST(GoldenRecords, LayerVersion4AndManager)
{
    const GUID layerId = fixedGuid(3);
    ByteBuilder layer;
    layer.i32(4);
    guidBytes(layer, layerId);
    layer.u8(6).raw("Cut in").i32(0x0000FF).i32(9).u8(1).u8(0).i32(0).u8(0).u8(0).u8(0);
    ByteBuilder manager;
    manager.newClass("kxCadLayerManager").i32(1).i32(1).newClass("kxCadLayer").raw(
        std::string_view(reinterpret_cast<const char*>(layer.data.data()), layer.data.size()));
    auto read = loadObject<kxCadLayerManager>(manager.data);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetLayerCount(), 1);
    const kxCadLayer* only = read->GetLayers().front();
    EXPECT_EQ(only->GetId(), layerId);
    EXPECT_EQ(only->GetName(), "Cut in");
    EXPECT_EQ(only->GetColour(), 0x0000FF);
    EXPECT_EQ(only->GetSpare(), 9);
    EXPECT_TRUE(only->IsLocked());
    EXPECT_FALSE(only->IsSnapEnabled());
    EXPECT_FALSE(only->IsVisible());
    EXPECT_EQ(read->PeekActiveLayer(), nullptr) << "a hidden layer is not made active";
    EXPECT_EQ(storeObject(read.get()), manager.data);

    std::vector<uint8_t> later = manager.data;
    const size_t versionOffset = 2 + 2 + 2 + std::string("kxCadLayerManager").size();
    later[versionOffset] = 2;
    try {
        loadObject<kxCadLayerManager>(later);
        FAIL();
    } catch (const TextException& error) {
        EXPECT_STREQ(error.what(), "kxCadLayerManager::Serialize - wrong version");
    }
}

TEST(GoldenRecords, ObjectsInALayerAreStampedWithItsGuid)
{
    const GUID layerId = fixedGuid(4);
    const GUID objectId = fixedGuid(5);
    ByteBuilder b;
    b.i32(4);
    guidBytes(b, layerId);
    b.u8(1).raw("L").i32(0).i32(0).u8(0).u8(1).i32(2);
    b.newClass("kxCadObject");
    objectRecord(b, objectId, fixedGuid(6));  // stored with another layer's GUID
    b.u16(0);                                 // a null reference is skipped
    b.u8(1).u8(0).u8(0);
    kxCadLayer layer;
    readRecord(layer, b.data);
    ASSERT_EQ(layer.GetObjects().GetCount(), 1);
    EXPECT_EQ(layer.GetObjects().GetHead()->GetLayerId(), layerId);
}

}  // namespace
