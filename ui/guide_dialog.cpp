/*
 * Moves, locks, deletes and copies one guide line of a drawing. The logic class works on control
 * states held as text and flags, while the dialog class builds the Qt controls, passes each user
 * action to the logic and then mirrors the states back with Apply(). Typed text becomes numbers in
 * readControls(), and numbers become text again in showValues(). The last applied position is the
 * base against which moves and new guides are measured. The count and offset for relative copies
 * live in the session state, outside the dialog object.
 */
#include "ui/guide_dialog.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QCheckBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "cad/drawing_document.h"
#include "cad/guide_line.h"
#include "cad/view.h"
#include "core/app_message_box.h"
#include "core/number_text.h"
#include "core/session_state.h"
#include "generated/string_ids.h"
#include "platform/app_services.h"
#include "platform/string_table.h"
#include "ui/form_binding.h"

namespace {

using G = uiGuidePropertiesLogic;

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

// Returns a reference into the session state, so writing through it keeps the count after this
// object is gone. RelativeOffset() works the same way.
int& uiGuidePropertiesLogic::RelativeCount()
{
    return sessionState().forms.guideRelativeCount;
}

double& uiGuidePropertiesLogic::RelativeOffset()
{
    return sessionState().forms.guideRelativeOffset;
}

// A guide's position is the one coordinate that moves it sideways: x for a vertical guide, y for a
// horizontal one. A guide at point (3, 7) gives 3 when vertical and 7 when horizontal; other kinds
// give 0.
double uiGuidePropertiesLogic::GuidePosition(const kxGuideLine& guide)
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

uiGuidePropertiesLogic::uiGuidePropertiesLogic(kxGuideLine* guide, kxCadImageView* view, kxDrawingDocument* document)
    : m_guide(guide), m_view(view), m_document(document)
{
    // All three positions start equal, so the difference that enables the Apply button starts at
    // 0. A null guide starts them at 0.
    const double position = guide != nullptr ? GuidePosition(*guide) : 0.0;
    m_absolutePosition = m_newPosition = m_appliedPosition = position;
}

void uiGuidePropertiesLogic::OnInitDialog()
{
    // The mode has to be set before showValues(), which uses it to choose the number shown in the
    // shared position/offset edit.
    m_absoluteMode = true;
    m_controls.Edit(kLock).checked = m_guide != nullptr && m_guide->IsLocked();
    m_controls.Edit(kAbsolute).checked = true;
    m_controls.Edit(kRelative).checked = false;
    showValues();
    updateEnabledStates();
}

void uiGuidePropertiesLogic::readControls()
{
    m_newPosition = ParseWindowDouble(m_controls.Control(kNewPosition).text);
    // One edit serves both modes, so its number goes to the absolute position or to the offset,
    // and the value of the other mode stays untouched.
    const double value = ParseWindowDouble(m_controls.Control(kPositionOrOffset).text);
    if (m_absoluteMode) {
        m_absolutePosition = value;
    } else {
        RelativeOffset() = value;
    }
    // The count is forced into 1 to kMaxCount here, so a typed 0 is stored as 1 and the loop in
    // OnCreate() runs at least once.
    RelativeCount() = std::clamp(ParseWindowInt(m_controls.Control(kCount).text), 1, kMaxCount);
}

void uiGuidePropertiesLogic::showValues()
{
    const std::string units = unitsText();
    // Read from the guide itself, not from the edited values, so it changes only when the guide
    // has moved or another one is selected.
    m_controls.Edit(kCurrentPosition).text =
        lengthText(m_guide != nullptr ? GuidePosition(*m_guide) : 0.0) + " " + units;
    m_controls.Edit(kNewPosition).text = lengthText(m_newPosition);
    m_controls.Edit(kPositionOrOffset).text = lengthText(m_absoluteMode ? m_absolutePosition : RelativeOffset());
    m_controls.Edit(kCount).text = FormatWindowInt(RelativeCount());
    m_controls.Edit(kNewUnits).text = units;
    m_controls.Edit(kPositionUnits).text = units;
}

void uiGuidePropertiesLogic::updateEnabledStates()
{
    // The count has a meaning only for relative copies, so its label, edit and arrows are disabled
    // in absolute mode.
    for (int id : {kNumberLabel, kCount, kSpin}) {
        m_controls.Edit(id).enabled = !m_absoluteMode;
    }
    m_controls.Edit(kApply).enabled = std::fabs(m_newPosition - m_appliedPosition) > kMoveTolerance;
}

void uiGuidePropertiesLogic::OnEditChanged(int id, const std::string& text)
{
    m_controls.Edit(id).text = text;
    // Only the new position is parsed at once, because the Apply button depends on it. The other
    // edits are kept as text until a later action reads them.
    if (id == kNewPosition) {
        readControls();
        updateEnabledStates();
    }
}

void uiGuidePropertiesLogic::OnLockClicked(bool checked)
{
    m_controls.Edit(kLock).checked = checked;
    // The lock takes effect on the guide at once, without waiting for OnApply().
    if (m_guide != nullptr && m_guide->IsLocked() != checked) {
        m_guide->SetLocked(checked);
    }
    readControls();
    updateEnabledStates();
}

void uiGuidePropertiesLogic::OnApply()
{
    // Reading comes first so that the move uses the text as it stands now.
    readControls();
    if (m_guide != nullptr) {
        // Starts from the guide's own point, so the coordinate along the guide is kept. A vertical
        // guide at (10, 4) with a new position of 12 goes to (12, 4); a guide of another kind
        // keeps its point.
        gePoint2 point = m_guide->GetPoint();
        if (m_guide->GetKind() == kxGuideVertical) {
            point.x = m_newPosition;
        } else if (m_guide->GetKind() == kxGuideHorizontal) {
            point.y = m_newPosition;
        }
        m_guide->SetPoint(point);
        m_guide->SetLocked(m_controls.Control(kLock).checked);
    }
    // The moved position becomes the new base: the difference tested by updateEnabledStates() is 0
    // again, and relative copies now count from here.
    m_appliedPosition = m_absolutePosition = m_newPosition;
    if (m_view != nullptr) {
        m_view->InvalidateAll(true);
    }
    showValues();
    updateEnabledStates();
}

void uiGuidePropertiesLogic::OnDelete()
{
    if (m_document != nullptr && m_guide != nullptr) {
        m_document->DeleteGuideLine(m_view, m_guide, true);
    }
    // The pointer is dropped even when no document was there to delete the guide. The handlers
    // test it for null, so a later call does not touch the deleted guide.
    m_guide = nullptr;
}

void uiGuidePropertiesLogic::OnAbsoluteClicked()
{
    // The shared edit changes its meaning with the mode, so its text is replaced by the stored
    // number of the mode being entered.
    m_controls.Edit(kPositionOrOffset).text = lengthText(m_absolutePosition);
    m_absoluteMode = true;
    m_controls.Edit(kAbsolute).checked = true;
    m_controls.Edit(kRelative).checked = false;
    updateEnabledStates();
}

void uiGuidePropertiesLogic::OnRelativeClicked()
{
    m_controls.Edit(kPositionOrOffset).text = lengthText(RelativeOffset());
    m_absoluteMode = false;
    m_controls.Edit(kAbsolute).checked = false;
    m_controls.Edit(kRelative).checked = true;
    updateEnabledStates();
}

void uiGuidePropertiesLogic::OnSpin(int step)
{
    // Starts from the text in the edit, so a number typed but not yet read is counted on.
    const int count = std::clamp(ParseWindowInt(m_controls.Control(kCount).text), 1, kMaxCount);
    // A step of 0 or less raises the count and a positive one lowers it, by one whatever its size.
    // From 3, step -1 gives 4 if kMaxCount allows it, and step 1 gives 2; from 1, step 1 stays at
    // 1.
    RelativeCount() = std::clamp(step <= 0 ? count + 1 : count - 1, 1, kMaxCount);
    m_controls.Edit(kCount).text = FormatWindowInt(RelativeCount());
}

// Takes the angle of the selected guide, which makes the copy parallel; m_guide must not be null.
// The caller owns the returned pointer, and OnCreate() wraps it in a unique_ptr at once.
kxGuideLine* uiGuidePropertiesLogic::makeGuide(double x, double y, bool locked)
{
    auto guide = std::make_unique<kxGuideLine>(x, y, m_guide->GetAngle());
    guide->SetLocked(locked);
    return guide.release();
}

void uiGuidePropertiesLogic::OnCreate()
{
    readControls();
    if (m_guide == nullptr || m_document == nullptr) {
        return;
    }
    const bool locked = m_controls.Control(kLock).checked;
    const gePoint2 point = m_guide->GetPoint();
    if (m_absoluteMode) {
        // A guide closer than the tolerance to the base would lie on top of the selected one, so
        // none is added.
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
        // The guide now belongs to the document, and the dialog goes on with the new one as its
        // selected guide. If none is returned, the old one stays selected.
        if (added != nullptr) {
            m_guide = added;
        }
        showValues();
        updateEnabledStates();
        return;
    }
    // With an offset of 0 all the copies would fall on the selected guide, so the user is warned
    // and nothing is added.
    if (RelativeOffset() == 0.0) {
        AppMessageBoxFromResource(IDS_GUIDE_OFFSET_NOT_ZERO, kWarningStyle);
        return;
    }
    const bool horizontal = m_guide->GetKind() == kxGuideHorizontal;
    for (int i = 1; i <= RelativeCount(); ++i) {
        // Each copy is measured from the base, not from the copy before it, so rounding does not
        // add up. Base 10, offset 2.5 and count 3 give 12.5, 15 and 17.5; a negative offset goes
        // to the other side.
        const double value = m_appliedPosition + i * RelativeOffset();
        std::unique_ptr<kxGuideLine> guide(horizontal ? makeGuide(point.x, value, locked)
                                                      : makeGuide(value, point.y, locked));
        m_document->AddGuideLine(std::move(guide), m_view, false);
    }
    // One repaint after the loop serves all the copies. The selected guide stays the same in this
    // mode.
    if (m_view != nullptr) {
        m_view->InvalidateAll(true);
    }
}

uiGuidePropertiesDialog::uiGuidePropertiesDialog(kxGuideLine* guide, kxCadImageView* view,
                                                 kxDrawingDocument* document, QWidget* parent)
    : QDialog(parent), m_logic(guide, view, document)
{
    setWindowTitle(QString::fromStdString(appString(IDS_GUIDE_DIALOG_CAPTION)));
    auto* layout = new QVBoxLayout(this);
    auto bold = [this](const QString& caption, int id) {
        auto* label = uiNamed(new QLabel(caption, this), id);
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
        return label;
    };
    layout->addWidget(bold(QStringLiteral("Selected Guide"), G::kSelectedLabel));
    auto* top = new QGridLayout;
    top->addWidget(uiNamed(new QLabel(QStringLiteral("Current Position"), this), G::kCurrentLabel), 0, 0);
    // A placeholder text; the first Apply() replaces it with the guide's position and units.
    top->addWidget(uiNamed(new QLabel(QStringLiteral("123.4567 inches"), this), G::kCurrentPosition), 0, 1, 1, 2);
    auto* newLabel = uiNamed(new QLabel(QStringLiteral("New Position"), this), G::kNewLabel);
    auto* newPosition = uiNamed(new QLineEdit(this), G::kNewPosition);
    newLabel->setBuddy(newPosition);
    top->addWidget(newLabel, 1, 0);
    top->addWidget(newPosition, 1, 1);
    top->addWidget(uiNamed(new QLabel(QStringLiteral("inches"), this), G::kNewUnits), 1, 2);
    layout->addLayout(top);
    auto* lock = uiNamed(new QCheckBox(QStringLiteral("Lock guide (prevent dragging)"), this), G::kLock);
    layout->addWidget(lock);
    auto* row = new QHBoxLayout;
    auto* remove = uiNamed(new QPushButton(QStringLiteral("Delete Guide"), this), G::kDelete);
    auto* apply = uiNamed(new QPushButton(QStringLiteral("Apply"), this), G::kApply);
    apply->setDefault(true);
    row->addWidget(remove);
    row->addWidget(apply);
    layout->addLayout(row);

    layout->addWidget(bold(QStringLiteral("Create New Parallel Guide(s)"), G::kCreateLabel));
    auto* absolute = uiNamed(new QRadioButton(QStringLiteral("Absolute position"), this), G::kAbsolute);
    auto* relative = uiNamed(new QRadioButton(QStringLiteral("Relative to guide"), this), G::kRelative);
    layout->addWidget(absolute);
    layout->addWidget(relative);
    auto* grid = new QGridLayout;
    auto* numberLabel = uiNamed(new QLabel(QStringLiteral("Number:"), this), G::kNumberLabel);
    auto* count = uiNamed(new QLineEdit(this), G::kCount);
    // The validator lets 0 through, and numbers up to 99999; the logic brings them into its own
    // range when it reads them. The edit is the validator's parent and deletes it.
    count->setValidator(new QIntValidator(0, 99999, count));
    // Only its arrows matter: each step is read and the count written back.
    auto* spin = uiNamed(new QSpinBox(this), G::kSpin);
    // The range reaches to both sides of 0, where the value rests, so both arrows can always step.
    spin->setRange(-1000000, 1000000);
    spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    spin->setFixedWidth(20);
    numberLabel->setBuddy(count);
    grid->addWidget(numberLabel, 0, 0);
    grid->addWidget(count, 0, 1);
    grid->addWidget(spin, 0, 2);
    auto* positionLabel = uiNamed(new QLabel(QStringLiteral("Position / Offset"), this), G::kPositionLabel);
    auto* position = uiNamed(new QLineEdit(this), G::kPositionOrOffset);
    positionLabel->setBuddy(position);
    grid->addWidget(positionLabel, 1, 0);
    grid->addWidget(position, 1, 1);
    grid->addWidget(uiNamed(new QLabel(QStringLiteral("inches"), this), G::kPositionUnits), 1, 2);
    layout->addLayout(grid);
    auto* create = uiNamed(new QPushButton(QStringLiteral("Create New Guides(s)"), this), G::kCreate);
    auto* close = uiNamed(new QPushButton(QStringLiteral("Close"), this), G::kClose);
    // Push buttons in a dialog are auto-default, so one with the focus would take the Enter key.
    // Turning this off for the three leaves Enter to the Apply button.
    for (QPushButton* plain : {remove, create, close}) {
        plain->setAutoDefault(false);
    }
    layout->addWidget(create);
    layout->addWidget(close);

    // textChanged also fires when Apply() sets the text, so the flag is tested to keep such a
    // change from coming back as user input.
    connect(newPosition, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_applying) {
            m_logic.OnEditChanged(G::kNewPosition, text.toStdString());
            Apply();
        }
    });
    for (QLineEdit* edit : {count, position}) {
        const int id = edit == count ? G::kCount : G::kPositionOrOffset;
        // textEdited fires only for the user's own typing, so no flag is needed. The text is just
        // stored, and no other control depends on it yet.
        connect(edit, &QLineEdit::textEdited, this, [this, id](const QString& text) {
            m_logic.OnEditChanged(id, text.toStdString());
        });
    }
    connect(lock, &QCheckBox::clicked, this, [this](bool on) {
        m_logic.OnLockClicked(on);
        Apply();
    });
    connect(apply, &QPushButton::clicked, this, [this] {
        m_logic.OnApply();
        Apply();
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        m_logic.OnDelete();
        // The result code lets the caller tell a deletion from a plain close, which ends in
        // reject(). No Apply() is needed as the dialog is closing.
        done(G::kDeletedResult);
    });
    connect(absolute, &QRadioButton::clicked, this, [this] {
        m_logic.OnAbsoluteClicked();
        Apply();
    });
    connect(relative, &QRadioButton::clicked, this, [this] {
        m_logic.OnRelativeClicked();
        Apply();
    });
    connect(spin, &QSpinBox::valueChanged, this, [this, spin](int value) {
        if (m_applying) {
            return;
        }
        // The arrows move the value away from 0; which way is the step.
        m_logic.OnSpin(-value);
        // Setting the value back to 0 fires valueChanged again. Without the flag that would reach
        // OnSpin() as step 0, which counts up.
        m_applying = true;
        spin->setValue(0);
        m_applying = false;
        Apply();
    });
    connect(create, &QPushButton::clicked, this, [this] {
        m_logic.OnCreate();
        Apply();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The states must be filled before they are mirrored. The signals are already connected, so
    // the flag set in Apply() matters from this first call on.
    m_logic.OnInitDialog();
    Apply();
}

// Ends by clearing the flag, not by restoring its earlier value, so a caller that sets the flag
// itself must be done with it before calling this.
void uiGuidePropertiesDialog::Apply()
{
    m_applying = true;
    uiFormBinding(this, &m_logic.Controls()).Apply();
    m_applying = false;
}
