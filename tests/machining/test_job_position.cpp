/*
 * Checks the job-wide position data: the rapid gaps and home position that new toolpaths start
 * from. The data lives in one global, mcJobPosition::JobPosData, and is also kept as defaults in
 * the application profile's "Material" section. Loading a design record or repairing bad values
 * writes to both, while asking for the default data reloads the global from the profile. Thickness
 * and the place of Z zero come from the job's material block, so validation depends on the block
 * as well.
 */
#include "machining/job_position.h"

#include <gtest/gtest.h>

#include "core/app_profile.h"
#include "generated/string_ids.h"
#include "machining/job_material.h"
#include "platform/archive.h"
#include "platform/string_table.h"
#include "record_bytes.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"

namespace {

// Puts the job's data back after a test changes it.
class JobPositionTest : public ::testing::Test {
protected:
    void SetUp() override { m_saved = mcJobPosition::JobPosData; }
    void TearDown() override { mcJobPosition::JobPosData = m_saved; }

    ScopedConfigHome m_config;
    mcScopedJobServices m_job;
    RecordingMessageService m_messages;

private:
    mcToolpathPosData m_saved;
};

}  // namespace

// Fixes the exact byte layout, which existing designs depend on: the version comes first, the
// units flag is the single byte, and the two gaps follow as doubles before home X, Y, Z and A as
// floats. A change in order or width breaks the comparison even if a round trip would still work.
TEST_F(JobPositionTest, DesignRecordBytesAndRoundTrip)
{
    mcJobPosition::JobPosData = mcToolpathPosData();
    mcJobPosition::JobPosData.safeZGap = 4.5;
    mcJobPosition::JobPosData.startZGap = 2.0;
    mcJobPosition::JobPosData.homeX = 10.0f;
    mcJobPosition::JobPosData.homeZ = 30.0f;
    mcJobPosition::JobPosData.homeA = 90.0f;

    MemoryStream out;
    {
        // The inner block destroys the archive before the bytes are taken from the stream, so none
        // of its work is left pending.
        Archive archive(out, Archive::Mode::Store);
        mcJobPosition::Serialize(archive);
    }
    const std::vector<uint8_t> bytes = out.takeBytes();
    RecordBytes expected;
    expected.i32(1).i32(0).f64(0.0).i32(2).byte(1).f64(4.5).f64(2.0).f32(10.0f).f32(0.0f).f32(30.0f).f32(90.0f);
    EXPECT_EQ(bytes, expected.data);

    // Clears the global first, so the values checked afterwards can only come from the record.
    mcJobPosition::JobPosData = mcToolpathPosData();
    MemoryStream in(bytes);
    Archive archive(in, Archive::Mode::Load);
    mcJobPosition::Serialize(archive);
    EXPECT_EQ(mcJobPosition::JobPosData.safeZGap, 4.5);
    EXPECT_EQ(mcJobPosition::JobPosData.homeA, 90.0f);
    EXPECT_EQ(GetAppProfileDouble("Material", "SafeZGap", 0.0), 4.5) << "what a design holds becomes the default";
    EXPECT_EQ(GetAppProfileDouble("Material", "HomeZ", 0.0), 30.0);
}

TEST_F(JobPositionTest, DesignRecordOfAnotherVersionIsRefused)
{
    // One version below and one above the supported 1: an older record is refused just like a
    // newer one, and not converted.
    for (int32_t version : {0, 2}) {
        RecordBytes bytes;
        bytes.i32(version).i32(0).f64(0.0).i32(2).byte(1).f64(4.5).f64(2.0).f32(0).f32(0).f32(20).f32(0);
        MemoryStream in(bytes.data);
        Archive archive(in, Archive::Mode::Load);
        try {
            mcJobPosition::Serialize(archive);
            ADD_FAILURE() << "version " << version << " was read";
        } catch (const std::exception& error) {
            EXPECT_STREQ(error.what(), "ToolpathPosForm::Serialize - wrong version");
        }
    }
}

TEST_F(JobPositionTest, ARecordInInchesReadsIntoTheApplicationsUnits)
{
    RecordBytes bytes;
    // The zero byte marks the record as inches. Loading converts the lengths and sets the flag to
    // millimetres: 0.25 becomes 6.35 and 1.0 becomes 25.4.
    bytes.i32(1).i32(0).f64(0.0).i32(2).byte(0).f64(0.25).f64(0.25).f32(1.0f).f32(0.0f).f32(2.0f).f32(0.0f);
    MemoryStream in(bytes.data);
    Archive archive(in, Archive::Mode::Load);
    mcJobPosition::Serialize(archive);
    EXPECT_TRUE(mcJobPosition::JobPosData.unitsMm);
    EXPECT_NEAR(mcJobPosition::JobPosData.safeZGap, 6.35, 1e-5);
    EXPECT_NEAR(mcJobPosition::JobPosData.homeX, 25.4, 1e-4);
}

