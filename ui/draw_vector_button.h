#pragma once
// A push button that shows a line drawing instead of text: the side profile
// of a form tool. The polyline (drawing units, y upwards) is scaled
// uniformly to fit the button and, when mirroring, drawn with its mirror
// image about the button's vertical centre line, so a half profile from the
// tool's axis outwards shows as the whole cutter.

#include <cstdint>
#include <vector>

#include <QColor>
#include <QPushButton>

#include "core/box2.h"
#include "core/point2.h"

class veContourData;
class vdContour;

class mcDrawVectorButton : public QPushButton {
    Q_OBJECT
public:
    explicit mcDrawVectorButton(QWidget* parent = nullptr);

    void ClearShape();
    // The profile or contour as points within the display tolerance (of a
    // millimetre or an inch job); an approximation that fails, or no
    // contour, leaves the shape empty.
    void SetShapeFromProfile(const veContourData& profile);
    void SetShapeFromContour(vdContour* contour);
    void SetShape(std::vector<gePoint2> points);

    void SetMirror(bool mirror) { m_mirror = mirror; update(); }
    void SetCentreVertically(bool centre) { m_centreVertically = centre; update(); }
    void SetShadow(bool shadow) { m_shadow = shadow; update(); }
    const std::vector<gePoint2>& Points() const { return m_points; }

    static constexpr QRgb kLineColour = 0xFF141414;    // RGB(20, 20, 20)
    static constexpr QRgb kShadowColour = 0xFF969696;  // RGB(150, 150, 150)

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The display tolerance of the job's units.
    static double ShapeTolerance();
    void DrawPolyline(class QPainter& painter, double x0, double y0, double scale, int height, bool negate,
                      QRgb colour) const;

    std::vector<gePoint2> m_points;
    geBox2 m_box;
    bool m_mirror = true;
    bool m_centreVertically = true;
    bool m_shadow = false;
};
