#pragma once
// What the drawing tools ask of the form the drawing task panel shows while
// they are active. The rectangle and ellipse form and the circle form derive
// kxDrawingPanelForm and one of these; a tool finds its form by a
// dynamic_cast of the panel's form and does nothing with a form of another
// kind.

#include "core/box2.h"
#include "core/point2.h"

class kxCadObject;

// The rectangle and ellipse form (RectangleEllipseForm).
class kxRectangleEllipseFormSeam {
public:
    virtual ~kxRectangleEllipseFormSeam() = default;
    // 0 for square corners, +radius for corners rounded outward, -radius for
    // corners curved inward; always 0 for the ellipse form.
    virtual double GetSignedCornerRadius() = 0;
    // Width, height and anchor from the box (world units); the corner kind
    // from the radius' sign. Nothing for an empty box.
    virtual void SetFromBox(const geBox2& box, double signedRadius) = 0;
    // The anchor from a set point; an unset point is ignored.
    virtual void SetAnchorPoint(const gePoint2& point) = 0;
    // Changes the selected shape of the form's kind to the form's values, or
    // adds a new one on the active layer, with its undo step.
    virtual void CreateOrUpdateShape() = 0;
    // The object's contour is a shape of the form's kind; radius receives a
    // rectangle's signed corner radius (0 otherwise).
    virtual bool MatchSelectedShape(kxCadObject* object, double& radius) = 0;
};

// The circle form (CCircleForm).
class kxCircleFormSeam {
public:
    virtual ~kxCircleFormSeam() = default;
    // Centre at the box's centre, radius half its diagonal. Nothing for an
    // empty box.
    virtual void SetCircleFromPoints(const geBox2& box) = 0;
    // The centre from a set point; an unset point is ignored.
    virtual void SetCentre(const gePoint2& point) = 0;
    // Changes the selected circle to the form's values or adds a new one,
    // with its undo step; selectAfter selects the result.
    virtual void CreateOrUpdateCircle(bool selectAfter) = 0;
    // The object is a circle the form can edit.
    virtual bool IsCircleObject(kxCadObject* object) = 0;
};

// The drawing panel's form when it is of that kind, else null.
kxRectangleEllipseFormSeam* GetRectangleEllipseForm();
kxCircleFormSeam* GetCircleForm();
