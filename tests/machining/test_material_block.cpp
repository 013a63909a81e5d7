/*
 * Checks how mcMaterialBlock derives its box from a size, a datum and two origin modes, and how it
 * gives the datum and surface height back. Further tests change thickness, Z mode or units on an
 * existing box, then take the block through the profile and through records of versions 1 to 5.
 * The profile test works inside a ScopedConfigHome. The last test installs a job, whose block then
 * carries the metric flag for the whole application until the job goes out of scope.
 */
#include "machining/material_block.h"

#include <cfloat>

#include <gtest/gtest.h>

#include "core/app_profile.h"
#include "machining/job_material.h"
#include "record_bytes.h"
#include "support/temp_dir.h"

namespace {

// The three minima come before the three maxima, the order in which the braces in the tables below
// must be filled.
struct BoxValues {
    double minX, minY, minZ, maxX, maxY, maxZ;
};

// The default tolerance of 0 demands exact equality; a unit conversion needs a small one because
// of rounding.
void expectBox(const mcMaterialBlock& block, const BoxValues& b, double tolerance = 0.0)
{
    const geBox3& box = block.GetBox();
    EXPECT_NEAR(box.minX, b.minX, tolerance);
    EXPECT_NEAR(box.minY, b.minY, tolerance);
    EXPECT_NEAR(box.minZ, b.minZ, tolerance);
    EXPECT_NEAR(box.maxX, b.maxX, tolerance);
    EXPECT_NEAR(box.maxY, b.maxY, tolerance);
    EXPECT_NEAR(box.maxZ, b.maxZ, tolerance);
}

}  // namespace

TEST(MaterialBlock, NewBlockHasNoMaterial)
{
    const mcMaterialBlock block;
    EXPECT_TRUE(block.IsEmpty());
    // Millimetres, as the application starts.
    EXPECT_TRUE(block.InMM());
    EXPECT_EQ(block.GetWidth(), 0.0);
    EXPECT_EQ(block.GetHeight(), 0.0);
    EXPECT_EQ(block.GetThickness(), 0.0);
    // DBL_MAX marks the missing datum, so test IsEmpty before calculating with the origin.
    EXPECT_EQ(block.GetXYOrigin().x, DBL_MAX);
    EXPECT_EQ(block.GetXYOrigin().y, DBL_MAX);
    EXPECT_EQ(block.GetSurfaceZ(), 0.0);
}

TEST(MaterialBlock, SetPlacesTheDatumForEveryMode)
{
    struct Case {
        // Says where the datum sits on the box: 0 is minimum X and Y, 1 maximum X and minimum Y, 2
        // maximum X and Y, 3 minimum X and maximum Y, 4 the centre.
        int32_t xyMode;
        // Says where Z zero lies: 0 on the top surface, 1 at half the thickness, 2 on the
        // underside.
        int32_t zMode;
        BoxValues box;
        double surfaceZ;
    };
    // 600 x 400 x 18 with the datum at (10, 20).
    const Case cases[] = {
        {0, 0, {10, 20, -18, 610, 420, 0}, 0},   {1, 0, {-590, 20, -18, 10, 420, 0}, 0},
        {2, 0, {-590, -380, -18, 10, 20, 0}, 0}, {3, 0, {10, -380, -18, 610, 20, 0}, 0},
        {4, 0, {-290, -180, -18, 310, 220, 0}, 0}, {0, 1, {10, 20, -9, 610, 420, 9}, 9},
        {0, 2, {10, 20, 0, 610, 420, 18}, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "xy " << c.xyMode << " z " << c.zMode);
        mcMaterialBlock block;
        ASSERT_TRUE(block.Set(true, 600, 400, 18, c.xyMode, {10, 20}, c.zMode));
        // For mode 4 the box starts at 10 - 300 = -290 and 20 - 200 = -180, half the size before
        // the datum.
        expectBox(block, c.box);
        EXPECT_EQ(block.GetSurfaceZ(), c.surfaceZ);
        // The datum read back is the one given, whatever the mode.
        EXPECT_DOUBLE_EQ(block.GetXYOrigin().x, 10);
        EXPECT_DOUBLE_EQ(block.GetXYOrigin().y, 20);
        // Height counts up from the surface and depth down from it: with Z mode 1 the surface is
        // at 9, so 5 gives 14 and 4.
        EXPECT_DOUBLE_EQ(block.HeightToZ(5), c.surfaceZ + 5);
        EXPECT_DOUBLE_EQ(block.DepthToZ(5), c.surfaceZ - 5);
    }
    mcMaterialBlock centred;
    centred.Set(true, 600, 400, 18, 4, {0, 0}, 0);
    expectBox(centred, {-300, -200, -18, 300, 200, 0});
}

