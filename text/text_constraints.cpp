/*
 * Keeps the margins and modes that govern how text is fitted into a box, and stores and loads
 * them. A margin is held as a number with a flag and becomes a length only when a box is given,
 * left and right from its width, top and bottom from its height. An empty box yields margins of 0.
 */
#include "text/text_constraints.h"

#include "platform/archive.h"

BRANTOL_IMPLEMENT_PERSISTENT(txtConstraints, PersistentObject, 1)

namespace {
constexpr int32_t kConstraintsVersion = 1;
constexpr uint8_t kConstraintValueVersion = 1;
}  // namespace

// Each margin carries its own version byte, apart from the version of the constraints around it.
void txtConstraintValue::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << kConstraintValueVersion << value << absolute;
        return;
    }
    uint8_t version = 0;
    archive >> version;
    if (version != kConstraintValueVersion) {
        throwWrongVersion("txtConstraintValue::Serialize");
    }
    archive >> value >> absolute;
}

txtConstraints::txtConstraints(int32_t marginKindValue, int32_t verticalModeValue, int32_t horizontalModeValue,
                               int32_t justificationValue)
    : verticalMode(verticalModeValue), horizontalMode(horizontalModeValue), justification(justificationValue)
{
    SetMarginKind(marginKindValue);
}

void txtConstraints::SetMarginKind(int32_t kind)
{
    // A negative value marks a kind without a preset, since 0 is itself a preset. Such a kind is
    // recorded but leaves the four margins as they are.
    double fraction = -1.0;
    switch (kind) {
    case 0:
        fraction = 0.0;
        break;
    case 1:
        fraction = 0.1;
        break;
    case 2:
        fraction = 0.2;
        break;
    default:
        break;
    }
    if (fraction >= 0.0) {
        left = right = top = bottom = txtConstraintValue{fraction, false};
    }
    marginKind = kind;
}

double txtConstraints::LeftMargin(const geBox2& box) const { return box.IsEmpty() ? 0.0 : left.Resolve(box.maxX - box.minX); }

double txtConstraints::RightMargin(const geBox2& box) const
{
    return box.IsEmpty() ? 0.0 : right.Resolve(box.maxX - box.minX);
}

double txtConstraints::TopMargin(const geBox2& box) const { return box.IsEmpty() ? 0.0 : top.Resolve(box.maxY - box.minY); }

double txtConstraints::BottomMargin(const geBox2& box) const
{
    return box.IsEmpty() ? 0.0 : bottom.Resolve(box.maxY - box.minY);
}

void txtConstraints::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << kConstraintsVersion << verticalMode << horizontalMode << justification << marginKind;
    } else {
        int32_t version = 0;
        archive >> version;
        if (version != kConstraintsVersion) {
            throwWrongVersion("txtConstraints::Serialize");
        }
        archive >> verticalMode >> horizontalMode >> justification >> marginKind;
    }
    // The margins follow the kind in the archive and are read directly, so values that differ from
    // the kind's preset survive loading. The order must stay the same for both directions.
    left.Serialize(archive);
    right.Serialize(archive);
    top.Serialize(archive);
    bottom.Serialize(archive);
}
