#pragma once
// The "Estimated Machining Time" form's logic: every toolpath with its
// estimated time and the total, and the settings the estimate uses (the
// rapid rate in one of six rate units, and a factor the cutting time is
// multiplied by). What the user types applies at once to every estimate;
// Close writes the settings to the profile ("ToolpathSummaryForm") and is
// enabled only while the rapid rate is above 0 and the factor at least 1.

#include <string>

#include "core/form_controls.h"
#include "generated/control_ids.h"
#include "machining/toolpath.h"

class mcToolpathList;

class ToolpathSummaryForm {
public:
    // Reads the settings (once per process) and shows them with one decimal.
    explicit ToolpathSummaryForm(mcToolpathList* toolpaths);
    virtual ~ToolpathSummaryForm() = default;

    // The six rate units' names, by index (mcRateUnits).
    static const char* const kRateUnitNames[6];

    // The edits as typed: a number applies at once; anything else keeps the
    // last good value for the estimates and disables Close.
    void OnRapidRateEdited(const std::string& text);
    void OnScaleFactorEdited(const std::string& text);
    void OnRapidUnitsChanged(int index);
    // Recomputes every toolpath's time (refreshing its cache) and the total;
    // a single blank in both without toolpaths.
    void UpdateTimes();
    // Writes the settings; false (nothing written) while Close is disabled.
    bool OnCloseForm();

    const utFormControls& Controls() const { return m_controls; }
    // The entries: each name, then its time on the next line, indented.
    const std::string& TimesText() const { return m_times; }
    int RapidUnits() const { return m_settings.rapidUnits; }
    bool CanClose() const;

private:
    void ApplySettings();

    mcToolpathList* m_toolpaths;
    mcMachiningTimeSettings m_settings;
    bool m_rapidRateValid = true;
    bool m_scaleFactorValid = true;
    std::string m_times;
    utFormControls m_controls;
};
