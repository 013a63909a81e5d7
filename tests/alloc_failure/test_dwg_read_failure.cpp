#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <string>

#include "failing_new.h"
#include "platform/dwg_drawing.h"
#include "support/bounded_child.h"

namespace {

std::filesystem::path drawingFile(const std::string& name)
{
    return std::filesystem::path(BRANTOL_SHARED_DATA) / "dwg-r2000" / name;
}

}  // namespace

// Allocations of reading a real drawing fail in turn, from the records
// through the blocks' placement: a reading that fails says so and leaves
// the drawing empty, and none lets the failure out to end the program.
TEST(DwgReadFailure, DISABLED_AllocationsFailingInTurn)
{
    const std::filesystem::path file = drawingFile("entities-3d.dwg");
    DxfDrawing whole;
    std::string error;
    ASSERT_TRUE(ReadDwgFile(file, whole, &error)) << error;
    long attempts = 0;
    // Every allocation early on, then ever wider steps through the rest.
    for (long failing = 1;; failing += 1 + failing / 8) {
        DxfDrawing drawing;
        error.clear();
        failingNew::FailAfter(failing);
        bool read = false;
        EXPECT_NO_THROW(read = ReadDwgFile(file, drawing, &error));
        const bool failed = failingNew::HasFailed();
        failingNew::FailAfter(0);
        ++attempts;
        if (!failed) {
            EXPECT_TRUE(read) << error;
            break;
        }
        if (read) {
            // dxflib reads its numbers through streams, which take a failed
            // allocation for a number they cannot read.
            continue;
        }
        EXPECT_EQ(error, "There is not enough memory to read the drawing.") << failing;
        EXPECT_TRUE(drawing.layers.empty()) << failing;
        EXPECT_TRUE(drawing.skipped.isEmpty()) << failing;
    }
    EXPECT_GT(attempts, 10);
}

TEST(DwgReadFailure, AnAllocationFailureEndsTheReadingWithItsReason)
{
    if (!std::filesystem::exists(drawingFile("entities-3d.dwg"))) {
        GTEST_SKIP() << "no real R2000 drawings at " << drawingFile("");
    }
    const BoundedChildRun run =
        runBoundedChild("DwgReadFailure.DISABLED_AllocationsFailingInTurn", {}, 300, 1500, "dwg_read_failure.log");
    EXPECT_TRUE(run.exited) << run.describe();
    EXPECT_EQ(run.exitCode, 0) << run.describe();
}
