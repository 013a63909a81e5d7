#pragma once
// The version block of a sibling toolpath file (".z3n"): who wrote it, and
// the size, placement and units of the relief its "ReliefData" holds.

#include <cstdint>
#include <memory>

class Archive;
class rlfDrawableRelief;

// More cells than this (8192 x 8192) are refused as damage, before any
// memory is taken for them.
inline constexpr int64_t kMaxReliefCells = int64_t(8192) * 8192;

class DroviaWizardDoc {
public:
    // Reads the block (a version above 1 throws "DroviaWizardDoc::
    // SerializeVersionInfo - wrong version"). The relief of its columns,
    // rows, width and height, centred on the origin for layout flag 0, else
    // at the stored origin; null when its grid cannot be made. fileInMM is
    // false for a units field above 0.
    static std::unique_ptr<rlfDrawableRelief> SerializeVersionInfo(Archive& archive, int32_t& layoutFlag,
                                                                   bool& fileInMM);
};
