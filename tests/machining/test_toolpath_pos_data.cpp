/*
 * Checks a position record that holds two gaps above the material, a home point with an angle, and
 * a flag for its units. The gaps become absolute heights only when combined with the top face of
 * the job's material block, so tests of heights, correction, reading and defaults set up job
 * services first. Those same services supply the units that a read or loaded record is converted
 * to. Comparison, the binary record and the profile section are each checked for what they keep
 * and what they convert.
 */
#include "machining/toolpath_pos_data.h"

#include <gtest/gtest.h>

#include "machining/job_material.h"
#include "record_bytes.h"
#include "support/temp_dir.h"

TEST(ToolpathPosData, NewDataAndUnits)
{
    mcToolpathPosData data;
    EXPECT_TRUE(data.unitsMm);
    EXPECT_EQ(data.safeZGap, 6.0);
    EXPECT_EQ(data.startZGap, 6.0);
    EXPECT_EQ(data.homeZ, 20.0f);
    data.homeA = 45.0f;
    data.SetUnits(false);
    // The constant is narrowed to float before widening again because the conversion carries that
    // rounding; the plain double constant would miss the tight comparison below.
    const double factor = double(float(0.03937007874));
    EXPECT_DOUBLE_EQ(data.safeZGap, 6.0 * factor);
    EXPECT_NEAR(data.safeZGap, 0.23622, 1e-5);
    EXPECT_NEAR(data.homeZ, 0.7874, 1e-4);
    EXPECT_EQ(data.homeA, 45.0f) << "an angle";
    const mcToolpathPosData inches = data;
    // Asking for the units already held must not scale again: a second multiplication would turn
    // 0.23622 into about 0.0093.
    data.SetUnits(false);
    EXPECT_EQ(data, inches);
    data.SetUnits(true);
    EXPECT_NEAR(data.safeZGap, 6.0, 1e-5);
}

TEST(ToolpathPosData, SafeZThroughTheJobBlock)
{
    mcScopedJobServices job;
    mcToolpathPosData data;
    data.safeZGap = 5.0;
    data.startZGap = 2.0;
    EXPECT_EQ(data.GetSafeZ(), 5.0) << "no material: the top face is Z 0";
    // With Z origin 2 the top face lies at the thickness, 18, so the heights are 18 + 5 = 23 and
    // 18 + 2 = 20. Origin 1 puts the top at half the thickness, giving 9 + 5 = 14.
    job.block().Set(true, 100, 100, 18, 0, {0, 0}, 2);
    EXPECT_EQ(data.GetSafeZ(), 23.0);
    EXPECT_EQ(data.GetStartZ(), 20.0);
    job.block().SetZOrigin(1);
    EXPECT_EQ(data.GetSafeZ(), 14.0);
}

TEST(ToolpathPosData, Validate)
{
    mcScopedJobServices job;
    mcToolpathPosData data;
    data.safeZGap = 0.0;
    data.startZGap = 1.0;
    data.homeZ = 1.0f;
    data.Validate();
    EXPECT_EQ(data.safeZGap, 5.0);
    EXPECT_EQ(data.startZGap, 5.0);
    EXPECT_EQ(data.homeZ, 1.0f) << "the home point is left alone";

    job.block().SetUnits(false, false);
    data.safeZGap = -1.0;
    data.Validate();
    EXPECT_EQ(data.safeZGap, 0.2) << "by the application's units, not the record's";

    // Only with material present is a low home Z raised, to the safe height 18 + 6 = 24; 30 is
    // already higher and stays.
    job.block().Set(true, 100, 100, 18, 0, {0, 0}, 2);
    data.safeZGap = 6.0;
    data.homeZ = 2.0f;
    data.Validate();
    EXPECT_EQ(data.homeZ, 24.0f);
    data.homeZ = 30.0f;
    data.Validate();
    EXPECT_EQ(data.homeZ, 30.0f);
}

