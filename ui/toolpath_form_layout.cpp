/*
 * Builds the controls that toolpath forms have in common and stacks them in one vertical layout,
 * so the order of calls is the order on screen. Small makers create child widgets of the form, Row
 * and Add place them, and the larger Add methods combine both into whole sections. Signals are
 * connected with the form as context and carry copies of the actions, so the connections do not
 * depend on this builder staying alive.
 */
#include "ui/toolpath_form_layout.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "generated/control_ids.h"
#include "machining/form_control_ids.h"
#include "ui/form_binding.h"
#include "ui/task_panel.h"
#include "ui/task_panel_dlg.h"

namespace {

// Ids the forms share by number with dialogs named first.
using mcformids::kCalculate;
using mcformids::kClose;

// The pictures' sizes, as scripts/make-icons draws them.
constexpr int kDepthPictureWidth = 64;
constexpr int kDepthPictureHeight = 48;
constexpr int kToolPictureSize = 32;
constexpr int kRampPictureWidth = 64;
constexpr int kRampPictureHeight = 32;

void makeBold(QWidget* widget)
{
    QFont font = widget->font();
    font.setBold(true);
    widget->setFont(font);
}

// Calling an empty std::function throws, so a button whose action was not supplied does nothing
// instead.
void call(const std::function<void()>& action)
{
    if (action) {
        action();
    }
}

}  // namespace

// The new layout installs itself on the form, which must not have one yet and owns it from then
// on.
uiToolpathFormLayout::uiToolpathFormLayout(QWidget* form, uiToolpathFormActions actions)
    : m_form(form), m_layout(new QVBoxLayout(form)), m_actions(std::move(actions))
{
}

QLabel* uiToolpathFormLayout::Label(const char* text, ControlId id) const
{
    return uiNamed(new QLabel(QString::fromLatin1(text), m_form), id.value);
}

QLabel* uiToolpathFormLayout::Bold(const char* text, ControlId id) const
{
    QLabel* caption = Label(text, id);
    makeBold(caption);
    return caption;
}

// Carries no id, so it suits fixed text that no code has to find again.
QLabel* uiToolpathFormLayout::Caption(const char* text) const
{
    return new QLabel(QString::fromLatin1(text), m_form);
}

QLineEdit* uiToolpathFormLayout::Edit(ControlId id) const
{
    auto* line = uiNamed(new QLineEdit(m_form), id.value);
    // textEdited reports the user's typing but not setText, so a form can write values into the
    // edit without being told of a change.
    QObject::connect(line, &QLineEdit::textEdited, m_form,
                     [changed = m_actions.editChanged, id](const QString& text) {
                         if (changed) {
                             changed(id, text.toStdString());
                         }
                     });
    return line;
}

QRadioButton* uiToolpathFormLayout::Radio(const char* text, ControlId id, bool bold) const
{
    auto* button = uiNamed(new QRadioButton(QString::fromLatin1(text), m_form), id.value);
    // Qt would otherwise treat all radio buttons of the form as one group, and choosing a cut
    // direction would clear unrelated choices. In return the buttons do not clear each other, so
    // the code handling the click must set the checks.
    button->setAutoExclusive(false);
    if (bold) {
        makeBold(button);
    }
    return button;
}

// Unlike the other makers this one places its widget at once, so the result must not go to Row or
// Add again.
QCheckBox* uiToolpathFormLayout::Check(const char* text, ControlId id, bool bold) const
{
    auto* box = uiNamed(new QCheckBox(QString::fromLatin1(text), m_form), id.value);
    if (bold) {
        makeBold(box);
    }
    m_layout->addWidget(box);
    return box;
}

QLabel* uiToolpathFormLayout::Picture(ControlId id, int width, int height) const
{
    return uiPictureLabel(m_form, id.value, width, height);
}

void uiToolpathFormLayout::Row(std::initializer_list<QWidget*> widgets) const
{
    auto* line = new QHBoxLayout;
    for (QWidget* widget : widgets) {
        line->addWidget(widget);
    }
    // The line is made without a parent; adding it here hands it to the form's layout.
    m_layout->addLayout(line);
}

void uiToolpathFormLayout::Add(QWidget* widget) const
{
    m_layout->addWidget(widget);
}

