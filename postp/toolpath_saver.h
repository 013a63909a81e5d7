#pragma once
// The saver: the post-processor choice, the option to output straight to a
// device or machine, and the output itself. It writes the current toolpath,
// or every visible toolpath, through one configurable post-processor into
// one machine file, and hands that file to a printer device (a raw job) or
// to an outside machine-control program when asked.
//
// This is the logic of the lower half of the save form; the form derives
// from it, answers the virtual questions, mirrors the control states kept
// here (core/form_controls.h) and supplies the file and printer dialogs
// (mcSaverDialogs). The toolpaths come from the job's list
// (machining/toolpath_list.h). Its controls are the IDC_SAVER_* rows of
// res/controls/saver.tsv.
//
// Settings, section "Toolpaths": "DefaultPP_Index", "OutputVisibleToolpaths",
// "OutputToDevice", "OutputDeviceName", "OutputDeviceDriver".

#include <optional>
#include <string>
#include <vector>

#include "core/form_controls.h"
#include "generated/control_ids.h"
#include "machining/toolpath_manager.h"
#include "machining/toolpath_output.h"
#include "postp/post_processor_list.h"

class mcToolpath;
class mcToolpathList;

// The save-file dialog's request.
struct mcSaveFileRequest {
    std::string defaultExtension;
    std::string defaultFileName;
    std::string filter;  // "name|*.ext||"
    bool hideReadOnly = true;
    bool overwritePrompt = true;
};

struct mcPrinterChoice {
    std::string deviceName;
    std::string driverName;
};

// The dialogs the saver opens; the form supplies real ones, tests fakes.
class mcSaverDialogs {
public:
    virtual ~mcSaverDialogs() = default;
    // The chosen path, or none on Cancel.
    virtual std::optional<std::string> ChooseSaveFile(const mcSaveFileRequest& request) = 0;
    // The chosen printer, or none on Cancel.
    virtual std::optional<mcPrinterChoice> ChoosePrinter() = 0;
};

// Process-wide state shared by every saver.
struct mcSaverState {
    bool outputToDevice = false;
    std::string deviceName;
    std::string deviceDriver;
};
mcSaverState& mcSaverShared();

// The toolpath name as a file name: each of : " \ / ' < > ? * | ^ becomes "_".
std::string mcDefaultOutputFileName(const std::string& toolpathName);

class mcToolpathSaver {
public:
    // Reads the output-to-device option; with it on and a current machine,
    // the driver is the machine's "PrinterDriverName" and the device the
    // first installed printer with that driver ("Failed to find installed
    // printer for machine\n%s" when none has it); otherwise device and
    // driver come from the settings.
    explicit mcToolpathSaver(mcSaverDialogs* dialogs = nullptr);
    virtual ~mcToolpathSaver();
    mcToolpathSaver(const mcToolpathSaver&) = delete;
    mcToolpathSaver& operator=(const mcToolpathSaver&) = delete;

    // --- What the form answers ---------------------------------------------
    // The form's own refresh after a change of choice; nothing here.
    virtual bool UpdateControls() { return true; }
    // Whether every visible toolpath goes into one file.
    virtual bool OutputAllVisibleToolpaths() const { return false; }
    virtual bool CanSave() const = 0;
    // May fill the header's wrap diameter and Z offset for a wrapping
    // post-processor. Here: "ERROR: selected post processor is NOT
    // supported", false.
    virtual bool GetRotaryWrapSettings(bool wrapX, mcToolpathOutputHeader& header);
    // The entry at the selected index, or null outside the list.
    virtual const mcPostPInfo* GetSelectedPostProcessor() const;

    // --- Form events ---------------------------------------------------------
    // Fills the list, reads the device settings again, sets the controls.
    virtual bool OnInitDialog();
    void OnPostSelectionChanged(int index);
    void OnOutputDirectClicked(bool checked);
    // "...": the printer dialog; the choice is stored and shown.
    void OnChoosePrinter();
    // The save button.
    void OnSave();
    void UpdateDeviceControls();
    // Output goes to the printer device: the option is on, device and
    // driver are set and "..." is enabled and visible.
    bool IsDeviceOutputActive() const;

    // --- Output ----------------------------------------------------------------
    // The current toolpath, or with allVisible the first visible one; null
    // for an empty list or a selected index outside the post list.
    mcToolpath* GetFirstOutputToolpath(bool allVisible) const;
    // The next visible toolpath after the given one (allVisible only).
    mcToolpath* GetNextOutputToolpath(const mcToolpath* toolpath, bool allVisible) const;
    // Writes the machine file: Begin, the first toolpath's moves, for each
    // next toolpath NextToolpath and its moves, End. False on any failure,
    // the file where it was (the post-processor writes beside it and
    // renames at the end). A refused next-toolpath step names its cause
    // (CauseReported() is then true).
    bool OutputToolpaths(const std::string& path, const mcPostPInfo* entry, bool allVisible,
                         mcToolpathOutputHeader* header);
    // Writes a temporary file and spools it raw to the chosen device; the
    // temporary file never survives.
    bool SendToDevice(bool allVisible);
    // Sends a file to a printer as one raw job in pieces of at most
    // kSpoolChunkSize bytes.
    bool SpoolFileToDevice(const std::string& documentName, const std::string& filePath,
                           const std::string& deviceName, const std::string& driverName);
    // Writes the machine file and passes it to the outside controller named
    // by the entry's direct-output text.
    bool SendToolpathToMachine(const std::string& path, const mcPostPInfo* entry, bool allVisible,
                               mcToolpathOutputHeader& header);

    static constexpr size_t kSpoolChunkSize = 10240;

    // --- State -----------------------------------------------------------------
    const utFormControl& Control(int id) const { return m_controls.Control(id); }
    const utFormControls& Controls() const { return m_controls; }
    const std::vector<std::string>& PostListItems() const { return m_postListItems; }
    // Whether the last failed output already named its cause.
    bool CauseReported() const { return m_causeReported; }
    // The job's toolpath list by default; tests and forms may give another.
    void SetToolpathList(mcToolpathList* list) { m_toolpaths = list; }
    mcToolpathList* ToolpathList() const;
    void SetDialogs(mcSaverDialogs* dialogs) { m_dialogs = dialogs; }
    // The process-wide post-processor list by default.
    void SetPostList(mcPostPList* list) { m_postList = list; }
    mcPostPList& PostList() const;

protected:
    utFormControl& control(int id) { return m_controls.Edit(id); }

private:
    void SwitchOutputOff();
    bool StartCommandFileProgram(const std::string& path, const mcPostPInfo& entry, const std::string& controller,
                                 bool allVisible, mcToolpathOutputHeader& header);

    mcSaverDialogs* m_dialogs;
    mcToolpathList* m_toolpaths = nullptr;
    mcPostPList* m_postList = nullptr;
    utFormControls m_controls;
    std::vector<std::string> m_postListItems;
    bool m_causeReported = false;
};
