/*
 * Runs the logic behind the guide properties dialog on a set of control values, without a window.
 * Handlers take typed text in through readControls, act on the guide or the document, then write
 * back through showValues and updateEnabledStates. One text field serves as both absolute position
 * and relative offset, and m_absoluteMode decides which value it stands for. m_appliedPosition is
 * the reference point: Apply is enabled by the distance from it, and new guides are checked
 * against it or spaced from it.
 */
#include "cad/guide_dialog.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "cad/drawing_document.h"
#include "cad/guide_line.h"
#include "cad/view.h"
#include "core/app_message_box.h"
#include "core/number_text.h"
#include "core/session_state.h"
#include "generated/string_ids.h"
#include "platform/app_services.h"
#include "platform/string_table.h"

namespace {

using G = uiGuidePropertiesDialog;

// The application message box's style of this warning.
constexpr unsigned kWarningStyle = 128;

std::string unitsText()
{
    return appString(appIsMetric() ? IDS_UNITS_MM : IDS_UNITS_INCHES);
}

std::string lengthText(double value)
{
    return FormatWindowDouble(value, appIsMetric(), -1);
}

}  // namespace

int& uiGuidePropertiesDialog::RelativeCount()
{
    // Hands out a reference into the session state, so an assignment through it outlives this
    // dialog and is what the next one shows.
    return sessionState().forms.guideRelativeCount;
}

double& uiGuidePropertiesDialog::RelativeOffset()
{
    return sessionState().forms.guideRelativeOffset;
}

double uiGuidePropertiesDialog::GuidePosition(const kxGuideLine& guide)
{
    switch (guide.GetKind()) {
    case kxGuideVertical:
        return guide.GetPoint().x;
    case kxGuideHorizontal:
        return guide.GetPoint().y;
    default:
        return 0.0;
    }
}

uiGuidePropertiesDialog::uiGuidePropertiesDialog(kxGuideLine* guide, kxCadImageView* view, kxDrawingDocument* document)
    : m_guide(guide), m_view(view), m_document(document)
{
    const double position = guide != nullptr ? GuidePosition(*guide) : 0.0;
    // All three start equal, so Apply is disabled at first and an absolute Create does nothing
    // until a different position is entered.
    m_absolutePosition = m_newPosition = m_appliedPosition = position;
}

void uiGuidePropertiesDialog::OnInitDialog()
{
    // The mode is set before showValues, which uses it to choose what the shared field displays.
    // Each dialog opens in absolute mode, while the relative count and offset carry over from the
    // session.
    m_absoluteMode = true;
    m_controls.Edit(kLock).checked = m_guide != nullptr && m_guide->IsLocked();
    m_controls.Edit(kAbsolute).checked = true;
    m_controls.Edit(kRelative).checked = false;
    showValues();
    updateEnabledStates();
}

void uiGuidePropertiesDialog::readControls()
{
    // Has to run before a handler uses the positions, as typing in most fields only stores the
    // text. The shared field goes to the member or the session value according to the mode, and a
    // count outside 1..999 is pulled to the nearer limit.
    m_newPosition = ParseWindowDouble(m_controls.Control(kNewPosition).text);
    const double value = ParseWindowDouble(m_controls.Control(kPositionOrOffset).text);
    if (m_absoluteMode) {
        m_absolutePosition = value;
    } else {
        RelativeOffset() = value;
    }
    RelativeCount() = std::clamp(ParseWindowInt(m_controls.Control(kCount).text), 1, kMaxCount);
}

void uiGuidePropertiesDialog::showValues()
{
    const std::string units = unitsText();
    m_controls.Edit(kCurrentPosition).text =
        lengthText(m_guide != nullptr ? GuidePosition(*m_guide) : 0.0) + " " + units;
    m_controls.Edit(kNewPosition).text = lengthText(m_newPosition);
    m_controls.Edit(kPositionOrOffset).text = lengthText(m_absoluteMode ? m_absolutePosition : RelativeOffset());
    m_controls.Edit(kCount).text = FormatWindowInt(RelativeCount());
    m_controls.Edit(kNewUnits).text = units;
    m_controls.Edit(kPositionUnits).text = units;
}

void uiGuidePropertiesDialog::updateEnabledStates()
{
    for (int id : {kNumberLabel, kCount, kSpin}) {
        m_controls.Edit(id).enabled = !m_absoluteMode;
    }
    // Compares with the last applied position: after 10 was applied, 10.0005 leaves Apply disabled
    // and 10.01 enables it.
    m_controls.Edit(kApply).enabled = std::fabs(m_newPosition - m_appliedPosition) > kMoveTolerance;
}

void uiGuidePropertiesDialog::OnEditChanged(int id, const std::string& text)
{
    m_controls.Edit(id).text = text;
    // Only the new position affects a control's enabled state, so other fields wait until a
    // handler reads them.
    if (id == kNewPosition) {
        readControls();
        updateEnabledStates();
    }
}

void uiGuidePropertiesDialog::OnLockClicked(bool checked)
{
    m_controls.Edit(kLock).checked = checked;
    // The lock takes effect at once, without Apply, and the guide is touched only when its state
    // really differs.
    if (m_guide != nullptr && m_guide->IsLocked() != checked) {
        m_guide->SetLocked(checked);
    }
    readControls();
    updateEnabledStates();
}

