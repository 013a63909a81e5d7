#pragma once
// The save form's own half: what is written (the current toolpath, or every
// visible toolpath into one file), the check that the chosen toolpaths can
// go into one file, and the list of them shown above the saver's controls
// (rich text: each name with its tool's number and name, or the reason why
// nothing can be written). It watches the manager and refreshes on every
// change. Its widget is ToolpathSaveFormWidget
// (ui/toolpath_save_form_widget.h).

#include <string>

#include "machining/toolpath_manager.h"
#include "postp/toolpath_saver.h"

class ToolpathSaveForm : public mcToolpathSaver, public mcToolpathMonitor {
public:
    explicit ToolpathSaveForm(mcToolpathManager* manager, mcSaverDialogs* dialogs = nullptr);
    ~ToolpathSaveForm() override;

    // "Output all visible toolpaths to one file", shared by every form and
    // kept as "Toolpaths"/"OutputVisibleToolpaths".
    static bool& AllVisibleFlag();

    bool OutputAllVisibleToolpaths() const override { return AllVisibleFlag(); }
    bool CanSave() const override { return true; }

    // Reads the flag, initialises the saver, fills the list.
    bool OnInitDialog() override;
    void OnAllVisibleClicked(bool checked);
    // The saver's events, after which a failed check keeps saving off: the
    // saver's own refresh enables the save button and the device check
    // for posts that print or output direct.
    void OnPostChanged(int index);
    void OnOutputDirectChanged(bool checked);
    // True when the chosen toolpaths can be written; otherwise the reason.
    bool CheckToolpaths(std::string& reason) const;
    // Does nothing before OnInitDialog. On a failed check the reason stands
    // in the list and saving is off. True when the list was filled.
    bool UpdateControls() override;
    virtual void Refresh() { UpdateControls(); }
    // The list's rich text.
    const std::string& ListText() const { return m_listText; }

    void ToolpathChanged(mcToolpath* toolpath) override;
    void CurrentToolpathChanged(mcToolpath* toolpath) override;
    void ToolpathListChanged() override;

private:
    // Save and "Output direct to machine" off while the check fails.
    void KeepSavingOffOnFailure();

    mcToolpathManager* m_manager;
    std::string m_listText;
    bool m_initialised = false;
};
