#pragma once
// txtConstraints: how a text block is fitted into a box: what happens to the
// height when the width limits, to the width when the height limits, the
// justification and the four margins (absolute, or a fraction of the box).

#include <cstdint>

#include "core/box2.h"
#include "platform/persistent.h"

// A margin: value itself when absolute, else value x the size it is resolved against.
struct txtConstraintValue {
    double value = 0.0;
    bool absolute = true;

    double Resolve(double size) const { return absolute ? value : value * size; }
    // Record: byte version 1, double value, byte absolute. Another version
    // throws "txtConstraintValue::Serialize - wrong version".
    void Serialize(Archive& archive);
    bool operator==(const txtConstraintValue&) const = default;
};

// What the height does when the width limits the text.
enum txtVerticalMode : int32_t {
    txtVerticalKeepProportions = 0,
    txtVerticalSpreadLines = 1,
    txtVerticalStretch = 2,
};

// What the width does when the height limits the text.
enum txtHorizontalMode : int32_t {
    txtHorizontalKeepProportions = 0,
    txtHorizontalWidenSpaces = 1,
    txtHorizontalLetterSpacing = 2,
    txtHorizontalStretch = 3,
};

class txtConstraints : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(txtConstraints)

public:
    // For archives: four absolute 0 margins, margin kind -1, modes and
    // justification 0.
    txtConstraints() = default;
    txtConstraints(int32_t marginKind, int32_t verticalMode, int32_t horizontalMode, int32_t justification);

    // Record version 1: int32 version, int32 verticalMode, horizontalMode,
    // justification, marginKind, then the margins left, right, top, bottom.
    // Another version throws "txtConstraints::Serialize - wrong version".
    void Serialize(Archive& archive) override;

    // 0: no margins; 1: 10 per cent; 2: 20 per cent (of the box's width for
    // left and right, height for top and bottom). Other kinds keep the
    // margins; the kind is stored in every case.
    void SetMarginKind(int32_t kind);
    // Resolved margins; 0 for an empty box.
    double LeftMargin(const geBox2& box) const;
    double RightMargin(const geBox2& box) const;
    double TopMargin(const geBox2& box) const;
    double BottomMargin(const geBox2& box) const;

    int32_t verticalMode = 0;
    int32_t horizontalMode = 0;
    int32_t justification = 0;
    int32_t marginKind = -1;
    txtConstraintValue left;
    txtConstraintValue right;
    txtConstraintValue top;
    txtConstraintValue bottom;
};
