#pragma once
// What the toolpath forms share: the program around them (the open design,
// the simulation block, the 3D switch, the tool chooser, where the
// default-tool files live), the default-tool archive, the default names,
// the plain keys of older toolpaths and the hand-over record that carries a
// profile form's state across the holding-tab form. The forms' logic is
// headless; tests fill the environment with recorders.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/parameter_list.h"
#include "machining/tool.h"
#include "machining/toolpath_build.h"
#include "machining/toolpath_form_fields.h"
#include "platform/guid.h"
#include "platform/resource_id.h"

class kxDrawingDocument;
class mcToolpath;
class mcToolpathPosData;
class utProgressBar;
class vdContourGroup;
class veEntityGroup;

// The program around the toolpath forms. The application's service set
// fills one and installs it; what is left empty answers "none".
struct uiToolpathFormEnvironment {
    // The open design, or null.
    std::function<kxDrawingDocument*()> activeDocument;
    // Whether the program's simulation block exists, and making it over the
    // job (the design's SimulateToolpath).
    std::function<bool()> simulationExists;
    std::function<void()> simulate;
    // "AppDefaults": "SwapTo3dWhenCalcToolpath" and "Create2dToolpathPreviews".
    std::function<bool()> swapTo3dWhenCalcToolpath;
    std::function<bool()> create2dToolpathPreviews;
    // Shows the 3D view and the Preview form in the toolpath panel.
    std::function<void()> showSimulation;
    // Shows the 3D view alone (the drilling form without previews).
    std::function<void()> show3dView;
    // Lays the toolpath panel out again, which closes its form.
    std::function<void()> refreshToolpathPanel;
    // The tool chooser ("Select ..." and "Edit ..."): the allowed types, the
    // tool to preselect or to edit; a copy of the chosen tool, null for Cancel.
    std::function<std::unique_ptr<mcTool>(const std::vector<mcToolType>& types, const mcTool* current, bool edit)>
        chooseTool;
    // The installation folder with its trailing "/"; the default-tool files
    // are read from its "Defaults" when the user has none of their own.
    std::function<std::string()> installFolder;
    // Where the default-tool files are written and read first; empty: the
    // user's data folder's "Defaults".
    std::filesystem::path userDefaultsFolder;
};

// The environment in force: the one in the slot
// Services<uiToolpathFormEnvironment> (the application's service set, or a
// test's), else an empty one, where everything answers "none".
const uiToolpathFormEnvironment& uiToolpathForms();

// The open design through the environment, or null.
kxDrawingDocument* uiActiveDocument();

// The tool chosen through the environment's chooser for "Select ..." (edit
// false, the current tool preselected) or "Edit ..." (the current tool
// alone); null when there is no chooser, nothing to edit, or the user cancels.
std::unique_ptr<mcTool> uiChooseFormTool(const std::vector<mcToolType>& types, const mcTool* current, bool edit);

// The start of every form's re-edit: the toolpath's name (trimmed) and GUID
// into the form's record, its vectors selected in the design and a copy of
// its tool. False when there is no toolpath, no design for its vectors or no
// tool.
bool uiReadEditedToolpath(mcToolpath* toolpath, std::string& name, GUID& id, std::unique_ptr<mcTool>& tool);
// uiReadEditedToolpath into the record's name and GUID, then, when it
// succeeded, readRecord(*toolpath) for the rest of the record.
template <class Record, class ReadRecord>
bool uiReadEditedRecord(mcToolpath* toolpath, Record& record, std::unique_ptr<mcTool>& tool, ReadRecord readRecord)
{
    if (!uiReadEditedToolpath(toolpath, record.toolpathName, record.toolpathId, tool)) {
        return false;
    }
    readRecord(*toolpath);
    return true;
}

// Adds a freshly built toolpath, or, when the form edits one (editedId not
// nil), puts it in that one's place under its GUID with its preview re-keyed.
// False when the manager refuses it.
bool uiStoreBuiltToolpath(std::unique_ptr<mcToolpath> built, const GUID& editedId, kxDrawingDocument* document);

// --- Calculate ------------------------------------------------------------------------------

// Calculate's first check: there is a tool and its values pass the tool's
// own checks (quietly: the forms' controls already keep them in range).
bool uiToolReadyToCalculate(const mcTool* tool);

// "Create2dToolpathPreviews" through the environment; on without an answer.
bool uiCreate2dToolpathPreviews();

// The vectors a Calculate works on: the selection as an entity group and
// its contours, gathered at the document's tolerance.
struct uiSelectedVectors {
    uiSelectedVectors();
    ~uiSelectedVectors();
    uiSelectedVectors(uiSelectedVectors&&) noexcept;
    uiSelectedVectors& operator=(uiSelectedVectors&&) noexcept;

    std::unique_ptr<veEntityGroup> selection;
    std::unique_ptr<vdContourGroup> contours;  // owns its contours
    bool gatheredFlag = true;                  // AppendContours' answer, for the build

    // What a toolpath builder takes: these vectors with the form's tool and
    // position data (borrowed, like the vectors), the progress to poll and
    // the group that receives the preview (either may be null).
    mcToolpathBuildInput BuildInput(const mcTool& tool, const mcToolpathPosData& posData,
                                    utProgressBar* progress = nullptr, vdContourGroup* previewGroup = nullptr) const;
};

// The tolerance drawing objects' contours are gathered at, in the job's units.
double uiGatherTolerance();