void uiGuidePropertiesDialog::OnApply()
{
    readControls();
    if (m_guide != nullptr) {
        gePoint2 point = m_guide->GetPoint();
        // Only the coordinate across the guide changes; the one along it keeps its value.
        if (m_guide->GetKind() == kxGuideVertical) {
            point.x = m_newPosition;
        } else if (m_guide->GetKind() == kxGuideHorizontal) {
            point.y = m_newPosition;
        }
        m_guide->SetPoint(point);
        m_guide->SetLocked(m_controls.Control(kLock).checked);
    }
    // The absolute position follows as well, so an absolute Create straight after Apply finds the
    // guide already there and adds no duplicate.
    m_appliedPosition = m_absolutePosition = m_newPosition;
    if (m_view != nullptr) {
        m_view->InvalidateAll(true);
    }
    showValues();
    updateEnabledStates();
}

void uiGuidePropertiesDialog::OnDelete()
{
    if (m_document != nullptr && m_guide != nullptr) {
        m_document->DeleteGuideLine(m_view, m_guide, true);
    }
    // The pointer is dropped so that handlers called afterwards find no guide; they test for null
    // before using it.
    m_guide = nullptr;
}

void uiGuidePropertiesDialog::OnAbsoluteClicked()
{
    // The field's text and the mode must change together: readControls would otherwise store an
    // offset as a position. The same holds for the switch to relative.
    m_controls.Edit(kPositionOrOffset).text = lengthText(m_absolutePosition);
    m_absoluteMode = true;
    m_controls.Edit(kAbsolute).checked = true;
    m_controls.Edit(kRelative).checked = false;
    updateEnabledStates();
}

void uiGuidePropertiesDialog::OnRelativeClicked()
{
    m_controls.Edit(kPositionOrOffset).text = lengthText(RelativeOffset());
    m_absoluteMode = false;
    m_controls.Edit(kAbsolute).checked = false;
    m_controls.Edit(kRelative).checked = true;
    updateEnabledStates();
}

void uiGuidePropertiesDialog::OnSpin(int step)
{
    // Starts from the text in the field, so a count just typed is respected. It is limited before
    // the step as well as after: 5000 and a step down give 998, and a step up from 999 stays at
    // 999.
    const int count = std::clamp(ParseWindowInt(m_controls.Control(kCount).text), 1, kMaxCount);
    RelativeCount() = std::clamp(step <= 0 ? count + 1 : count - 1, 1, kMaxCount);
    m_controls.Edit(kCount).text = FormatWindowInt(RelativeCount());
}

kxGuideLine* uiGuidePropertiesDialog::makeGuide(double x, double y, bool locked)
{
    // Needs a non-null m_guide, which OnCreate checks first. Copying the angle makes the new guide
    // parallel. The caller owns the returned pointer and must wrap it at once.
    auto guide = std::make_unique<kxGuideLine>(x, y, m_guide->GetAngle());
    guide->SetLocked(locked);
    return guide.release();
}

void uiGuidePropertiesDialog::OnCreate()
{
    readControls();
    if (m_guide == nullptr || m_document == nullptr) {
        return;
    }
    const bool locked = m_controls.Control(kLock).checked;
    const gePoint2 point = m_guide->GetPoint();
    if (m_absoluteMode) {
        // A guide closer than the tolerance to the current one would lie on top of it, so nothing
        // is created and no message appears.
        if (std::fabs(m_absolutePosition - m_appliedPosition) < kMoveTolerance) {
            return;
        }
        gePoint2 at = point;
        if (m_guide->GetKind() == kxGuideVertical) {
            at.x = m_absolutePosition;
        } else if (m_guide->GetKind() == kxGuideHorizontal) {
            at.y = m_absolutePosition;
        }
        std::unique_ptr<kxGuideLine> guide(makeGuide(at.x, at.y, locked));
        kxGuideLine* added = m_document->AddGuideLine(std::move(guide), m_view, true);
        m_appliedPosition = m_absolutePosition;
        // The dialog moves on to the guide just added, so later edits, locks and deletes act on
        // that one. Relative creation keeps the original guide.
        if (added != nullptr) {
            m_guide = added;
        }
        showValues();
        updateEnabledStates();
        return;
    }
    if (RelativeOffset() == 0.0) {
        AppMessageBoxFromResource(IDS_GUIDE_OFFSET_NOT_ZERO, kWarningStyle);
        return;
    }
    const bool horizontal = m_guide->GetKind() == kxGuideHorizontal;
    for (int i = 1; i <= RelativeCount(); ++i) {
        // Multiplies from the applied position instead of adding step by step, so rounding errors
        // do not build up. From 100 with an offset of 25 and a count of 3 the guides land at 125,
        // 150 and 175; a negative offset runs the other way.
        const double value = m_appliedPosition + i * RelativeOffset();
        std::unique_ptr<kxGuideLine> guide(horizontal ? makeGuide(point.x, value, locked)
                                                      : makeGuide(value, point.y, locked));
        m_document->AddGuideLine(std::move(guide), m_view, false);
    }
    // The view is invalidated once after the loop, not for each guide.
    if (m_view != nullptr) {
        m_view->InvalidateAll(true);
    }
}
