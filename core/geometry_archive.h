#pragma once
// Points and 2D transforms in archives: read or written by the archive's
// direction, as little-endian 8-byte doubles.

class Archive;
struct gePoint2;
struct gePoint3;
class geMatrix3;

// x, y.
void utSerializePoint2d(Archive& archive, gePoint2& point);
// x, y, z.
void utSerializePoint3d(Archive& archive, gePoint3& point);
// The nine doubles row by row, 72 bytes.
void utSerializeBlock72(Archive& archive, geMatrix3& matrix);
