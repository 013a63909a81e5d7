#pragma once
// Holes drilled straight down, each at one point, optionally in pecks with a
// retract between them. Heights are Z values in the position data's units.

#include <memory>
#include <string>
#include <vector>

#include "core/point3.h"
#include "machining/toolpath.h"

class mcDrillingToolpath : public mcToolpath {
    BRANTOL_DECLARE_PERSISTENT(mcDrillingToolpath)

public:
    mcDrillingToolpath() = default;
    // points: X, Y of each hole and the Z of its bottom, drilled in the given
    // order. topZ is where pecks are measured from; peckStep 0 or less drills
    // each hole in one plunge; retractZ is the height between pecks, lowered
    // to safe Z when above it. A hole whose bottom is not below safe Z has
    // nothing to drill and writes no records (the block then holds its start
    // and end records only).
    mcDrillingToolpath(const std::string& name, std::unique_ptr<mcTool> tool, const std::vector<gePoint3>& points,
                       const mcToolpathPosData& posData, double topZ, double peckStep, double retractZ,
                       std::unique_ptr<veEntityGroup> previewGroup);

    // The toolpath record, int32 version 2, double top Z, double peck step,
    // double retract Z (version 2). A version above 2 throws
    // "mcToolData::Serialize - wrong version".
    void Serialize(Archive& archive) override;

    double GetTopZ() const { return m_topZ; }
    double GetPeckStep() const { return m_peckStep; }
    double GetRetractZ() const { return m_retractZ; }

private:
    size_t buildMoves(uint8_t* buffer, const std::vector<gePoint3>& points) const;

    double m_topZ = 0.0;
    double m_peckStep = 0.0;
    double m_retractZ = 0.0;
};