TEST_F(JobPositionTest, ThicknessAndZZeroComeFromTheJobBlock)
{
    // Before a block is set, the thickness reads as zero and Z zero counts as being on the
    // surface, so callers get usable answers without a material.
    EXPECT_EQ(mcJobPosition::GetMaterialThickness(), 0.0) << "no box";
    EXPECT_TRUE(mcJobPosition::IsZZeroOnSurface());
    m_job.block().Set(true, 100, 50, 18, 0, {0, 0}, mcZOriginBottom);
    EXPECT_DOUBLE_EQ(mcJobPosition::GetMaterialThickness(), 18.0);
    EXPECT_FALSE(mcJobPosition::IsZZeroOnSurface());
    m_job.block().SetZOrigin(mcZOriginMiddle);
    EXPECT_FALSE(mcJobPosition::IsZZeroOnSurface());
}

TEST_F(JobPositionTest, DefaultPositionDataIsTheSavedDataInTheApplicationsUnits)
{
    mcToolpathPosData inches;
    // The units are switched before the lengths are assigned, so 0.5 and 2.0 are inches whatever
    // the switch does to existing values.
    inches.SetUnits(false);
    inches.safeZGap = 0.5;
    inches.homeZ = 2.0f;
    inches.SaveDefaults("Material");
    const mcToolpathPosData data = mcJobPosition::GetDefaultPositionData();
    EXPECT_TRUE(data.unitsMm);
    EXPECT_NEAR(data.safeZGap, 12.7, 1e-5);
    EXPECT_NEAR(data.homeZ, 50.8, 1e-4);
    EXPECT_EQ(mcJobPosition::JobPosData, data) << "the job's data is reloaded too";
}

TEST_F(JobPositionTest, ValidateRepairsAndSaves)
{
    struct Case {
        const char* name;
        int zOrigin;
        double gap;
        float homeZ;
        std::vector<StringId> messages;
        double expectedGap;
        float expectedHomeZ;
    };
    // The lowest home Z allowed is the gap with Z zero on top, and the gap plus the thickness with
    // Z zero on the bed: 5 + 20 = 25. In the last case the gap is repaired to 5 before home is
    // compared; with the gap still at -1 the limit would be 19.
    const Case cases[] = {
        {"valid on the surface", mcZOriginTop, 5.0, 20.0f, {}, 5.0, 20.0f},
        {"gap 0", mcZOriginTop, 0.0, 20.0f, {IDS_RAPID_GAP_NOT_POSITIVE}, 5.0, 20.0f},
        {"home below the gap", mcZOriginTop, 6.0, 3.0f, {IDS_HOME_Z_BELOW_SAFE_Z}, 6.0, 6.0f},
        {"bed: home 10 under gap 5 + thickness 20", mcZOriginBottom, 5.0, 10.0f, {IDS_HOME_Z_BELOW_SAFE_Z}, 5.0,
         25.0f},
        {"negative gap and low home", mcZOriginBottom, -1.0, 1.0f,
         {IDS_RAPID_GAP_NOT_POSITIVE, IDS_HOME_Z_BELOW_SAFE_Z}, 5.0, 25.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case its own settings, so a gap saved by an earlier repair cannot look like
        // one saved by this case.
        ScopedConfigHome config;
        m_messages.shown.clear();
        m_job.block().Set(true, 100, 50, 20, 0, {0, 0}, c.zOrigin);
        mcJobPosition::JobPosData = mcToolpathPosData();
        mcJobPosition::JobPosData.safeZGap = mcJobPosition::JobPosData.startZGap = c.gap;
        mcJobPosition::JobPosData.homeZ = c.homeZ;
        mcJobPosition::ValidatePositionData();
        ASSERT_EQ(m_messages.shown.size(), c.messages.size());
        for (size_t i = 0; i < c.messages.size(); ++i)
            EXPECT_EQ(m_messages.shown[i].text, appString(c.messages[i]));
        EXPECT_EQ(mcJobPosition::JobPosData.safeZGap, c.expectedGap);
        // The start gap is replaced only when the gap itself was bad. A repair of home Z alone
        // leaves it as it was.
        EXPECT_EQ(mcJobPosition::JobPosData.startZGap, c.messages.empty() || c.gap > 0 ? c.gap : c.expectedGap);
        EXPECT_EQ(mcJobPosition::JobPosData.homeZ, c.expectedHomeZ);
        // No case uses a gap of -7, so getting that fallback back means that nothing was saved.
        EXPECT_EQ(GetAppProfileDouble("Material", "SafeZGap", -7.0) != -7.0, !c.messages.empty())
            << "saved only when repaired";
    }
}

TEST_F(JobPositionTest, MessageTextsKeepTheirLineBreaks)
{
    // The text must match to the character, including the carriage return and line feed pair
    // between the two sentences.
    EXPECT_EQ(appString(IDS_HOME_Z_BELOW_SAFE_Z),
              "The Home Z position is below the safe z height\r\nMoving Home Z to same height as Safe Z");
    EXPECT_EQ(appString(IDS_RAPID_GAP_NOT_POSITIVE), "The \"Rapid clearance gap\" must be greater than zero");
}
