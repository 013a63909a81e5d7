/*
 * Holds an editable copy of the machining time settings and shows the times that follow from it.
 * Edits take one path: the copy is changed, ApplySettings hands it to mcToolpath and updates the
 * Close button, then UpdateTimes asks the toolpaths for fresh times. That order matters, since the
 * estimates use the settings mcToolpath was given. The profile is written only in OnCloseForm.
 */
#include "machining/toolpath_summary_form.h"

#include "core/app_profile.h"
#include "core/number_format.h"
#include "core/number_text.h"
#include "machining/toolpath_list.h"

const char* const ToolpathSummaryForm::kRateUnitNames[6] = {"mm/sec",     "mm/min",     "m/min",
                                                                  "inches/sec", "inches/min", "ft/min"};

ToolpathSummaryForm::ToolpathSummaryForm(mcToolpathList* toolpaths)
    : m_toolpaths(toolpaths), m_settings(mcToolpath::GetMachiningTimeSettings())
{
    // Only the text is rounded: a rate of 12.34 shows as 12.3, while the settings keep 12.34 until
    // the user edits it.
    m_controls.Edit(IDC_SUMMARY_RAPID_RATE.value).text = formatFixed(m_settings.rapidRate, 1);
    m_controls.Edit(IDC_SUMMARY_SCALE_FACTOR.value).text = formatFixed(m_settings.scaleFactor, 1);
    ApplySettings();
    UpdateTimes();
}

bool ToolpathSummaryForm::CanClose() const
{
    // Both kinds of test are needed: text that is no number leaves the last good value in place,
    // which could pass the ranges, while 0 parses but fails them.
    return m_rapidRateValid && m_scaleFactorValid && m_settings.rapidRate > 0.0 && m_settings.scaleFactor >= 1.0;
}

void ToolpathSummaryForm::ApplySettings()
{
    mcToolpath::SetMachiningTimeSettings(m_settings);
    m_controls.Edit(IDC_FORM_CLOSE.value).enabled = CanClose();
}

void ToolpathSummaryForm::OnRapidRateEdited(const std::string& text)
{
    m_controls.Edit(IDC_SUMMARY_RAPID_RATE.value).text = text;
    const std::optional<double> value = parseDouble(text);
    m_rapidRateValid = value.has_value();
    if (value)
        m_settings.rapidRate = *value;
    ApplySettings();
    UpdateTimes();
}

void ToolpathSummaryForm::OnScaleFactorEdited(const std::string& text)
{
    m_controls.Edit(IDC_SUMMARY_SCALE_FACTOR.value).text = text;
    const std::optional<double> value = parseDouble(text);
    m_scaleFactorValid = value.has_value();
    if (value)
        m_settings.scaleFactor = *value;
    ApplySettings();
    UpdateTimes();
}

void ToolpathSummaryForm::OnRapidUnitsChanged(int index)
{
    // The bounds are those of kRateUnitNames; an index outside them leaves the settings and times
    // as they were.
    if (index < 0 || index > 5)
        return;
    m_settings.rapidUnits = index;
    ApplySettings();
    UpdateTimes();
}

void ToolpathSummaryForm::UpdateTimes()
{
    const size_t count = m_toolpaths != nullptr ? m_toolpaths->GetToolpathCount() : 0;
    std::string times;
    long long total = 0;
    for (size_t i = 0; i < count; ++i) {
        mcToolpath* toolpath = m_toolpaths->GetToolpathAt(i);
        if (toolpath == nullptr)
            continue;
        const int seconds = toolpath->GetMachiningTime(true);
        times += toolpath->GetName() + "\n      " + utFormatHMS(seconds) + "\n";
        total += seconds;
    }
    if (count == 0) {
        m_times = " ";
        m_controls.Edit(IDC_SUMMARY_TOTAL_TIME.value).text = " ";
        return;
    }
    m_times = times;
    // The sum is kept in 64 bits and capped at the largest int, so many long toolpaths cannot wrap
    // to a negative time.
    const int shown = total > 2147483647LL ? 2147483647 : int(total);
    m_controls.Edit(IDC_SUMMARY_TOTAL_TIME.value).text = utFormatHMS(shown);
}

bool ToolpathSummaryForm::OnCloseForm()
{
    if (!CanClose())
        return false;
    WriteAppProfileDouble("ToolpathSummaryForm", "RapidRate", m_settings.rapidRate);
    WriteAppProfileDouble("ToolpathSummaryForm", "ScaleFactor", m_settings.scaleFactor);
    WriteAppProfileInt("ToolpathSummaryForm", "RapidUnits", m_settings.rapidUnits);
    return true;
}
