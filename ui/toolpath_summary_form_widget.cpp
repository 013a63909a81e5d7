/*
 * Builds the machining time form and keeps it in step with the ToolpathSummaryForm it inherits.
 * Edits go one way, from a control's signal to the logic's handler, and Apply then brings the
 * results back to the controls. BuildTemplate has to run before Apply can show anything, because
 * it creates the controls that Apply fills.
 */
#include "ui/toolpath_summary_form_widget.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "ui/form_binding.h"
#include "ui/task_panel.h"
#include "ui/toolpath_list.h"

ToolpathSummaryFormWidget::ToolpathSummaryFormWidget(mcToolpathManager* manager, QWidget* parent)
    : utTaskPanelDlg(parent), ToolpathSummaryForm(manager)
{
    SetExclusive(true);
}

// Answers false for any template id but its own, before a single control is made.
bool ToolpathSummaryFormWidget::BuildTemplate(int templateId)
{
    if (templateId != IDD_TOOLPATH_SUMMARY_FORM.value)
        return false;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(
        uiNamed(new QLabel(QStringLiteral("Total machining time"), this), IDC_SUMMARY_TOTAL_CAPTION.value));
    auto* total = uiNamed(new QLabel(this), IDC_SUMMARY_TOTAL_TIME.value);
    QFont bold = total->font();
    bold.setBold(true);
    total->setFont(bold);
    layout->addWidget(total);
    layout->addWidget(
        uiNamed(new QLabel(QStringLiteral("Individual  machining times"), this), IDC_SUMMARY_TIMES_CAPTION.value));
    m_times = uiNamed(new QPlainTextEdit(this), IDC_SUMMARY_TIMES.value);
    m_times->setReadOnly(true);
    m_times->setMinimumHeight(160);
    // The stretch of 1 gives spare height to the list of times, while the other rows keep their
    // natural height.
    layout->addWidget(m_times, 1);
    layout->addWidget(uiNamed(new QLabel(QStringLiteral("Time estimates based on ...."), this),
                              IDC_SUMMARY_BASIS_CAPTION.value));
    auto* grid = new QGridLayout;
    auto* rapidLabel = new QLabel(QStringLiteral("Rapid Rate"), this);
    auto* rapid = uiNamed(new QLineEdit(this), IDC_SUMMARY_RAPID_RATE.value);
    rapidLabel->setBuddy(rapid);
    m_units = uiNamed(new QComboBox(this), IDC_SUMMARY_RAPID_UNITS.value);
    // The position of a name in kRateUnitNames is the index that goes to OnRapidUnitsChanged and
    // comes back from RapidUnits, so the order of the names matters.
    for (const char* unit : kRateUnitNames)
        m_units->addItem(QString::fromUtf8(unit));
    auto* factorLabel = new QLabel(QStringLiteral("Scale Factor"), this);
    auto* factor = uiNamed(new QLineEdit(this), IDC_SUMMARY_SCALE_FACTOR.value);
    factorLabel->setBuddy(factor);
    grid->addWidget(rapidLabel, 0, 0);
    grid->addWidget(rapid, 0, 1);
    grid->addWidget(m_units, 0, 2);
    grid->addWidget(factorLabel, 1, 0);
    grid->addWidget(factor, 1, 1);
    layout->addLayout(grid);
    auto* close = uiNamed(new QPushButton(QStringLiteral("Close"), this), IDC_FORM_CLOSE.value);
    close->setAutoDefault(false);
    layout->addWidget(close);

    // textEdited is emitted for the user's typing but not for setText, so text written by the
    // program does not come back here as an edit.
    connect(rapid, &QLineEdit::textEdited, this, [this](const QString& text) {
        OnRapidRateEdited(text.toStdString());
        Apply();
    });
    connect(factor, &QLineEdit::textEdited, this, [this](const QString& text) {
        OnScaleFactorEdited(text.toStdString());
        Apply();
    });
    // activated is likewise emitted for the user's choice alone; the setCurrentIndex call in Apply
    // does not trigger it.
    connect(m_units, &QComboBox::activated, this, [this](int index) {
        OnRapidUnitsChanged(index);
        Apply();
    });
    connect(close, &QPushButton::clicked, this, &ToolpathSummaryFormWidget::OnClose);
    uiFormBinding(this, &Controls())
        .SetTabOrder({IDC_SUMMARY_TIMES.value, IDC_SUMMARY_RAPID_RATE.value, IDC_SUMMARY_RAPID_UNITS.value,
                      IDC_SUMMARY_SCALE_FACTOR.value, IDC_FORM_CLOSE.value});
    return true;
}

bool ToolpathSummaryFormWidget::OnInitDialog()
{
    if (!utTaskPanelDlg::OnInitDialog())
        return false;
    Apply();
    return true;
}

void ToolpathSummaryFormWidget::Apply()
{
    // Before BuildTemplate has run there is nothing to fill. m_times is created before m_units, so
    // testing m_units covers both.
    if (m_units == nullptr)
        return;
    m_units->setCurrentIndex(RapidUnits());
    const QString times = QString::fromStdString(TimesText());
    // Setting the text resets the cursor and the scroll position, so it is replaced only when it
    // differs.
    if (m_times->toPlainText() != times)
        m_times->setPlainText(times);
    uiFormBinding(this, &Controls()).Apply();
}

void ToolpathSummaryFormWidget::OnClose()
{
    // The logic decides first; if OnCloseForm returns false the form stays in the panel.
    if (OnCloseForm())
        uiCloseToolpathPanelForm();
}
