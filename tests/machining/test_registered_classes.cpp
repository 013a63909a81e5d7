/*
 * Looks up machining classes by name in ClassRegistry and checks their schema, create function
 * and, for some tools, their base classes.
 */
#include <gtest/gtest.h>

#include "platform/persistent.h"

TEST(MachiningClasses, EveryArchivedClassIsRegistered)
{
    const char* names[] = {"mcToolData",     "mcTool",          "mcBallNoseTool",          "mcEndMillTool",
                           "mcRadiusedEndMillTool", "mcVBitTool", "mcEngravingTool", "mcRadiusedEngravingTool",
                           "mcDrillTool",    "mcFormTool",      "mcDiamondDragTool",       "mcMaterialBlock",
                           "mcToolpathPosData", "mcMachineProperties", "mcToolpath", "mcCompositeToolpath",
                           "mcDroviaToolpath"};
    for (const char* name : names) {
        const RuntimeClass* runtimeClass = ClassRegistry::find(name);
        // A missing class ends the test here, because the checks below dereference the pointer.
        ASSERT_NE(runtimeClass, nullptr) << name;
        EXPECT_EQ(runtimeClass->schema, 1) << name;
        EXPECT_NE(runtimeClass->create, nullptr) << name;
    }
    const RuntimeClass* tool = ClassRegistry::find("mcTool");
    // Each shape must also be in names: the loop above has already proved these lookups non-null.
    for (const char* shape : {"mcBallNoseTool", "mcDiamondDragTool", "mcFormTool"})
        EXPECT_TRUE(ClassRegistry::find(shape)->isDerivedFrom(tool)) << shape;
    // Deriving straight from mcTool would pass the loop above, so this pins the closer base.
    EXPECT_TRUE(ClassRegistry::find("mcDiamondDragTool")->isDerivedFrom(ClassRegistry::find("mcVBitTool")));
}
