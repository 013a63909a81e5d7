#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/drawable.h"

namespace {

class RecordingOwner : public z3kDrawableOwner {
public:
    void ForgetDrawable(z3kDrawable* drawable) override { forgotten.push_back(drawable); }
    void InvalidateView() override { ++repaints; }
    std::vector<z3kDrawable*> forgotten;
    int repaints = 0;
};

class BoxDrawable : public z3kDrawable {
public:
    const RuntimeClass* GetRuntimeClass() const override { return ThisClass(); }
    bool Draw(z3kDrawSurface*) override { return true; }
    void ComputeBounds() override
    {
        ++computeCount;
        if (hasContent) {
            m_bounds = geBox3(gePoint3(0, 0, 0), gePoint3(1, 2, 3));
        }
    }
    bool hasContent = true;
    int computeCount = 0;
};

TEST(Drawable, VisibleOnlyWhileListed)
{
    RecordingOwner owner;
    BoxDrawable drawable;
    EXPECT_FALSE(drawable.IsVisible());
    drawable.SetOwner(&owner);
    EXPECT_TRUE(drawable.IsVisible());
    drawable.SetVisible(false, false);
    EXPECT_FALSE(drawable.IsVisible());
    // The second argument of SetVisible asks for a repaint: hiding with false leaves the count at
    // 0, showing with true makes it 1.
    EXPECT_EQ(owner.repaints, 0);
    drawable.SetVisible(true, true);
    EXPECT_TRUE(drawable.IsVisible());
    EXPECT_EQ(owner.repaints, 1);
    drawable.SetOwner(nullptr);
}

TEST(Drawable, DestructorLeavesItsList)
{
    RecordingOwner owner;
    auto* drawable = new BoxDrawable;
    drawable->SetOwner(&owner);
    // The address as a number: the pointer is not to be used once deleted.
    const auto address = reinterpret_cast<std::uintptr_t>(static_cast<z3kDrawable*>(drawable));
    delete drawable;
    ASSERT_EQ(owner.forgotten.size(), 1u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(owner.forgotten[0]), address);
}

TEST(Drawable, BoundsComputedWhileEmpty)
{
    BoxDrawable drawable;
    EXPECT_EQ(drawable.GetBounds().maxZ, 3.0);
    drawable.GetBounds();
    // The first GetBounds fills the box and later ones reuse it until InvalidateBounds, hence 1
    // and then 2.
    EXPECT_EQ(drawable.computeCount, 1);
    drawable.InvalidateBounds();
    drawable.GetBounds();
    EXPECT_EQ(drawable.computeCount, 2);

    BoxDrawable nothing;
    nothing.hasContent = false;
    EXPECT_TRUE(nothing.GetBounds().IsEmpty());
    nothing.GetBounds();
    // An empty box counts as not yet computed, so a drawable without content computes again on
    // both calls.
    EXPECT_EQ(nothing.computeCount, 2);
}

}  // namespace