void uiToolpathFormLayout::AddDepths() const
{
    Add(Bold("Cutting Depths", IDC_PROFILE_DEPTHS_CAPTION));
    // Captions, edits and units in columns with the picture under them:
    // beside them it would not leave the edits room in the panel's width.
    auto* rows = new QGridLayout;
    const std::pair<const char*, std::pair<ControlId, ControlId>> lines[] = {
        {"Start Depth (D)", {IDC_PROFILE_START_DEPTH, IDC_PROFILE_START_DEPTH_UNITS}},
        {"Cut Depth (C)", {IDC_PROFILE_CUT_DEPTH, IDC_PROFILE_CUT_DEPTH_UNITS}},
    };
    int row = 0;
    // Each entry fills one grid row: "Start Depth (D)" gives row 0 with its caption in column 0,
    // its edit in column 1 and an empty units label in column 2.
    for (const auto& [caption, ids] : lines) {
        rows->addWidget(Caption(caption), row, 0);
        rows->addWidget(Edit(ids.first), row, 1);
        rows->addWidget(Label("", ids.second), row, 2);
        ++row;
    }
    // Only the edits' column takes spare width, so captions and units stay as narrow as their
    // text.
    rows->setColumnStretch(1, 1);
    m_layout->addLayout(rows);
    m_layout->addWidget(Picture(IDC_TOOLPATH_DEPTH_PICTURE, kDepthPictureWidth, kDepthPictureHeight), 0,
                        Qt::AlignHCenter);
}

void uiToolpathFormLayout::AddTool() const
{
    Add(Bold("Tool", IDC_PROFILE_TOOL_CAPTION));
    Row({Picture(IDC_TOOLPATH_TOOL_PICTURE, kToolPictureSize, kToolPictureSize), Label("", IDC_PROFILE_TOOL_NAME)});
    auto* select = uiNamed(new QPushButton(QStringLiteral("Select ..."), m_form), IDC_PROFILE_SELECT_TOOL.value);
    auto* edit = uiNamed(new QPushButton(QStringLiteral("Edit ..."), m_form), IDC_PROFILE_EDIT_TOOL.value);
    Row({select, edit});
    QObject::connect(select, &QPushButton::clicked, m_form, [action = m_actions.selectTool] { call(action); });
    QObject::connect(edit, &QPushButton::clicked, m_form, [action = m_actions.editTool] { call(action); });
}

// The caller makes the caption, so its wording and id can differ between forms. Climb reports 0
// and Conventional 1, on user clicks only, not on setChecked. choose must not be empty, as it is
// called directly and not through call().
void uiToolpathFormLayout::AddCutDirection(QLabel* caption, const std::function<void(int direction)>& choose) const
{
    Add(caption);
    QRadioButton* climb = Radio("Climb", IDC_PROFILE_CLIMB, false);
    QRadioButton* conventional = Radio("Conventional", IDC_PROFILE_CONVENTIONAL, false);
    Row({climb, conventional});
    QObject::connect(climb, &QRadioButton::clicked, m_form, [choose] { choose(0); });
    QObject::connect(conventional, &QRadioButton::clicked, m_form, [choose] { choose(1); });
}

void uiToolpathFormLayout::AddRampDistance(ControlId unitsCaption) const
{
    // Only the units label's id varies; the other ids are fixed, so a form should hold this row
    // once.
    Row({Label("Distance", IDC_PROFILE_RAMP_DISTANCE_CAPTION), Edit(IDC_PROFILE_RAMP_DISTANCE),
         Label("", unitsCaption), Picture(IDC_TOOLPATH_RAMP_PICTURE, kRampPictureWidth, kRampPictureHeight)});
}

void uiToolpathFormLayout::AddPositionAndName() const
{
    Row({Caption("Safe Z"), Label("", IDC_PROFILE_SAFE_Z)});
    // The home position's three coordinates take a line of their own.
    Add(Caption("Home Position"));
    Add(Label("", IDC_PROFILE_HOME));
    // The name reports through the same editChanged action as the depths and is told apart by its
    // id.
    Row({Caption("Name:"), Edit(IDC_PROFILE_NAME)});
}

void uiToolpathFormLayout::AddCalculateAndClose() const
{
    auto* calculate = uiNamed(new QPushButton(QStringLiteral("Calculate"), m_form), kCalculate.value);
    auto* close = uiNamed(new QPushButton(QStringLiteral("Close"), m_form), kClose.value);
    Row({calculate, close});
    // Covers every push button the form has so far, including Select and Edit, so this section
    // belongs after the others. In a dialog, Enter typed in an edit could otherwise press one of
    // them.
    for (QPushButton* button : m_form->findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
    }
    QObject::connect(calculate, &QPushButton::clicked, m_form, [action = m_actions.calculate] { call(action); });
    QObject::connect(close, &QPushButton::clicked, m_form, [action = m_actions.close] { call(action); });
}
