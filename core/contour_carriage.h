#pragma once
// A position on a contour (a span index and a parameter along that span)
// that can be moved along the contour by a distance. It does not hold the
// contour: every operation is given the contour it refers to.

#include <cstdint>

#include "core/point2.h"
#include "platform/persistent.h"

class vdContour;

class vdContourCarriage : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(vdContourCarriage)

public:
    // No position (index -1, parameter 0).
    vdContourCarriage() = default;
    vdContourCarriage(const vdContourCarriage& other) = default;
    vdContourCarriage& operator=(const vdContourCarriage& other) = default;
    // The position nearest the point, or no position for a null or empty contour.
    vdContourCarriage(const vdContour* contour, const gePoint2& point);
    // No position when the index is below 0 or the parameter outside [0, 1].
    vdContourCarriage(int spanIndex, double parameter);

    int GetSpanIndex() const { return m_spanIndex; }
    double GetParameter() const { return m_parameter; }

    // The point at the position; unset when the contour is null or empty or
    // no span has the index.
    gePoint2 GetPoint(const vdContour* contour) const;
    // Moves to the position nearest the point and returns that point; unset
    // (and the carriage unchanged) for a null or empty contour or an unset point.
    gePoint2 SetFromPoint(const vdContour* contour, const gePoint2& point);
    // Moves by a signed distance in model units along the contour (forward
    // for a positive distance). Wraps on a closed contour; on an open one a
    // move past an end stops there and succeeds only when the distance left
    // is below 10 x the contour's tolerance.
    bool Move(const vdContour* contour, double distance);
    bool MoveForward(const vdContour* contour, double distance);
    bool MoveBackward(const vdContour* contour, double distance);

    // Record: int32 version 1, int32 span index, double parameter.
    void Serialize(Archive& archive) override;

private:
    int32_t m_spanIndex = -1;
    double m_parameter = 0.0;
};
