#pragma once
// The logic of the two drawing forms of the drawing task panel:
// RectangleEllipseForm ("Draw Rectangle", dialog 234, and "Draw Ellipse",
// dialog 425: one class, the rectangle flag chooses) and CCircleForm ("Draw
// Circle", dialog 236). Each shows its shape's values, adds a new shape with
// Create, and when exactly one shape of its kind is selected shows that one
// and replaces it on Apply under one "Edit Shape" step that keeps its GUID,
// attributes and layer. The drawing tools feed them through
// kxRectangleEllipseFormSeam and kxCircleFormSeam. Lengths are in the
// application's units; settings carry no unit flag.

#include <memory>
#include <string>

#include "cad/draw_tool_forms.h"
#include "cad/drawing_form_base.h"
#include "cad/selection_list.h"
#include "cad/view_seams.h"
#include "core/box2.h"
#include "platform/resource_id.h"

class kxCadObject;

// Corner kinds of the rectangle form.
enum kxCornerKind : int { kxCornerSquare = 0, kxCornerExternal = 1, kxCornerInternal = 2 };

class RectangleEllipseForm : public kxDrawingFormBase,
                             public kxDrawingPanelForm,
                             public kxRectangleEllipseFormSeam,
                             public kxSelectionMonitor {
public:
    // With a design open the select tool shows its handles and the form
    // follows the design's selection.
    RectangleEllipseForm(DocumentSource activeDocument, bool rectangle);
    ~RectangleEllipseForm() override;

    bool IsExclusiveForm() const override { return true; }
    bool IsRectangle() const { return m_rectangle; }

    // The window exists: unit labels, control states, the drawing tool made
    // current, the selection taken over (one recognised shape) or emptied.
    bool OnInitDialog();
    bool UpdateControls();
    // Create (a new shape from the values) or Apply (the selected shape edited).
    void OnApply();
    // Closes the form, rebuilds the drawing groups and returns to the select tool.
    void OnClose();

    // --- kxSelectionMonitor
    void OnChanged() override;

    // --- kxRectangleEllipseFormSeam
    double GetSignedCornerRadius() override;
    void SetFromBox(const geBox2& box, double signedRadius) override;
    void SetAnchorPoint(const gePoint2& point) override;
    void CreateOrUpdateShape() override { OnApply(); }
    bool MatchSelectedShape(kxCadObject* object, double& radius) override;

    // The point of the box the anchor index names (0 top-left, 1 top-right,
    // 2 bottom-right, 3 bottom-left, 4 centre); unset for another index.
    gePoint2 GetAnchorPoint(const geBox2& box) const;
    // The shape's lower-left corner for its size, from the anchor.
    gePoint2 GetCornerFromAnchor(double width, double height) const;
    // The one selected shape of the form's kind: its bounds and signed radius.
    bool GetSelectedShape(geBox2& box, double& radius);
    // The box's anchor point, snapped to the tolerance grid, differs from
    // the form's by more than two tolerances (true for an empty box or tol <= 0).
    bool IsAnchorMoved(const geBox2& box, double tolerance) const;

    // Values, for the tests and the tools.
    int GetAnchorIndex() const { return m_anchorIndex; }
    gePoint2 GetAnchor() const { return {m_anchorX, m_anchorY}; }
    double GetWidth() const { return m_width; }
    double GetHeight() const { return m_height; }
    int GetCornerKind() const { return m_cornerKind; }
    double GetCornerRadius() const { return m_cornerRadius; }
    const char* SettingsSection() const;

    // Data exchange: members from the controls, or controls from the members.
    void TakeValues();
    void ShowValues();

protected:
    void OnEditChanged(int id) override;
    void OnClicked(int id) override;

private:
    void LoadSettings();
    void SaveSettings() const;
    void EditSelectedShape(const geBox2& box, double radius);
    void OnSizeChanged();
    void OnAnchorClicked();

    int m_anchorIndex = 4;
    double m_anchorX = 0.0;
    double m_anchorY = 0.0;
    double m_width = 10.0;
    double m_height = 10.0;
    int m_cornerKind = kxCornerSquare;
    double m_cornerRadius = 0.0;
    bool m_rectangle;
};

class CCircleForm : public kxDrawingFormBase,
                    public kxDrawingPanelForm,
                    public kxCircleFormSeam,
                    public kxSelectionMonitor {
public:
    explicit CCircleForm(DocumentSource activeDocument);
    ~CCircleForm() override;

    bool IsExclusiveForm() const override { return true; }

    bool OnInitDialog();
    bool UpdateControls();
    void OnClose();
    // Label 1011 shows the chosen button's first letter and ":".
    void UpdateSizeText();

    // --- kxSelectionMonitor
    void OnChanged() override;

    // --- kxCircleFormSeam
    void SetCircleFromPoints(const geBox2& box) override;
    void SetCentre(const gePoint2& point) override;
    void CreateOrUpdateCircle(bool selectAfter) override;
    bool IsCircleObject(kxCadObject* object) override;

    // The one selected circle: the box whose diagonal is its diameter.
    bool GetSelectedCircle(geBox2& box);
    bool IsCentreMoved(const geBox2& box, double tolerance) const;

    // Radius or diameter, shared by every circle form of the session.
    static int& UseDiameter();

    double GetRadius() const { return m_radius; }
    gePoint2 GetCentre() const { return {m_centreX, m_centreY}; }

    void TakeValues();
    void ShowValues();

protected:
    void OnEditChanged(int id) override;
    void OnClicked(int id) override;

private:
    void LoadSettings();
    void SaveSettings() const;
    void EditSelectedCircle(const geBox2& box);
    void showPictures();

    double m_radius = 0.0;
    double m_centreX = 0.0;
    double m_centreY = 0.0;
    std::string m_radiusCaption;
    std::string m_diameterCaption;
};

// The section "uiCircleForm" for other parts of the program (the tool
// database keeps some defaults there): the stored double, or the default.
double GetCircleFormSetting(const char* key, double defaultValue);
void WriteCircleFormSetting(const char* key, double value);

// Replaces old (selected, in the design) by made under one undo step of
// textId: made takes old's attributes and GUID and goes onto old's layer (or
// the active one), shown; then made is selected. False when no layer takes it.
bool kxReplaceShape(kxDrawingDocument* document, kxCadObject* old, std::unique_ptr<kxCadObject> made,
                    StringId textId);
