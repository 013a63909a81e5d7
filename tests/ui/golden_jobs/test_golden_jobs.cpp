// Three ordinary jobs built by the toolpath forms from drawn vectors (an
// outside profile with holding tabs, ramps and leads; an offset pocket round
// an island; peck drilling), in millimetres and in inches, written through
// every shipped post-processor and compared byte for byte with the machine
// files kept in tests/data/jobs/<job>_<units>/<post title>.<extension>.
// Any change in how a toolpath is built or written shows here.
//
// After a deliberate change of output, run this test once with
// BRANTOL_WRITE_GOLDEN_JOBS=1 in the environment: it then writes the files
// into the source tree instead of comparing, and the diff is reviewed like
// code.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "cad/drill_form.h"
#include "cad/pocket_form.h"
#include "cad/profile_form.h"
#include "cad/shape_builders.h"
#include "generated/control_ids.h"
#include "machining/toolpath_manager.h"
#include "postp/post_processor_list.h"
#include "postp/toolpath_saver.h"
#include "support/tool_builders.h"
#include "cad/pocket_test_support.h"
#include "support/file_contents.h"

namespace {

const std::filesystem::path kGoldenJobs = std::filesystem::path(BRANTOL_TEST_DATA) / "jobs";

bool writingGoldenFiles()
{
    const char* value = std::getenv("BRANTOL_WRITE_GOLDEN_JOBS");
    return value != nullptr && std::string(value) == "1";
}

enum class JobKind { Profile, Pocket, Drilling };

struct GoldenJob {
    const char* name;
    JobKind kind;
    bool mm;
};

std::string jobName(const testing::TestParamInfo<GoldenJob>& info)
{
    return info.param.name;
}

// Writes the job's current toolpath, alone, as the saver does.
class CurrentToolpathSaver : public mcToolpathSaver {
public:
    bool CanSave() const override { return true; }
};

class GoldenJobs : public ::testing::TestWithParam<GoldenJob>, public pockettest::FormFixture {
protected:
    void SetUp() override
    {
        const GoldenJob& job = GetParam();
        // Lengths in sixteenths of an inch for the inch jobs, so the
        // geometry stays exact in both units.
        m_unit = job.mm ? 1.0 : 1.0 / 16.0;
        this->job.block().Set(job.mm, 200 * m_unit, 160 * m_unit, 20 * m_unit, 0, {0, 0}, mcZOriginTop);
    }

    std::string length(double mm) const
    {
        std::ostringstream text;
        text << mm * m_unit;
        return text.str();
    }

    std::unique_ptr<mcTool> tool() const { return testtool::endMill(6 * m_unit, GetParam().mm); }

    // A 80 x 50 rectangle cut outside in two passes of 3, a tab on its
    // bottom edge, ramped plunges and straight leads in and out.
    void buildProfile()
    {
        kxCadContour* outline = addSelected(makeRectangleObject(20 * m_unit, 20 * m_unit, 80 * m_unit, 50 * m_unit));
        ASSERT_NE(outline->AddTabAt({60 * m_unit, 20 * m_unit}), nullptr);
        uiProfileMachineForm form;
        form.OnInitDialog();
        form.SetTool(tool());
        form.OnProfileType(0);
        form.OnEditChanged(IDC_PROFILE_CUT_DEPTH, length(6));
        form.OnUseTabs(true);
        form.OnEditChanged(IDC_PROFILE_TAB_LENGTH, length(5));
        form.OnEditChanged(IDC_PROFILE_TAB_THICKNESS, length(2));
        form.OnRampPlunges(true);
        form.OnEditChanged(IDC_PROFILE_RAMP_DISTANCE, length(10));
        form.leads.doLeadIn = form.leads.doLeadOut = true;
        form.leads.leadLength = 4 * m_unit;
        ASSERT_EQ(form.OnCalculate(), uiCalculation::Built);
    }

    // A 60 x 40 rectangle with a round island, cleared by offsets 4 deep.
    void buildPocket()
    {
        addSelected(makeRectangleObject(110 * m_unit, 20 * m_unit, 60 * m_unit, 40 * m_unit));
        addSelected(CreateCadCircle(16 * m_unit, {140 * m_unit, 40 * m_unit}).release());
        uiPocketMachineForm form;
        form.OnInitDialog();
        form.SetTool(tool());
        form.OnClearance(false);
        form.OnEditChanged(IDC_PROFILE_CUT_DEPTH, length(4));
        form.UpdateControls();
        ASSERT_EQ(form.OnCalculate(), uiCalculation::Built);
    }

    // Three holes 9 deep, pecked in the tool's pass depth of 3.
    void buildDrilling()
    {
        addSelected(CreateCadCircle(10 * m_unit, {30 * m_unit, 110 * m_unit}).release());
        addSelected(CreateCadCircle(8 * m_unit, {90 * m_unit, 130 * m_unit}).release());
        addSelected(CreateCadCircle(6 * m_unit, {150 * m_unit, 100 * m_unit}).release());
        uiDrillForm form;
        form.OnInitDialog();
        form.SetTool(tool());
        form.OnEditChanged(IDC_PROFILE_CUT_DEPTH, length(9));
        form.OnPeckDrilling(true);
        ASSERT_EQ(form.OnCalculate(), uiCalculation::Built);
    }

    double m_unit = 1.0;
};

TEST_P(GoldenJobs, EveryShippedPostWritesTheKeptMachineFile)
{
    const GoldenJob& job = GetParam();
    switch (job.kind) {
    case JobKind::Profile:
        buildProfile();
        break;
    case JobKind::Pocket:
        buildPocket();
        break;
    case JobKind::Drilling:
        buildDrilling();
        break;
    }
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_EQ(mcToolpathManager::Global().GetCount(), 1);
    EXPECT_TRUE(messages.shown.empty()) << messages.lastText();

    mcPostPList posts;
    ASSERT_TRUE(posts.Load(BRANTOL_SOURCE_DIR "/data", "PostP"));
    ASSERT_FALSE(posts.entries().empty());
    const std::filesystem::path folder = kGoldenJobs / job.name;
    if (writingGoldenFiles()) {
        std::filesystem::create_directories(folder);
    }
    for (const mcPostPInfo& entry : posts.entries()) {
        SCOPED_TRACE(entry.fileTitle);
        CurrentToolpathSaver saver;
        saver.SetToolpathList(&mcToolpathManager::Global());
        saver.SetPostList(&posts);
        mcToolpathOutputHeader header;
        const std::string fileName = entry.fileTitle + "." + entry.extension;
        const std::filesystem::path written = defaults.path() / fileName;
        ASSERT_TRUE(saver.OutputToolpaths(written.string(), &entry, false, &header));
        const std::string text = testfile::readText(written);
        ASSERT_FALSE(text.empty());
        if (writingGoldenFiles()) {
            std::ofstream(folder / fileName, std::ios::binary) << text;
            continue;
        }
        ASSERT_TRUE(std::filesystem::exists(folder / fileName)) << "no kept file " << (folder / fileName);
        EXPECT_EQ(text, testfile::readText(folder / fileName));
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, GoldenJobs,
                         ::testing::Values(GoldenJob{"profile_mm", JobKind::Profile, true},
                                           GoldenJob{"profile_inch", JobKind::Profile, false},
                                           GoldenJob{"pocket_mm", JobKind::Pocket, true},
                                           GoldenJob{"pocket_inch", JobKind::Pocket, false},
                                           GoldenJob{"drilling_mm", JobKind::Drilling, true},
                                           GoldenJob{"drilling_inch", JobKind::Drilling, false}),
                         jobName);

}  // namespace