TEST(ToolpathPosData, IsEqual)
{
    const mcToolpathPosData a;
    struct Case {
        const char* what;
        void (*change)(mcToolpathPosData&);
        bool equal;
    };
    // The home point is compared by distance, not axis by axis: offsets of 0.006 give about
    // 0.0085, within 0.01, while 0.008 gives about 0.0113. The angle is held to a tighter limit
    // than the tolerance passed in, so 0.002 already differs.
    const Case cases[] = {
        {"same", [](mcToolpathPosData&) {}, true},
        {"gap within", [](mcToolpathPosData& d) { d.safeZGap += 0.009; }, true},
        {"gap beyond", [](mcToolpathPosData& d) { d.startZGap += 0.011; }, false},
        {"home within in 3D", [](mcToolpathPosData& d) { d.homeX = 0.006f, d.homeY = 0.006f; }, true},
        {"home beyond in 3D", [](mcToolpathPosData& d) { d.homeX = 0.008f, d.homeY = 0.008f; }, false},
        {"home A", [](mcToolpathPosData& d) { d.homeA = 0.002f; }, false},
        {"units", [](mcToolpathPosData& d) { d.unitsMm = false; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mcToolpathPosData b;
        c.change(b);
        EXPECT_EQ(a.IsEqual(b, 0.01), c.equal);
        EXPECT_EQ(b.IsEqual(a, 0.01), c.equal);
    }
    // Equal values in other units are still different.
    mcToolpathPosData inches;
    inches.SetUnits(false);
    inches.SetUnits(true);
    inches.unitsMm = false;
    EXPECT_FALSE(a.IsEqual(inches, 1.0));
}

TEST(ToolpathPosData, RecordsAndVersions)
{
    mcScopedJobServices job;
    mcToolpathPosData data;
    data.safeZGap = 7.5;
    data.homeX = 1.5f;
    data.homeA = 90.0f;
    RecordBytes expected;
    // Field order and widths are the stored format: version, units byte, two gaps as doubles, then
    // home X, Y, Z and A as floats.
    expected.i32(2).byte(1).f64(7.5).f64(6.0).f32(1.5f).f32(0.0f).f32(20.0f).f32(90.0f);
    EXPECT_EQ(recordOf(data), expected.data);
    mcToolpathPosData read;
    readRecord(read, expected.data);
    EXPECT_EQ(read, data);
    EXPECT_EQ(recordOf(read), expected.data);

    // Version 1 keeps home A; the record is converted to the job's units.
    RecordBytes version1;
    version1.i32(1).byte(1).f64(25.4).f64(12.7).f32(0).f32(0).f32(50.8f);
    job.block().SetUnits(false, false);
    mcToolpathPosData old;
    // Preset so that a reader which cleared or converted the angle would be noticed; a version 1
    // record ends after home Z.
    old.homeA = 33.0f;
    readRecord(old, version1.data);
    EXPECT_FALSE(old.unitsMm);
    EXPECT_NEAR(old.safeZGap, 1.0, 1e-6);
    EXPECT_NEAR(old.homeZ, 2.0f, 1e-6);
    EXPECT_EQ(old.homeA, 33.0f);

    RecordBytes later;
    later.i32(3);
    try {
        readRecord(old, later.data);
        FAIL();
    } catch (const TextException& e) {
        EXPECT_STREQ(e.what(), "mcToolData::Serialize - wrong version");
    }
}

TEST(ToolpathPosData, ProfileSection)
{
    ScopedConfigHome home;
    mcScopedJobServices job;
    mcToolpathPosData data;
    data.safeZGap = 8.0;
    data.homeY = 12.5f;
    data.homeA = 10.0f;
    data.SaveDefaults("Material");
    mcToolpathPosData loaded;
    loaded.LoadDefaults("Material");
    EXPECT_EQ(loaded, data);

    // The section was saved in millimetres, so loading under an inch job divides the lengths by
    // 25.4 and leaves the angle as it was.
    job.block().SetUnits(false, false);
    mcToolpathPosData inches;
    inches.LoadDefaults("Material");
    EXPECT_FALSE(inches.unitsMm);
    EXPECT_NEAR(inches.safeZGap, 8.0 / 25.4, 1e-6);
    EXPECT_EQ(inches.homeA, 10.0f);
}
