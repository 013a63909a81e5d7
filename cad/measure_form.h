#pragma once
// The logic of the "Measure / Inspect" form (dialog 348): it shows what the
// measure tool reports, in the application's units, and switches the tool
// between measuring two points and picking spans. It measures nothing
// itself. While it lives the measure tool is current; when it goes the
// select tool returns.

#include <string>

#include "cad/drawing_form_base.h"
#include "cad/measure_tool.h"
#include "cad/view_seams.h"

class uiMeasureForm : public kxDrawingFormBase, public kxDrawingPanelForm, public kxMeasureToolMonitor {
public:
    explicit uiMeasureForm(DocumentSource activeDocument);
    ~uiMeasureForm() override;

    bool IsExclusiveForm() const override { return true; }

    bool OnInitDialog();
    void OnPointsClicked();
    void OnSpansClicked();
    void OnClose();

    // --- kxMeasureToolMonitor
    void OnMeasureChanged(kxMeasureTool* tool) override;

    // The value texts, by their formats (decimals by the units flag).
    static std::string LengthText(double value, const std::string& units);
    static std::string AngleText(double degrees, const std::string& degreesText);
    // Degrees anticlockwise from +X to the direction, in (-180, 180].
    static double DirectionDegrees(const gePoint2& direction);

protected:
    void OnClicked(int id) override;

private:
    void emptyValues(std::initializer_list<int> ids);
    void hidePictures();
    void hideSpanGroups();
    void setPointControls(bool enabled);
    void setSpanControls(bool enabled);
    void showPoints(kxMeasureTool* tool);
    void showSpan(kxMeasureTool* tool);
    kxMeasureTool* currentMeasureTool() const;

    std::string m_units;
    std::string m_degrees;
    std::string m_line;
    std::string m_arc;
    std::string m_bezier;
    std::string m_squareMm;
    std::string m_squareInches;
};