TEST(MaterialBlock, SetRefusesFlatSizes)
{
    mcMaterialBlock block;
    block.Set(true, 100, 100, 10, 0, {0, 0}, 0);
    const mcMaterialBlock before = block;
    struct Size {
        double width, height, thickness;
    };
    for (const Size& size : {Size{0, 100, 10}, Size{100, 0, 10}, Size{100, 100, 0}, Size{-5, 100, 10}}) {
        // Units, modes and datum all differ from the stored ones, so the comparison shows that a
        // refused Set changes nothing, not just the size.
        EXPECT_FALSE(block.Set(false, size.width, size.height, size.thickness, 2, {5, 5}, 2));
        EXPECT_EQ(block, before);
    }
}

TEST(MaterialBlock, ThicknessAndZOrigin)
{
    mcMaterialBlock block;
    EXPECT_FALSE(block.SetThickness(5)) << "no box";
    block.Set(true, 600, 400, 18, 0, {0, 0}, 0);
    EXPECT_FALSE(block.SetThickness(0));
    // Changing the Z mode shifts the box along Z and leaves its thickness and XY alone: 18 thick
    // becomes -9 to 9.
    block.SetZOrigin(1);
    expectBox(block, {0, 0, -9, 600, 400, 9});
    block.SetZOrigin(2);
    expectBox(block, {0, 0, 0, 600, 400, 18});
    // The side at Z zero stays put. In mode 2 that is the underside, so the top comes down from 18
    // to 12.
    ASSERT_TRUE(block.SetThickness(12));
    expectBox(block, {0, 0, 0, 600, 400, 12});
}

