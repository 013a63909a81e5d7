/*
 * Tests the parameter records of pocket, profile, drilling, V-carving, leads, ramping and tabs. A
 * record takes its defaults from the job's units when it is made, writes itself as named keys on a
 * parameter object, and can convert lengths when it is read back in a job with other units. The
 * version key decides which groups of keys are read. Leads, ramping and tabs also load defaults
 * from a section of the application profile. The last part checks how a ramping record turns a
 * contour and a drop into a ramp plan.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app_profile.h"
#include "core/contour.h"
#include "core/parameter_list.h"
#include "machining/job_material.h"
#include "machining/toolpath_parameters.h"

namespace {

class ParameterObject : public utParameterObject {};

// "type:name" of every parameter in list order (d, i, b, s).
std::vector<std::string> keyList(const utParameterObject& object)
{
    // The parameter's type value is used directly as an index, so these letters must stand in the
    // numeric order of the types, 0 to 3. A new type needs a letter here, or the index runs past
    // them.
    static const char* const kTypes = "dibs";
    std::vector<std::string> keys;
    const utParameterList& list = object.GetParameterList();
    for (size_t i = 0; i < list.GetCount(); ++i) {
        const utParameter* parameter = list.GetAt(i);
        keys.push_back(std::string(1, kTypes[parameter->GetType()]) + ":" + parameter->GetName());
    }
    return keys;
}

// Each test gets its own job services, which start in millimetres. Records look at the units when
// they are made and when they are read, so setMillimetres has to be called before the step it is
// meant to affect.
class ToolpathParameters : public testing::Test {
protected:
    mcScopedJobServices job;  // millimetres
    void setMillimetres(bool mm) { job.services().setMetric(mm); }
};

// Pins the stored format: names, types and order must match exactly. A renamed key would no longer
// be found in parameters that were saved earlier, even if writing and reading still agreed with
// each other.
TEST_F(ToolpathParameters, WriteTheExactKeyListsOfEachRecord)
{
    struct Case {
        const char* name;
        std::function<bool(utParameterObject*)> write;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"pocket", [](utParameterObject* o) { return mcPocketParameterData().WriteParameters(o); },
         {"i:_pkpdVersion", "b:_pkpdInMM", "s:_pkpdToolpathName", "d:_pkpdStartDepth", "d:_pkpdCutDepth",
          "i:_pkpdCutDirection", "d:_pkpdAllowance", "d:_pkpdTolerance", "b:_pkpdPreserveArcs", "b:_pkpdDoRaster",
          "d:_pkpdRasterAngle", "b:_pkpdDo2ndRaster", "i:_pkpdProfileType", "d:_pkpdProfileAllowance",
          "b:_pkpdDoRamping", "d:_pkpdRampDistance", "b:_pkpdDoEngraving", "d:_pkpdEngravingStepover",
          "b:_pkpdUseNoseCone", "i:_pkpdNumNoseConePasses", "d:_pkpdNoseConeDepth"}},
        {"profile", [](utParameterObject* o) { return mcProfileParameterData().WriteParameters(o); },
         {"i:_ppdVersion", "b:_ppdInMM", "s:_ppdToolpathName", "d:_ppdStartDepth", "d:_ppdCutDepth",
          "i:_ppdCutDirection", "i:_ppdProfileType", "d:_ppdAllowance", "d:_ppdTolerance", "b:_ppdPreserveArcs",
          "b:_ppdKeepStatrPoints", "b:_ppdSquareCorners", "b:_ppdCornerSharpen", "b:_ppdUseTabs",
          "d:_ppdTabLength", "d:_ppdTabThickness", "b:_ppd3dTabs", "b:_ppdDoEngraving", "d:_ppdEngravingStepover",
          "b:_ppdUseNoseCone", "i:_ppdNumNoseConePasses", "d:_ppdNoseConeDepth"}},
        {"drilling", [](utParameterObject* o) { return mcDrillingParameterData().WriteParameters(o); },
         {"i:_dpdVersion", "b:_dpdInMM", "s:_dpdToolpathName", "d:_dpdStartDepth", "d:_dpdCutDepth",
          "d:_dpdRetractGap", "b:_dpdPeckDrill"}},
        {"leads", [](utParameterObject* o) { return mcLeadData().WriteParameters(o); },
         {"i:_mcldVersion", "b:_mcldInMM", "b:_mcldDoRamping", "b:_mcldDoLeadOut", "i:_mcldLeadType",
          "d:_mcldLeadLength", "d:_mcldLinearAngle", "d:_mcldCircularRadius", "d:_mcldOvercutDistance"}},
        {"ramping", [](utParameterObject* o) { return mcRampingData().WriteParameters(o); },
         {"i:_mcrdVersion", "b:_mcrdInMM", "b:_mcrdDoRamping", "i:_mcrdRampingType", "i:_mcrdRampingConstraint",
          "d:_mcrdRampingDistance", "d:_mcrdRampingAngle", "d:_mcrdRampingAngleMaxDistance",
          "b:_mcrdRampOnLeadIn"}},
        {"tabs", [](utParameterObject* o) { return mcTabsData().WriteParameters(o); },
         {"i:tabsVersion", "b:tabsInMM", "i:tabsAutoType", "i:tabsNumTabs", "i:tabsMinNumTabs", "i:tabsMaxNumTabs",
          "d:tabsTabDistance", "b:tabsTabAtStart"}},
    };
    for (const Case& c : cases) {
        ParameterObject object;
        ASSERT_TRUE(c.write(&object)) << c.name;
        EXPECT_EQ(keyList(object), c.keys) << c.name;
        // Writing again overwrites in place.
        ASSERT_TRUE(c.write(&object)) << c.name;
        EXPECT_EQ(keyList(object), c.keys) << c.name;
        // A missing object is refused with false, so callers can pass on a null pointer without
        // checking it first.
        EXPECT_FALSE(c.write(nullptr)) << c.name;
    }
}

// Inch defaults are round inch values, not converted millimetres: the ramp distance is 25 mm or 1
// inch, the tab length 12 mm or 0.5 inch. The tolerance is the exception, as 0.01 mm is multiplied
// by the inch factor and becomes about 0.00039.
TEST_F(ToolpathParameters, DefaultsFollowTheUnitsWhenMade)
{
    struct Case {
        bool mm;
        double rampDistance, tabLength, tabThickness, leadLength, leadRadius, rampingDistance, tabDistance, tolerance;
    };
    const Case cases[] = {
        {true, 25.0, 12.0, 3.0, 25.0, 50.0, 100.0, 200.0, 0.01},
        {false, 1.0, 0.5, 0.125, 1.0, 2.0, 4.0, 8.0, 0.01 * 0.03937007874},
    };
    for (const Case& c : cases) {
        setMillimetres(c.mm);
        // The temporaries are made here, after the unit switch, because the defaults are fixed in
        // the constructor. A record made before the loop would keep the units of that moment.
        EXPECT_EQ(mcPocketParameterData().rampDistance, c.rampDistance);
        EXPECT_EQ(mcPocketParameterData().tolerance, c.tolerance);
        EXPECT_EQ(mcPocketParameterData().profilePassType, 2);
        EXPECT_EQ(mcProfileParameterData().tabLength, c.tabLength);
        EXPECT_EQ(mcProfileParameterData().tabThickness, c.tabThickness);
        EXPECT_EQ(mcLeadData().leadLength, c.leadLength);
        EXPECT_EQ(mcLeadData().circularRadius, c.leadRadius);
        EXPECT_EQ(mcRampingData().distance, c.rampingDistance);
        EXPECT_EQ(mcRampingData().angleMaxDistance, c.rampingDistance);
        EXPECT_EQ(mcTabsData().tabDistance, c.tabDistance);
        EXPECT_EQ(mcDroviaParameterData().tolerance, c.tolerance);
    }
}

// Lengths are converted on reading, from the units stored with the record to those of the job: a
// cut depth of 0.5 inch is read as 12.7 mm. The raster angle and the number of nose cone passes
// carry no length and must come through unchanged.
TEST_F(ToolpathParameters, PocketWrittenInInchesReadInMillimetres)
{
    setMillimetres(false);
    mcPocketParameterData written;
    written.toolpathName = "Pocket 1";
    written.startDepth = 0.1;
    written.cutDepth = 0.5;
    written.allowance = 0.02;
    written.tolerance = 0.001;
    written.rasterAngleDeg = 45.0;
    written.profileAllowance = 0.03;
    written.rampDistance = 2.0;
    written.engravingStepover = 0.04;
    written.noseConeDepth = 0.2;
    written.numNoseConePasses = 3;
    ParameterObject object;
    ASSERT_TRUE(written.WriteParameters(&object));

    // The parameters still hold inches and say so in their units key; only the job changes here.
    // That difference is what makes the read below convert.
    setMillimetres(true);
    mcPocketParameterData read;
    ASSERT_TRUE(read.ReadParameters(&object));
    EXPECT_EQ(read.toolpathName, "Pocket 1");
    EXPECT_DOUBLE_EQ(read.startDepth, 0.1 * 25.4);
    EXPECT_DOUBLE_EQ(read.cutDepth, 0.5 * 25.4);
    EXPECT_DOUBLE_EQ(read.allowance, 0.02 * 25.4);
    EXPECT_DOUBLE_EQ(read.tolerance, 0.001 * 25.4);
    EXPECT_DOUBLE_EQ(read.profileAllowance, 0.03 * 25.4);
    EXPECT_DOUBLE_EQ(read.rampDistance, 2.0 * 25.4);
    EXPECT_DOUBLE_EQ(read.engravingStepover, 0.04 * 25.4);
    EXPECT_DOUBLE_EQ(read.noseConeDepth, 0.2 * 25.4);
    EXPECT_EQ(read.rasterAngleDeg, 45.0);
    EXPECT_EQ(read.numNoseConePasses, 3);
    EXPECT_FALSE(read.laterVersion);

    // And back: millimetres read in inches.
    ParameterObject metric;
    ASSERT_TRUE(read.WriteParameters(&metric));
    setMillimetres(false);
    mcPocketParameterData back;
    ASSERT_TRUE(back.ReadParameters(&metric));
    EXPECT_NEAR(back.cutDepth, 0.5, 1e-9);
}

// A group of keys newer than the stored version is skipped, so the record keeps the values it had
// before. Within a group that is read, an absent key is added to the object with the record's
// current value, which means that reading can change its source.
TEST_F(ToolpathParameters, PocketReadsOnlyTheGroupsOfItsVersion)
{
    ParameterObject version1;
    version1.SetInt("_pkpdVersion", 1);
    version1.SetBool("_pkpdInMM", true);
    version1.SetDouble("_pkpdCutDepth", 4.0);
    mcPocketParameterData record;
    // These are set away from the defaults on purpose. If version 1 wrongly read the raster or
    // nose cone group, the missing keys would also be stored on the object, which the last checks
    // of this block would show.
    record.doRaster = true;
    record.rasterAngleDeg = 33.0;
    record.useNoseCone = true;
    ASSERT_TRUE(record.ReadParameters(&version1));
    EXPECT_EQ(record.cutDepth, 4.0);
    EXPECT_TRUE(record.doRaster);
    EXPECT_EQ(record.rasterAngleDeg, 33.0);
    EXPECT_TRUE(record.useNoseCone);
    EXPECT_FALSE(version1.ParameterExists("_pkpdDoRaster", mcKeyBool));
    EXPECT_TRUE(version1.ParameterExists("_pkpdPreserveArcs", mcKeyBool));  // group 1 keys are stored

    // Version 2 adds the raster group. Its angle is present and replaces the record's value, while
    // the missing raster switch is stored as true, taken from the record. The nose cone group is
    // still left out.
    ParameterObject version2;
    version2.SetInt("_pkpdVersion", 2);
    version2.SetBool("_pkpdInMM", true);
    version2.SetDouble("_pkpdRasterAngle", 10.0);
    mcPocketParameterData second;
    second.doRaster = true;
    ASSERT_TRUE(second.ReadParameters(&version2));
    EXPECT_EQ(second.rasterAngleDeg, 10.0);
    EXPECT_TRUE(version2.ParameterExists("_pkpdDoRaster", mcKeyBool));
    EXPECT_TRUE(version2.GetBool("_pkpdDoRaster", false));
    EXPECT_FALSE(version2.ParameterExists("_pkpdUseNoseCone", mcKeyBool));

    // A version above the one the record knows is still read, but laterVersion is raised so that
    // the caller can tell. Version 4 is enough for that on a pocket.
    ParameterObject newer;
    newer.SetInt("_pkpdVersion", 4);
    mcPocketParameterData later;
    ASSERT_TRUE(later.ReadParameters(&newer));
    EXPECT_TRUE(later.laterVersion);
}

// Without a version key, pocket, drilling, V-carving, leads and ramping refuse to read and add
// nothing to the object. Profile and tabs read all the same.
TEST_F(ToolpathParameters, VersionKeyRequirements)
{
    ParameterObject empty;
    mcPocketParameterData pocket;
    EXPECT_FALSE(pocket.HasParameters(&empty));
    EXPECT_FALSE(pocket.ReadParameters(&empty));
    EXPECT_TRUE(empty.GetParameterList().IsEmpty());
    EXPECT_FALSE(mcDrillingParameterData().ReadParameters(&empty));
    EXPECT_FALSE(mcDroviaParameterData().ReadParameters(&empty));
    EXPECT_FALSE(mcLeadData().ReadParameters(&empty));
    EXPECT_FALSE(mcRampingData().ReadParameters(&empty));
    EXPECT_TRUE(empty.GetParameterList().IsEmpty());

    // This has to come after the checks that the object is still empty, because the profile read
    // fills it. The missing version is stored as 999, which counts as later than any known one, so
    // laterVersion is set and no group is skipped. HasParameters returning false therefore does
    // not mean that ReadParameters will fail.
    mcProfileParameterData profile;
    EXPECT_FALSE(profile.HasParameters(&empty));
    ASSERT_TRUE(profile.ReadParameters(&empty));
    EXPECT_TRUE(profile.laterVersion);
    EXPECT_EQ(keyList(empty).front(), "i:_ppdVersion");
    EXPECT_EQ(empty.GetInt("_ppdVersion", 0), 999);
    EXPECT_TRUE(empty.ParameterExists("_ppdNoseConeDepth", mcKeyDouble));  // every group was read

    // Tabs need no version key either. With nothing stored, the record keeps its 4 tabs and writes
    // that number to the object.
    ParameterObject tabsOnly;
    mcTabsData tabs;
    tabs.numTabs = 4;
    ASSERT_TRUE(tabs.ReadParameters(&tabsOnly));
    EXPECT_EQ(tabs.numTabs, 4);
    EXPECT_EQ(tabsOnly.GetInt("tabsNumTabs", 0), 4);

    for (auto read : std::vector<std::function<bool()>>{
             [] { return mcPocketParameterData().ReadParameters(nullptr); },
             [] { return mcProfileParameterData().ReadParameters(nullptr); },
             [] { return mcTabsData().ReadParameters(nullptr); },
             [] { return mcDroviaParameterData().HasParameters(nullptr); },
         })
        EXPECT_FALSE(read());
}

// The stored name only fills an empty one. To take the name from the parameters, a caller must
// read into a record whose toolpathName has not been set.
TEST_F(ToolpathParameters, ANameAlreadySetIsKept)
{
    ParameterObject object;
    mcPocketParameterData written;
    written.toolpathName = "From file";
    written.WriteParameters(&object);
    mcPocketParameterData named;
    named.toolpathName = "Mine";
    ASSERT_TRUE(named.ReadParameters(&object));
    EXPECT_EQ(named.toolpathName, "Mine");
    mcPocketParameterData unnamed;
    ASSERT_TRUE(unnamed.ReadParameters(&object));
    EXPECT_EQ(unnamed.toolpathName, "From file");
}

// Four records share one object. This works because their keys have different prefixes, so no
// record overwrites another's version or units key. The values differ from the defaults, since a
// read that did nothing would otherwise pass.
TEST_F(ToolpathParameters, RecordsRoundTripThroughParameters)
{
    ParameterObject object;
    mcDrillingParameterData drilling;
    drilling.toolpathName = "Holes";
    drilling.cutDepth = 12.0;
    drilling.retractGap = 1.5;
    drilling.peckDrill = true;
    mcLeadData lead;
    lead.doLeadIn = true;
    lead.leadType = mcLeadArc;
    lead.linearAngleDeg = 60.0;
    mcRampingData ramping;
    ramping.doRamping = true;
    ramping.rampType = mcRampSpiral;
    ramping.angleDeg = 12.0;
    mcTabsData tabs;
    tabs.maxNumTabs = 7;
    tabs.tabAtStart = false;
    drilling.WriteParameters(&object);
    lead.WriteParameters(&object);
    ramping.WriteParameters(&object);
    tabs.WriteParameters(&object);

    mcDrillingParameterData drillingRead;
    mcLeadData leadRead;
    mcRampingData rampingRead;
    mcTabsData tabsRead;
    ASSERT_TRUE(drillingRead.ReadParameters(&object));
    ASSERT_TRUE(leadRead.ReadParameters(&object));
    ASSERT_TRUE(rampingRead.ReadParameters(&object));
    ASSERT_TRUE(tabsRead.ReadParameters(&object));
    EXPECT_EQ(drillingRead.toolpathName, "Holes");
    EXPECT_EQ(drillingRead.cutDepth, 12.0);
    EXPECT_EQ(drillingRead.retractGap, 1.5);
    EXPECT_TRUE(drillingRead.peckDrill);
    EXPECT_TRUE(leadRead.doLeadIn);
    EXPECT_EQ(leadRead.leadType, mcLeadArc);
    EXPECT_EQ(leadRead.linearAngleDeg, 60.0);
    EXPECT_TRUE(rampingRead.doRamping);
    EXPECT_EQ(rampingRead.rampType, mcRampSpiral);
    EXPECT_EQ(rampingRead.angleDeg, 12.0);
    EXPECT_EQ(tabsRead.maxNumTabs, 7);
    EXPECT_FALSE(tabsRead.tabAtStart);
}

// The keys are set by hand and marked as inches while the job is in millimetres, so the flat depth
// of 0.25 becomes 6.35. The two ids have no stored key and stay nil.
TEST_F(ToolpathParameters, VCarvingRecordIsRead)
{
    ParameterObject object;
    object.SetInt("_kxpdVersion", 1);
    object.SetString("_kxpdToolpathName", "V-Carve");
    object.SetDouble("_kxpdFlatDepth", 0.25);
    object.SetBool("_kxpdDoFlatBottom", true);
    object.SetBool("_kxpdInMM", false);
    mcDroviaParameterData record;
    ASSERT_TRUE(record.HasParameters(&object));
    ASSERT_TRUE(record.ReadParameters(&object));
    EXPECT_EQ(record.toolpathName, "V-Carve");
    EXPECT_DOUBLE_EQ(record.flatDepth, 0.25 * 25.4);
    EXPECT_DOUBLE_EQ(record.tolerance, 0.01 * 25.4);  // the default, stored as inches, converted too
    EXPECT_TRUE(record.doFlatBottom);
    EXPECT_TRUE(record.toolpathId.isNil());
    EXPECT_TRUE(record.flatToolpathId.isNil());
}

// In a profile section the version and units keys are called leadsVersion and rampingVersion and
// so on, unlike the names used on a parameter object. Leads keep the _mcld prefix for their other
// keys, while ramping uses its own word throughout. That lets both share one section.
TEST_F(ToolpathParameters, ProfileSectionsOfLeadsRampingAndTabs)
{
    mcLeadData lead;
    lead.doLeadOut = true;
    lead.leadLength = 10.0;
    lead.SaveDefaults("ProfileForm");
    EXPECT_EQ(GetAppProfileInt("ProfileForm", "leadsVersion", 0), 1);
    EXPECT_TRUE(GetAppProfileBool("ProfileForm", "leadsInMM", false));
    EXPECT_TRUE(GetAppProfileBool("ProfileForm", "_mcldDoLeadOut", false));
    EXPECT_EQ(GetAppProfileDouble("ProfileForm", "_mcldLeadLength", 0.0), 10.0);
    EXPECT_FALSE(AppProfileIntExists("ProfileForm", "_mcldVersion"));

    mcRampingData ramping;
    ramping.doRamping = true;
    ramping.distance = 50.8;
    ramping.SaveDefaults("ProfileForm");
    EXPECT_EQ(GetAppProfileInt("ProfileForm", "rampingVersion", 0), 1);
    EXPECT_TRUE(GetAppProfileBool("ProfileForm", "rampingDoRamping", false));
    EXPECT_EQ(GetAppProfileDouble("ProfileForm", "rampingRampingDistance", 0.0), 50.8);
    ramping.SaveDefaults("");

    // Loaded in an inch job the millimetre section converts.
    setMillimetres(false);
    // The section was saved in millimetres, so the 10 mm lead becomes about 0.394 inch and the
    // 50.8 mm ramp distance 2 inches. The record made for the empty section name below must keep
    // its defaults.
    mcLeadData leadRead;
    leadRead.LoadDefaults("ProfileForm");
    EXPECT_TRUE(leadRead.doLeadOut);
    EXPECT_NEAR(leadRead.leadLength, 10.0 * 0.03937007874, 1e-9);
    mcRampingData rampingRead;
    rampingRead.LoadDefaults("ProfileForm");
    EXPECT_TRUE(rampingRead.doRamping);
    EXPECT_NEAR(rampingRead.distance, 2.0, 1e-6);
    mcRampingData untouched;
    untouched.LoadDefaults("");
    EXPECT_FALSE(untouched.doRamping);

    // Tabs read their six keys and convert nothing.
    WriteAppProfileInt("ProfileForm", "tabsNumTabs", 6);
    WriteAppProfileDouble("ProfileForm", "tabsTabDistance", 150.0);
    // The flag says millimetres and the job is in inches, yet the tab distance stays 150. Callers
    // who load tabs from a section saved in other units get the raw number. The key for the
    // largest number of tabs is absent, so that field keeps 10.
    WriteAppProfileBool("ProfileForm", "tabsInMM", true);
    mcTabsData tabs;
    tabs.LoadDefaults("ProfileForm");
    EXPECT_EQ(tabs.numTabs, 6);
    EXPECT_EQ(tabs.tabDistance, 150.0);
    EXPECT_EQ(tabs.maxNumTabs, 10);
}

// --- Ramp planning -----------------------------------------------------------------------------

using ContourPtr = std::unique_ptr<vdContour>;

// A closed contour with a total length of 4 x 25 = 100. The expected ramp lengths of 100 below
// depend on this size, and the last point must equal the first for the contour to count as closed.
ContourPtr square100()
{
    auto contour = std::make_unique<vdContour>(1, 0.01);
    contour->MoveTo2D({0, 0});
    contour->LineTo2D({25, 0});
    contour->LineTo2D({25, 25});
    contour->LineTo2D({0, 25});
    contour->LineTo2D({0, 0});
    return contour;
}

// An open contour. A ramp cannot run on around it, so the plans for it go back and forth.
ContourPtr line(double length)
{
    auto contour = std::make_unique<vdContour>(1, 0.01);
    contour->MoveTo2D({0, 0});
    contour->LineTo2D({length, 0});
    return contour;
}

// The same square, reached by a lead-in 10 long. The first span carries the lead-in type, and its
// length gives the expected ramp of 10 along it.
ContourPtr squareWithLeadIn()
{
    auto contour = std::make_unique<vdContour>(1, 0.01);
    contour->AddLine2D({-10, 0}, {0, 0}, vdSpanLineLeadIn);
    contour->LineTo2D({25, 0});
    contour->LineTo2D({25, 25});
    contour->LineTo2D({0, 25});
    contour->LineTo2D({0, 0});
    return contour;
}

// Runs PlanRamp over contour shapes, ramp types and limits. Besides filling the plan, it may
// correct the angle in the record itself, which is why each case also states the angle expected
// afterwards.
TEST_F(ToolpathParameters, PlanRampByCase)
{
    const double tan20 = std::tan(20.0 * M_PI / 180.0);
    struct Case {
        const char* name;
        std::function<ContourPtr()> contour;
        std::function<void(mcRampingData&)> setup;
        double drop;
        bool result;
        mcRampPlan plan;
        double angleAfter;
    };
    // Only switches ramping on. The remaining defaults in a millimetre job are a smooth ramp by
    // distance, 100 long, with an angle of 20.
    const auto on = [](mcRampingData& r) { r.doRamping = true; };
    const Case cases[] = {
        {"ramping off", square100, [](mcRampingData&) {}, 5, false, {}, 20},
        {"closed, smooth by the default distance", square100, on, 5, true, {100, false, 0, false}, 20},
        {"closed, smooth by distance 30", square100,
         [](mcRampingData& r) { r.doRamping = true; r.distance = 30; }, 5, true, {30, false, 0, false}, 20},
        {"closed, distance 0 ramps the whole length", square100,
         [](mcRampingData& r) { r.doRamping = true; r.distance = 0; }, 5, true, {100, false, 0, false}, 20},
        {"closed, distance beyond the length", square100,
         [](mcRampingData& r) { r.doRamping = true; r.distance = 250; }, 5, true, {100, false, 0, false}, 20},
        {"closed spiral", square100,
         [](mcRampingData& r) { r.doRamping = true; r.rampType = mcRampSpiral; r.distance = 30; }, 5, true,
         {100, false, 0, false}, 20},
        {"zig-zag by angle 20", square100,
         [](mcRampingData& r) { r.doRamping = true; r.rampType = mcRampZigZag; r.constraint = mcRampByAngle; },
         5, true, {5 * 0.5 / tan20, true, 1, false}, 20},
        {"zig-zag by angle, longest ramp 10", square100,
         [](mcRampingData& r) {
             r.doRamping = true;
             r.rampType = mcRampZigZag;
             r.constraint = mcRampByAngle;
             // By angle alone, a drop of 100 would need passes of 100 x 0.5 / tan 20, about 137
             // long. The limit cuts them to 10, so the drop has to be shared between more passes.
             r.angleMaxDistance = 10;
         },
         // D = 2 tan20 x 10 = 7.28: 13 whole passes, the rest 5.37 > 0.73 adds one.
         100, true, {10, true, 14, false}, 20},
        {"closed smooth by angle 95 uses 45", square100,
         [](mcRampingData& r) { r.doRamping = true; r.constraint = mcRampByAngle; r.angleDeg = 95; }, 5, true,
         {5, false, 0, false}, 45},
        {"angle 0 uses 45", square100,
         [](mcRampingData& r) { r.doRamping = true; r.constraint = mcRampByAngle; r.angleDeg = 0; }, 5, true,
         {5, false, 0, false}, 45},
        {"negative angle uses 45", [] { return line(100); }, [](mcRampingData& r) {
             // An angle of 0 or below, or one that is too steep such as 95, is replaced by 45.
             // With tan 45 = 1, the drop of 4 is split over the way out and the way back, giving a
             // length of 4 x 0.5 / 1 = 2.
             r.doRamping = true;
             r.constraint = mcRampByAngle;
             r.angleDeg = -10;
         },
         4, true, {2, true, 1, false}, 45},
        {"open contour by distance", [] { return line(100); },
         [](mcRampingData& r) { r.doRamping = true; r.distance = 30; }, 5, true, {30, true, 1, false}, 20},
        {"drop below 0.1 mm", square100, on, 0.05, false, {}, 20},
        {"contour shorter than 1 mm", [] { return line(0.5); }, on, 5, false, {}, 20},
        {"along the lead-in", squareWithLeadIn,
         [](mcRampingData& r) { r.doRamping = true; r.rampOnLeadIn = true; }, 5, true, {10, false, 0, true}, 20},
        {"zig-zag on the lead-in", squareWithLeadIn,
         [](mcRampingData& r) { r.doRamping = true; r.rampOnLeadIn = true; r.rampType = mcRampZigZag; }, 5, true,
         {9.5, true, 1, false}, 20},
        {"lead-in wanted but none there", square100,
         [](mcRampingData& r) { r.doRamping = true; r.rampOnLeadIn = true; r.distance = 40; }, 5, true,
         {40, false, 0, false}, 20},
    };
    for (const Case& c : cases) {
        mcRampingData ramping;
        c.setup(ramping);
        const ContourPtr contour = c.contour();
        mcRampPlan plan;
        // A value no plan should return, so the length check also proves that PlanRamp resets the
        // plan when it returns false and not just when it succeeds.
        plan.length = -1;
        EXPECT_EQ(ramping.PlanRamp(*contour, c.drop, 0.01, plan), c.result) << c.name;
        EXPECT_NEAR(plan.length, c.plan.length, 1e-9) << c.name;
        EXPECT_EQ(plan.backAndForth, c.plan.backAndForth) << c.name;
        EXPECT_EQ(plan.passes, c.plan.passes) << c.name;
        EXPECT_EQ(plan.alongLeadIn, c.plan.alongLeadIn) << c.name;
        EXPECT_EQ(ramping.angleDeg, c.angleAfter) << c.name;
    }
}

// A ramp takes the full length when it is a spiral, whatever its constraint, or when it goes by
// distance and the distance is 0. By angle, a distance of 0 has no such meaning, and with ramping
// off the answer is false.
TEST_F(ToolpathParameters, FullLengthRamp)
{
    mcRampingData ramping;
    EXPECT_FALSE(ramping.IsFullLengthRamp());
    ramping.doRamping = true;
    EXPECT_FALSE(ramping.IsFullLengthRamp());
    ramping.distance = 0;
    EXPECT_TRUE(ramping.IsFullLengthRamp());
    ramping.constraint = mcRampByAngle;
    EXPECT_FALSE(ramping.IsFullLengthRamp());
    ramping.rampType = mcRampSpiral;
    EXPECT_TRUE(ramping.IsFullLengthRamp());
}

}  // namespace
