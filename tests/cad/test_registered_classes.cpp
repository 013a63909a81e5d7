/*
 * Looks up each drawing class name in the runtime class registry, then checks the name and schema
 * of the entry found and that an object made by its factory reports that same entry.
 */
#include <gtest/gtest.h>

#include "platform/persistent.h"

namespace {

// The class names the drawing model's records write.
const char* const kCadClassNames[] = {
    "kxCadObject", "kxCadObjectList", "kxCadObjectGroup", "kxCadLayer",
    "kxCadLayerManager", "kxCadContour", "kxCadPolyline", "kxToolpathTab", "kxCadBitmap",
};

TEST(RegisteredClasses, CadNamesAreFoundAndCreatable)
{
    for (const char* name : kCadClassNames) {
        const RuntimeClass* runtimeClass = ClassRegistry::find(name);
        // Stops the test here, because the lines below read through this pointer.
        ASSERT_NE(runtimeClass, nullptr) << name;
        EXPECT_STREQ(runtimeClass->name, name);
        EXPECT_EQ(runtimeClass->schema, 1) << name;
        ASSERT_NE(runtimeClass->create, nullptr) << name;
        std::unique_ptr<PersistentObject> object(runtimeClass->create());
        EXPECT_EQ(object->GetRuntimeClass(), runtimeClass) << name;
    }
}

}  // namespace