// Gathers the design's selected vectors. None when nothing is selected or
// nothing selected gives a contour (with showMessages, "No suitable vectors
// selected" or "No vectors selected"). Otherwise the open contours (with
// removeOpen) and the duplicates (0.05 mm apart) are taken out, and when any
// were, "Ignoring unsuitable vectors" gives the counts and what is left,
// which may be nothing.
std::optional<uiSelectedVectors> uiGatherSelectedVectors(kxDrawingDocument& document, bool removeOpen,
                                                         bool showMessages);

// What follows a built profile or pocket toolpath, its form's last values
// saved: the simulation block is made when there is none; then, with
// "SwapTo3dWhenCalcToolpath", beforeView runs and the 3D view and the
// Preview form are shown (true: the form is left as it is); otherwise a new
// form keeps the built toolpath's GUID, so its next Calculate replaces it.
bool uiShowBuiltToolpath(const mcToolpath& built, GUID& formToolpathId, const std::function<void()>& beforeView = {});

// --- Default-tool files ("Defaults/<name>") ---------------------------------------------

// The user's copy of a default-tool file (written after every Calculate).
std::filesystem::path uiUserDefaultToolPath(const std::string& fileName);
// The file a new form reads: the user's copy, else the installation's.
std::filesystem::path uiDefaultToolPathToRead(const std::string& fileName);

// Version 1: int32 version, int32 count (1), the tool as an object by class
// name (the null tag without a tool). Reading a file that is missing or of
// another version gives null silently; a broken file shows "Error loading
// default tools\n<path>" and gives null.
std::unique_ptr<mcTool> uiLoadDefaultTool(const std::filesystem::path& path);
// A file that cannot be created is skipped silently; a failure while
// writing shows "Error saving default tools\n<path>".
void uiSaveDefaultTool(const std::filesystem::path& path, const mcTool* tool);

// --- Names ---------------------------------------------------------------------------------

// The next default name from a "... %d" format and a per-form counter that
// starts at 1 and never goes back: names borne by a toolpath are skipped
// while the counter is below 99; at 99 the name stays empty.
std::string uiNextToolpathName(StringId format, int& counter);

// --- Plain keys ----------------------------------------------------------------------------

// Lengths of records written in the other units are multiplied by this.
double uiUnitFactor(bool storedInMM);

// Reads the plain keys of an older toolpath or of the hand-over record:
// a length stored in the other units ("InMM") is converted, and a missing
// key keeps the value it had.
class uiPlainKeyReader {
public:
    explicit uiPlainKeyReader(utParameterObject& parameters);
    void Length(const char* key, double& value) const;
    utParameterObject& Parameters() const { return m_parameters; }

private:
    utParameterObject& m_parameters;
    double m_factor;
};

// The fields' plain keys read as uiPlainKeyReader reads them: lengths
// converted, a missing key keeping the value.
void uiReadPlainKeys(utParameterObject& parameters, const std::vector<mcBoundField>& fields);
// The fields' plain keys written as they are (lengths in the job's units).
void uiWritePlainKeys(utParameterObject& parameters, const std::vector<mcBoundField>& fields);

// A toolpath's record: its keyed entries when it has them, else the plain
// keys of older toolpaths through readPlain(parameters, record).
template <class Record, class ReadPlain>
void uiReadRecordOrPlainKeys(utParameterObject& parameters, Record& record, ReadPlain readPlain)
{
    if (record.HasParameters(&parameters)) {
        record.ReadParameters(&parameters);
    } else {
        readPlain(parameters, record);
    }
}

// --- Last values ---------------------------------------------------------------------------

// A form's remembered lengths (cut depth, retract gap, ...) are stored in
// millimetres at full precision, whatever the job's units, with "InMM" of
// the form's section saying so; converting only for showing keeps a length
// that goes through an inch job unchanged. The factor a read length is
// multiplied by for the job's units: 1 without the key (settings of before
// the key count as the job's units), 1 / 25.4 exactly for stored
// millimetres in an inch job, 25.4 for stored inches in a millimetre job.
double uiLastValuesFactor(std::string_view section);
// A length of the job's units as it is stored: in millimetres.
double uiStoredLength(double jobLength);
// Records that the lengths just written are in millimetres.
void uiSaveLastValuesUnits(std::string_view section);
// The fields' last values from the section: a Kept one read (a length
// brought into the job's units by uiLastValuesFactor; without a stored
// value, the field's lastDefault, else the record's value), a ResetOnLoad
// one set to its lastDefault. Other fields are left alone.
void uiLoadLastFields(std::string_view section, const std::vector<mcBoundField>& fields);
// The Kept and ResetOnLoad fields into the section, lengths by uiStoredLength.
// The units key is SaveLastPosition's to write.
void uiSaveLastFields(std::string_view section, const std::vector<mcBoundField>& fields);

// The hand-over record across the holding-tab form: the profile form's GUID,
// name and tool, and its values as plain keys plus the ramp, lead and tab
// records' keyed entries in the base's parameter list.
class uiToolpathDialogData : public utParameterObject {
public:
    uiToolpathDialogData(const GUID& toolpathId, std::string toolpathName, std::unique_ptr<mcTool> tool);
    ~uiToolpathDialogData() override;

    const GUID& GetToolpathId() const { return m_toolpathId; }
    const std::string& GetToolpathName() const { return m_toolpathName; }
    bool HasTool() const { return m_tool != nullptr; }
    // Hands the tool over; the record holds none afterwards.
    std::unique_ptr<mcTool> TakeTool() { return std::move(m_tool); }

private:
    GUID m_toolpathId;
    std::string m_toolpathName;
    std::unique_ptr<mcTool> m_tool;
};
