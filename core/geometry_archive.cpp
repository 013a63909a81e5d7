/*
 * Passes points and matrices through one helper that stores or loads by the archive's direction,
 * so both directions share one field order.
 */
#include "core/geometry_archive.h"

#include "core/matrix3.h"
#include "platform/archive.h"

namespace {
void serializeDouble(Archive& archive, double& value)
{
    if (archive.IsStoring()) {
        archive << value;
    } else {
        archive >> value;
    }
}
}  // namespace

void utSerializePoint2d(Archive& archive, gePoint2& point)
{
    serializeDouble(archive, point.x);
    serializeDouble(archive, point.y);
}

void utSerializePoint3d(Archive& archive, gePoint3& point)
{
    serializeDouble(archive, point.x);
    serializeDouble(archive, point.y);
    serializeDouble(archive, point.z);
}

void utSerializeBlock72(Archive& archive, geMatrix3& matrix)
{
    for (int row = 0; row < 3; ++row) {
        // A row travels as a point, 24 bytes at a time, and loading writes straight into the
        // matrix.
        utSerializePoint3d(archive, matrix[row]);
    }
}
