#include <gtest/gtest.h>

#include <memory>

#include "platform/archive.h"
#include "platform/persistent.h"

namespace {

// The class names that the core library's records write. Add a line when a
// persistent class joins core.
const char* const kCoreClassNames[] = {
    "utParameter",
    "utParameterList",
    "utCurveInterpolator",
    "utClassData",
    "vdContour",
    "vdContourGroup",
    "vdDrawableContourGroup",
    "vdContourCarriage",
    "veEntityGroup",
    "utRandomValue",
};

TEST(RegisteredClasses, CoreNamesAreFound)
{
    for (const char* name : kCoreClassNames) {
        const RuntimeClass* runtimeClass = ClassRegistry::find(name);
        ASSERT_NE(runtimeClass, nullptr) << name;
        EXPECT_STREQ(runtimeClass->name, name);
        EXPECT_NE(runtimeClass->create, nullptr) << name;
    }
}

// Every registered creatable class is found by its name, makes an object of
// itself, and that object's tag reads back as the same class.
TEST(RegisteredClasses, EveryRegisteredClassRoundTripsItsTag)
{
    for (const RuntimeClass* runtimeClass : ClassRegistry::all()) {
        EXPECT_EQ(ClassRegistry::find(runtimeClass->name), runtimeClass) << runtimeClass->name;
        if (runtimeClass->create == nullptr) {
            continue;
        }
        std::unique_ptr<PersistentObject> object(runtimeClass->create());
        ASSERT_TRUE(object) << runtimeClass->name;
        EXPECT_EQ(object->GetRuntimeClass(), runtimeClass) << runtimeClass->name;
        std::vector<uint8_t> bytes;
        {
            MemoryStream stream;
            Archive store(stream, Archive::Mode::Store);
            store.WriteObject(object.get());
            bytes = stream.takeBytes();
        }
        ASSERT_GE(bytes.size(), 6u);
        EXPECT_EQ(bytes[0], 0xFF);
        EXPECT_EQ(bytes[1], 0xFF);
        MemoryStream in(bytes);
        Archive load(in, Archive::Mode::Load);
        std::unique_ptr<PersistentObject> back(load.ReadObject(runtimeClass));
        ASSERT_TRUE(back) << runtimeClass->name;
        EXPECT_EQ(back->GetRuntimeClass(), runtimeClass) << runtimeClass->name;
    }
}

}  // namespace
