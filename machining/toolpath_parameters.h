#pragma once
// The settings each toolpath kind was calculated with, kept as keyed
// parameters in the toolpath's own parameter list so that the form that made
// it can show them again and the manager can recalculate it. Key names,
// types, versions and defaults are part of the design file format.
//
// Every record writes its version key and its units key first (the units key
// always holds the application's units flag), then its fields in a fixed
// order. Lengths are held in the application's units; reading converts the
// length fields when the stored units differ (x 25.4 or x 0.03937007874).
// Defaults that depend on the units take the millimetre or the inch value by
// the application's units at the moment the record is made.
//
// Operations taking a parameter object answer false, doing nothing, for null.

#include <string>
#include <string_view>

#include "platform/guid.h"

class utParameterObject;
class vdContour;

// The keyed-parameter types of the record tables.
enum mcParameterKeyType : int { mcKeyDouble = 0, mcKeyInt = 1, mcKeyBool = 2, mcKeyString = 3 };

// Base of the pocket and profile records.
class mcToolpathParameterData {
public:
    mcToolpathParameterData();
    virtual ~mcToolpathParameterData() = default;

    virtual bool ReadParameters(utParameterObject* object) = 0;
    virtual bool WriteParameters(utParameterObject* object) const = 0;

    std::string toolpathName;
    GUID toolpathId;  // nil; the forms fill it; it is no key
    double startDepth = 0.0;
    double cutDepth = 0.0;
    int cutDirection = 0;
    int profileType = 0;  // used by the profile record
    double allowance = 0.0;
    double tolerance;     // 0.01 mm, or 0.01 x 0.03937007874 inches
    bool preserveArcs = true;
    bool doEngraving = false;
    double engravingStepover = 0.0;
    bool useNoseCone = false;
    int numNoseConePasses = 1;
    double noseConeDepth = 0.0;
    bool laterVersion = false;  // read from a newer program
};

// "_pkpd" keys, version 3.
class mcPocketParameterData : public mcToolpathParameterData {
public:
    mcPocketParameterData();
    static constexpr int kVersion = 3;

    bool HasParameters(const utParameterObject* object) const;
    bool ReadParameters(utParameterObject* object) override;
    bool WriteParameters(utParameterObject* object) const override;

    bool doRaster = false;
    double rasterAngleDeg = 0.0;
    bool do2ndRaster = false;
    int profilePassType = 2;
    double profileAllowance = 0.0;
    bool doRamping = false;
    double rampDistance;  // 25 mm or 1 inch
};

// "_ppd" keys, version 2.
class mcProfileParameterData : public mcToolpathParameterData {
public:
    mcProfileParameterData();
    static constexpr int kVersion = 2;

    bool HasParameters(const utParameterObject* object) const;
    // Goes on without a version key, which then reads (and is stored) as 999.
    bool ReadParameters(utParameterObject* object) override;
    bool WriteParameters(utParameterObject* object) const override;

    bool keepStartPoints = false;
    bool squareCorners = false;
    bool cornerSharpen = false;
    bool useTabs = false;
    double tabLength;     // 12 mm or 0.5 inch
    double tabThickness;  // 3 mm or 0.125 inch
    bool tabs3d = false;
};

// "_dpd" keys, version 1.
class mcDrillingParameterData {
public:
    static constexpr int kVersion = 1;

    bool HasParameters(const utParameterObject* object) const;
    bool ReadParameters(utParameterObject* object);
    bool WriteParameters(utParameterObject* object) const;

    std::string toolpathName;
    GUID toolpathId;
    double startDepth = 0.0;
    double cutDepth = 0.0;
    double retractGap = 0.0;
    bool peckDrill = false;
    bool laterVersion = false;
};

// "_kxpd" keys, version 1; only read (nothing writes them).
class mcDroviaParameterData {
public:
    mcDroviaParameterData();
    static constexpr int kVersion = 1;

    bool HasParameters(const utParameterObject* object) const;
    bool ReadParameters(utParameterObject* object);

    std::string toolpathName;
    GUID toolpathId;
    GUID flatToolpathId;
    double startDepth = 0.0;
    double flatDepth = 0.0;
    double tolerance;  // 0.01 mm
    bool preserveArcs = true;
    bool doFlatBottom = false;
    bool useAreaClearTool = false;
    bool laterVersion = false;
};

enum mcLeadType : int { mcLeadStraight = 0, mcLeadArc = 1 };

// "_mcld" keys, version 1; in a profile section "leadsVersion" and
// "leadsInMM" stand for the first two keys.
class mcLeadData {
public:
    mcLeadData();
    static constexpr int kVersion = 1;

    bool HasParameters(const utParameterObject* object) const;
    bool ReadParameters(utParameterObject* object);
    bool WriteParameters(utParameterObject* object) const;
    // Nothing for an empty section name.
    void SaveDefaults(std::string_view section) const;
    void LoadDefaults(std::string_view section);

    bool doLeadIn = false;  // the form's "Add leads"
    bool doLeadOut = false;
    int leadType = mcLeadStraight;
    double leadLength;       // 25 mm or 1 inch
    double linearAngleDeg = 90.0;
    double circularRadius;   // 50 mm or 2 inches
    double overcutDistance = 0.0;
    bool laterVersion = false;
};

enum mcRampType : int { mcRampSmooth = 0, mcRampZigZag = 1, mcRampSpiral = 2 };
enum mcRampConstraint : int { mcRampByDistance = 0, mcRampByAngle = 1 };

// What PlanRamp decided for one ramped entry.
struct mcRampPlan {
    double length = 0.0;        // ramp length along the path
    bool backAndForth = false;  // along the contour and back
    int passes = 0;             // back-and-forth passes
    bool alongLeadIn = false;
};

// "_mcrd" keys, version 1; in a profile section the "ramping..." keys.
class mcRampingData {
public:
    mcRampingData();
    static constexpr int kVersion = 1;

    bool HasParameters(const utParameterObject* object) const;
    bool ReadParameters(utParameterObject* object);
    bool WriteParameters(utParameterObject* object) const;
    void SaveDefaults(std::string_view section) const;
    void LoadDefaults(std::string_view section);

    // Plans the ramp that descends drop into the contour; false when ramping
    // is off, the contour is shorter than 1 mm (0.03937007874 inch) or the
    // drop below a tenth of that. An angle at or below 0 or above 89 degrees
    // is replaced by 45, in the record too. tolerance measures the lead-in.
    bool PlanRamp(const vdContour& contour, double drop, double tolerance, mcRampPlan& plan);
    // Ramping on and spiral, or smooth by a distance not above 0.
    bool IsFullLengthRamp() const;

    bool doRamping = false;
    int rampType = mcRampSmooth;
    int constraint = mcRampByDistance;
    double distance;  // 100 mm or 4 inches
    double angleDeg = 20.0;
    double angleMaxDistance;  // 100 mm or 4 inches
    bool rampOnLeadIn = false;
    bool laterVersion = false;
};

// "tabs" keys, version 1, the same in parameter objects and profile sections.
class mcTabsData {
public:
    mcTabsData();
    static constexpr int kVersion = 1;

    // Goes on with or without a version key, whose value it ignores.
    bool ReadParameters(utParameterObject* object);
    bool WriteParameters(utParameterObject* object) const;
    // Reads the six field keys only and converts nothing.
    void LoadDefaults(std::string_view section);

    int autoType = 0;
    int numTabs = 1;
    int minNumTabs = 1;
    int maxNumTabs = 10;
    double tabDistance;  // 200 mm or 8 inches
    bool tabAtStart = true;
};
