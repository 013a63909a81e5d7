#pragma once
// The guide properties dialog (476): moves, locks or deletes one guide line
// and makes new guides parallel to it, at an absolute position or at a
// count of offsets from it. This is its headless half; its modal dialog is
// uiGuidePropertiesDialogWidget (ui/guide_dialog_widget.h).

#include <string>

#include "core/form_controls.h"

class kxCadImageView;
class kxDrawingDocument;
class kxGuideLine;

class uiGuidePropertiesDialog {
public:
    enum Control : int {
        kClose = 2,
        kLock = 1000,
        kPositionOrOffset = 1005,
        kCreate = 1026,
        kPositionUnits = 1062,
        kApply = 1139,
        kNewPosition = 1531,
        kDelete = 1532,
        kCreateLabel = 1533,
        kAbsolute = 1534,
        kRelative = 1535,
        kNumberLabel = 1536,
        kCount = 1537,
        kSpin = 1538,
        kCurrentLabel = 1539,
        kNewUnits = 1540,
        kSelectedLabel = 1541,
        kNewLabel = 1542,
        kCurrentPosition = 1543,
        kPositionLabel = 1544,
    };
    // The dialog's end code after Delete Guide.
    static constexpr int kDeletedResult = 8;
    // Apply is offered only for a move larger than this (drawing units).
    static constexpr double kMoveTolerance = 0.001;
    static constexpr int kMaxCount = 999;

    uiGuidePropertiesDialog(kxGuideLine* guide, kxCadImageView* view, kxDrawingDocument* document);

    // Shared by every dialog of the session: the count of relative guides
    // (1..999) and their offset.
    static int& RelativeCount();
    static double& RelativeOffset();

    // The guide's position: X of a vertical guide, Y of a horizontal one, 0
    // for an inclined one.
    static double GuidePosition(const kxGuideLine& guide);

    void OnInitDialog();
    void OnEditChanged(int id, const std::string& text);
    void OnLockClicked(bool checked);
    void OnApply();
    // Deletes the guide through the document; the dialog then ends with kDeletedResult.
    void OnDelete();
    void OnAbsoluteClicked();
    void OnRelativeClicked();
    // A spin step: up for a step of zero or below, down otherwise.
    void OnSpin(int step);
    void OnCreate();

    const utFormControls& Controls() const { return m_controls; }
    kxGuideLine* Guide() const { return m_guide; }
    bool IsAbsoluteMode() const { return m_absoluteMode; }
    double AppliedPosition() const { return m_appliedPosition; }

private:
    void readControls();
    void showValues();
    void updateEnabledStates();
    kxGuideLine* makeGuide(double x, double y, bool locked);

    kxGuideLine* m_guide;
    kxCadImageView* m_view;
    kxDrawingDocument* m_document;
    bool m_absoluteMode = true;
    double m_absolutePosition;
    double m_newPosition;
    double m_appliedPosition;
    utFormControls m_controls;
};