TEST(MaterialBlock, SetUnitsConvertsOrRelabels)
{
    mcMaterialBlock block;
    block.Set(true, 600, 400, 18, 0, {0, 0}, 0);
    mcMaterialBlock relabelled = block;
    // The second argument asks for conversion; without it only the label changes and 600 stays
    // 600.
    relabelled.SetUnits(false, false);
    EXPECT_FALSE(relabelled.InMM());
    EXPECT_EQ(relabelled.GetWidth(), 600);

    block.SetUnits(false, true);
    EXPECT_FALSE(block.InMM());
    EXPECT_NEAR(block.GetWidth(), 23.622, 0.0005);
    EXPECT_NEAR(block.GetHeight(), 15.748, 0.0005);
    EXPECT_NEAR(block.GetThickness(), 0.7087, 0.00005);
    EXPECT_EQ(block.GetXYOrigin().x, 0.0);
    EXPECT_EQ(block.GetZOriginMode(), 0);

    // A centred block keeps its centre on the datum; the modes stay.
    mcMaterialBlock centred;
    centred.Set(false, 10, 20, 1, 4, {1, 2}, 1);
    centred.SetUnits(true, true);
    EXPECT_NEAR(centred.GetXYOrigin().x, 25.4, 1e-9);
    EXPECT_NEAR(centred.GetXYOrigin().y, 50.8, 1e-9);
    // The 10 x 20 x 1 inch block becomes 254 x 508 x 25.4, so the box reaches 127, 254 and 12.7 to
    // either side of the datum.
    expectBox(centred, {25.4 - 127, 50.8 - 254, -12.7, 25.4 + 127, 50.8 + 254, 12.7}, 1e-9);
    EXPECT_EQ(centred.GetXYOriginMode(), 4);

    mcMaterialBlock empty;
    empty.SetUnits(true, true);
    EXPECT_TRUE(empty.InMM());
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(MaterialBlock, ProfileDefaults)
{
    ScopedConfigHome home;
    for (bool inMM : {true, false}) {
        mcMaterialBlock block;
        block.SetUnits(inMM, false);
        block.SetZOrigin(2);
        // With no stored entries the block keeps its units and Z mode, and the units pick the
        // default size: 250 x 250 x 10 or 10 x 10 x 0.5.
        block.LoadDefaults("Empty");
        EXPECT_EQ(block.InMM(), inMM);
        EXPECT_EQ(block.GetZOriginMode(), 2);
        EXPECT_EQ(block.GetXYOriginMode(), 0);
        if (inMM)
            expectBox(block, {0, 0, 0, 250, 250, 10});
        else
            expectBox(block, {0, 0, 0, 10, 10, 0.5});
    }

    mcMaterialBlock empty;
    empty.SaveDefaults("NothingWritten");
    EXPECT_FALSE(AppProfileIntExists("NothingWritten", "XYOrigin"));

    mcMaterialBlock block;
    // Modes 3 and 1 differ from those of a fresh load, so equality below shows that both were
    // stored.
    block.Set(true, 600, 400, 18, 3, {0, 0}, 1);
    block.SaveDefaults("NewFileMaterialBlock");
    mcMaterialBlock loaded;
    loaded.LoadDefaults("NewFileMaterialBlock");
    EXPECT_EQ(loaded, block);

    // The older boolean keys.
    for (bool value : {true, false}) {
        WriteAppProfileBool("Old", "ZOriginOnSurface", value);
        WriteAppProfileBool("Old", "XYOriginInBlc", value);
        mcMaterialBlock old;
        // Mode 1 is a result that neither key value gives, so the 0 or 2 below must come from the
        // key.
        old.SetZOrigin(1);
        old.LoadDefaults("Old");
        EXPECT_EQ(old.GetZOriginMode(), value ? 0 : 2);
        EXPECT_EQ(old.GetXYOriginMode(), value ? 0 : 4);
    }
}

TEST(MaterialBlock, RecordRoundTripIsByteIdentical)
{
    mcMaterialBlock block;
    block.Set(true, 600, 400, 18, 3, {5, 6}, 1);
    RecordBytes expected;
    // Version, millimetre flag, Z-on-top byte, both corners, XY mode, Z mode. With the datum at Y
    // 6 in mode 3 the box runs down to 6 - 400 = -394. The byte is 0 because Z mode 1 is not on
    // top.
    expected.i32(5).byte(1).byte(0).f64(5).f64(-394).f64(-9).f64(605).f64(6).f64(9).i32(3).i32(1);
    EXPECT_EQ(recordOf(block), expected.data);
    mcMaterialBlock read;
    readRecord(read, expected.data);
    EXPECT_EQ(read, block);
    EXPECT_EQ(recordOf(read), expected.data);

    mcMaterialBlock empty;
    mcMaterialBlock emptyRead;
    // Starts with a box so that reading an empty record has something to clear.
    emptyRead.Set(true, 1, 1, 1, 0, {0, 0}, 0);
    readRecord(emptyRead, recordOf(empty));
    EXPECT_TRUE(emptyRead.IsEmpty());
    EXPECT_EQ(recordOf(emptyRead), recordOf(empty));
}

TEST(MaterialBlock, OlderRecords)
{
    struct Case {
        const char* what;
        int32_t version;
        uint8_t zOnTop;
        // What follows the six corner values: nothing in version 1, one byte in 2 and 3, the XY
        // mode in 4, both modes in 5.
        std::vector<uint8_t> tail;
        int32_t xyMode;
        int32_t zMode;
    };
    auto i32 = [](int32_t v) { return RecordBytes().i32(v).data; };
    const Case cases[] = {
        {"version 1 keeps the XY mode", 1, 1, {}, 3, 0},
        {"version 2, Z not on top, bottom left", 2, 0, {1}, 0, 2},
        {"version 3, bottom-left byte 0 is the centre", 3, 1, {0}, 4, 0},
        {"version 4 reads the XY mode", 4, 0, i32(2), 2, 2},
        {"version 5 Z mode wins over the byte", 5, 1, RecordBytes().i32(1).i32(1).data, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordBytes bytes;
        // Corners stored the wrong way round come back normalised.
        bytes.i32(c.version).byte(1).byte(c.zOnTop).f64(100).f64(50).f64(0).f64(0).f64(0).f64(-10).bytes(c.tail);
        mcMaterialBlock block;
        // Mode 3 is set beforehand because a version 1 record carries no XY mode and must leave it
        // as it was. Inches are set so that the record's flag has to replace them.
        block.Set(false, 1, 1, 1, 3, {0, 0}, 0);
        readRecord(block, bytes.data);
        EXPECT_TRUE(block.InMM());
        EXPECT_EQ(block.GetXYOriginMode(), c.xyMode);
        EXPECT_EQ(block.GetZOriginMode(), c.zMode);
        // The stored box is taken as it is, even where the record gives Z mode 2: Z still runs
        // from -10 to 0.
        expectBox(block, {0, 0, -10, 100, 50, 0});
    }
    RecordBytes later;
    // The record ends after its version, so the version must be refused before any other field is
    // read.
    later.i32(6);
    mcMaterialBlock block;
    try {
        readRecord(block, later.data);
        FAIL();
    } catch (const TextException& e) {
        EXPECT_STREQ(e.what(), "mcMaterialBlock::Serialize - wrong version");
    }
}

TEST(MaterialBlock, JobBlockIsTheUnitsFlag)
{
    const bool before = appIsMetric();
    {
        mcScopedJobServices job;
        EXPECT_TRUE(appIsMetric()) << "millimetres until a block sets the units";
        job.block().Set(false, 10, 10, 1, 0, {0, 0}, 2);
        EXPECT_FALSE(appIsMetric());
        EXPECT_FALSE(MaterialBlockInMM());
        EXPECT_EQ(&mcJobMaterialBlock(), &job.block());
        // The link works both ways: Set on the job's block changed the application flag above, and
        // setting the flag here changes the block.
        appServices().setMetric(true);
        EXPECT_TRUE(job.block().InMM());
        EXPECT_EQ(job.block().GetWidth(), 10) << "setting the flag never converts";
    }
    EXPECT_EQ(appIsMetric(), before);
    // Headless: an empty block in the application's units.
    EXPECT_TRUE(mcJobMaterialBlock().IsEmpty());
    EXPECT_EQ(mcJobMaterialBlock().InMM(), before);
}
