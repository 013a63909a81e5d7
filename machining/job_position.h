#pragma once
// The job's toolpath position data and the operations every toolpath form,
// the recalculation without a form and the design file share. The "Material
// Setup" form (ToolpathPosForm, the logic of its widget) derives from this class, so these are also
// ToolpathPosForm::JobPosData, ToolpathPosForm::Serialize and so on; they
// live here because the engine and the design file need them without the
// form.

#include "machining/toolpath_pos_data.h"

class Archive;

class mcJobPosition {
public:
    // The job's position data, one per process: millimetres, gaps 6.0, home
    // (0, 0, 20), A 0 until the settings or a design say otherwise. Its
    // lasting copy is the settings section "Material".
    static inline mcToolpathPosData JobPosData;

    // The settings section the job's data is mirrored in.
    static constexpr const char* kMaterialSection = "Material";

    // True when the job block's Z zero lies on its top face (mode 0).
    static bool IsZZeroOnSurface();
    // The job block's Z extent in its units; 0 without a box.
    static double GetMaterialThickness();

    // Reloads JobPosData from "Material", converts it to the application's
    // units and answers a copy.
    static void GetDefaultPositionData(mcToolpathPosData& positionData);
    static mcToolpathPosData GetDefaultPositionData();

    // Repairs JobPosData in place and never refuses: a gap not above 0
    // becomes 5 mm (0.2 in) with message 159; a home Z below the safe height
    // (the gap, plus the thickness when Z zero is on the bed) is raised to
    // it with message 149. A repaired record is saved to "Material".
    static void ValidatePositionData();

    // The design file's "ToolpathPosData" record, version 1: int32 version,
    // int32 0, double 0.0, then JobPosData's own record. Another version
    // throws "ToolpathPosForm::Serialize - wrong version". What is read is
    // saved to "Material", so the next new toolpath starts from it.
    static void Serialize(Archive& archive);
};
