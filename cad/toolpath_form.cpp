/*
 * Carries a toolpath form from opening to a stored toolpath: it reads an edited toolpath back or
 * loads a default tool, gathers the selected vectors into contours, stores the built result and
 * shows it. The program around it is reached through the callbacks of one installed environment,
 * and each callback is tested before it is called. Form values travel as lists of bound fields,
 * which go either to a toolpath's plain keys in the job's units or to a settings section with
 * lengths in millimetres. Reading that section relies on its units flag, so uiSaveLastValuesUnits
 * belongs with uiSaveLastFields.
 */
#include "cad/toolpath_form.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "cad/drawing_document.h"
#include "cad/entity_group_drawing.h"
#include "cad/toolpath_preview.h"
#include "core/app_message_box.h"
#include "core/app_profile.h"
#include "core/contour_group.h"
#include "core/entity_group.h"
#include "core/units.h"
#include "generated/string_ids.h"
#include "machining/toolpath.h"
#include "machining/toolpath_manager.h"
#include "platform/app_services.h"
#include "platform/archive.h"
#include "platform/file_stream.h"
#include "platform/message_service.h"
#include "platform/services.h"
#include "platform/string_table.h"
#include "platform/user_data_folder.h"

namespace {
constexpr int32_t kDefaultToolVersion = 1;
constexpr int kLastNameNumber = 99;
}  // namespace

const uiToolpathFormEnvironment& uiToolpathForms()
{
    if (const uiToolpathFormEnvironment* installed = Services<uiToolpathFormEnvironment>::get())
        return *installed;
    static const uiToolpathFormEnvironment none;
    return none;
}

kxDrawingDocument* uiActiveDocument()
{
    const auto& find = uiToolpathForms().activeDocument;
    return find ? find() : nullptr;
}

std::unique_ptr<mcTool> uiChooseFormTool(const std::vector<mcToolType>& types, const mcTool* current, bool edit)
{
    const auto& choose = uiToolpathForms().chooseTool;
    if (!choose || (edit && current == nullptr)) {
        return nullptr;
    }
    return choose(types, current, edit);
}

bool uiReadEditedToolpath(mcToolpath* toolpath, std::string& name, GUID& id, std::unique_ptr<mcTool>& tool)
{
    if (toolpath == nullptr) {
        return false;
    }
    kxDrawingDocument* document = uiActiveDocument();
    // Tested before anything is written out: the toolpath's vectors can only be selected in an
    // open design, and document is dereferenced below on the strength of this check.
    if (toolpath->GetPreviewGroup() != nullptr && document == nullptr) {
        return false;
    }
    const std::string& full = toolpath->GetName();
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    const auto first = std::find_if(full.begin(), full.end(), notSpace);
    // base() of the reverse iterator points one past the last non-space character, so " Cut 1 "
    // becomes "Cut 1". For a blank name first is the end and last the beginning, and the
    // comparison below gives an empty string instead of a reversed range.
    const auto last = std::find_if(full.rbegin(), full.rend(), notSpace).base();
    name = first < last ? std::string(first, last) : std::string();
    if (const veEntityGroup* vectors = toolpath->GetPreviewGroup()) {
        document->ClearSelectionAndUpdate();
        SelectInDocument(*vectors, document, true);
    }
    id = toolpath->GetId();
    // By now name, id and possibly the design's selection have changed, so a false result from
    // here does not mean the outputs are untouched.
    if (toolpath->GetTool() == nullptr) {
        return false;
    }
    tool = toolpath->GetTool()->Clone(toolpath->GetTool()->Units());
    return true;
}

bool uiStoreBuiltToolpath(std::unique_ptr<mcToolpath> built, const GUID& editedId, kxDrawingDocument* document)
{
    mcToolpathManager& toolpaths = mcToolpathManager::Global();
    if (editedId.isNil()) {
        return toolpaths.AddToolpath(std::move(built));
    }
    // The preview is looked up while built still has its own GUID, because SetId on the next line
    // takes away the key it is found by.
    kxCadToolpathPreview* preview = document != nullptr ? document->FindToolpathPreview(built->GetId()) : nullptr;
    built->SetId(editedId);
    // The manager takes a raw pointer: it keeps the toolpath when it returns true, and on false
    // the toolpath is deleted here. The preview is re-keyed only after success.
    mcToolpath* replacement = built.release();
    if (!toolpaths.AddOrReplaceToolpath(replacement, false)) {
        delete replacement;
        return false;
    }
    if (preview != nullptr) {
        preview->SetToolpathId(editedId);
    }
    return true;
}

bool uiToolReadyToCalculate(const mcTool* tool)
{
    std::string messages;
    return tool != nullptr && tool->Data().Validate(true, true, false, &messages);
}

bool uiCreate2dToolpathPreviews()
{
    const uiToolpathFormEnvironment& environment = uiToolpathForms();
    return environment.create2dToolpathPreviews ? environment.create2dToolpathPreviews() : true;
}

namespace {
// Vectors closer than this are duplicates (millimetres, inches).
constexpr double kDuplicateMm = 0.05;
// 0.05 / 25.4, the same distance in inches.
constexpr double kDuplicateInches = 0.001968503937;
// Contours are gathered from drawing objects at the document's tolerance.
constexpr double kGatherMm = 0.01;
// The same conversion, 0.01 / 25.4.
constexpr double kGatherInches = 0.0003937007874;
}  // namespace

// Defined here and not in the header, which only declares veEntityGroup and vdContourGroup:
// unique_ptr needs the complete types to delete them.
uiSelectedVectors::uiSelectedVectors() = default;
uiSelectedVectors::~uiSelectedVectors() = default;
uiSelectedVectors::uiSelectedVectors(uiSelectedVectors&&) noexcept = default;
uiSelectedVectors& uiSelectedVectors::operator=(uiSelectedVectors&&) noexcept = default;

mcToolpathBuildInput uiSelectedVectors::BuildInput(const mcTool& tool, const mcToolpathPosData& posData,
                                                   utProgressBar* progress, vdContourGroup* previewGroup) const
{
    mcToolpathBuildInput input;
    input.contours = contours.get();
    input.selection = selection.get();
    input.vectorsFlag = gatheredFlag;
    input.tool = &tool;
    input.posData = &posData;
    input.progress = progress;
    input.previewGroup = previewGroup;
    return input;
}

double uiGatherTolerance()
{
    return appIsMetric() ? kGatherMm : kGatherInches;
}

std::optional<uiSelectedVectors> uiGatherSelectedVectors(kxDrawingDocument& document, bool removeOpen,
                                                         bool showMessages)
{
    const bool metric = appIsMetric();
    uiSelectedVectors vectors;
    vectors.selection = veEntityGroupFromSelection(&document);
    if (!vectors.selection || vectors.selection->GetCount() == 0) {
        if (showMessages) {
            AppMessageBoxFromResource(IDS_NO_SUITABLE_VECTORS_SELECTED, MB_OK);
        }
        return std::nullopt;
    }
    vectors.contours = std::make_unique<vdContourGroup>(true);
    AppendContours(*vectors.selection, &document, vectors.contours.get(), metric ? kGatherMm : kGatherInches,
                   &vectors.gatheredFlag);
    vdContourGroup& contours = *vectors.contours;
    if (contours.GetCount() == 0) {
        if (showMessages) {
            AppMessageBoxFromResource(IDS_NO_VECTORS_SELECTED, MB_OK);
        }
        return std::nullopt;
    }
    // Open contours go first, so one that is also a duplicate is counted as open only. If six
    // contours lose two here and one on the next line, the message gets 2, 1 and 3. Without
    // removeOpen the first count is 0.
    const int open = removeOpen ? contours.RemoveOpenAndEmptyAreas() : 0;
    const int duplicates = contours.RemoveDuplicates(metric ? kDuplicateMm : kDuplicateInches);
    if ((open > 0 || duplicates > 0) && showMessages) {
        AppMessageBox(appString(IDS_IGNORING_UNSUITABLE_VECTORS, {std::to_string(open), std::to_string(duplicates),
                                                                  std::to_string(contours.GetCount())}),
                      MB_OK);
    }
    return vectors;
}

bool uiShowBuiltToolpath(const mcToolpath& built, GUID& formToolpathId, const std::function<void()>& beforeView)
{
    const uiToolpathFormEnvironment& environment = uiToolpathForms();
    if (environment.simulationExists && !environment.simulationExists() && environment.simulate) {
        environment.simulate();
    }
    if (environment.swapTo3dWhenCalcToolpath && environment.swapTo3dWhenCalcToolpath()) {
        if (beforeView) {
            beforeView();
        }
        if (environment.showSimulation) {
            environment.showSimulation();
        }
        return true;
    }
    if (formToolpathId.isNil()) {
        formToolpathId = built.GetId();
    }
    return false;
}

std::filesystem::path uiUserDefaultToolPath(const std::string& fileName)
{
    const uiToolpathFormEnvironment& environment = uiToolpathForms();
    if (!environment.userDefaultsFolder.empty()) {
        return environment.userDefaultsFolder / fileName;
    }
    const std::filesystem::path data = utUserDataFolder();
    // An empty data folder gives an empty path, as appending to it would give a relative
    // "Defaults/..." path under the current directory.
    return data.empty() ? std::filesystem::path() : data / "Defaults" / fileName;
}

std::filesystem::path uiDefaultToolPathToRead(const std::string& fileName)
{
    const std::filesystem::path own = uiUserDefaultToolPath(fileName);
    std::error_code ignored;
    const auto& installFolder = uiToolpathForms().installFolder;
    const std::string folder = installFolder ? installFolder() : std::string();
    // With no installation folder the user's path is returned even if no file is there;
    // uiLoadDefaultTool then fails to open it and returns null.
    if (std::filesystem::exists(own, ignored) || folder.empty()) {
        return own;
    }
    return std::filesystem::path(folder) / "Defaults" / fileName;
}

std::unique_ptr<mcTool> uiLoadDefaultTool(const std::filesystem::path& path)
{
    FileStream file;
    if (!file.open(path)) {
        return nullptr;
    }
    try {
        Archive archive(file, Archive::Mode::Load);
        int32_t version = 0;
        archive >> version;
        if (version != kDefaultToolVersion) {
            return nullptr;
        }
        // The count is read only to move the archive on to the tool; its value is not used.
        int32_t count = 0;
        archive >> count;
        return std::unique_ptr<mcTool>(archive.ReadOwnedObjectAs<mcTool>());
    } catch (const std::exception&) {
        showPlainMessage(appString(IDS_ERROR_LOADING_DEFAULT_TOOLS, {path.string()}));
        return nullptr;
    }
}

void uiSaveDefaultTool(const std::filesystem::path& path, const mcTool* tool)
{
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    FileStream file;
    if (!file.create(path)) {
        return;
    }
    try {
        {
            // The inner block destroys the archive before the commit, so anything its destructor
            // still does to the file comes before that.
            Archive archive(file, Archive::Mode::Store);
            archive << kDefaultToolVersion << int32_t(1);
            archive.WriteObject(tool);
        }
        if (!file.commit()) {
            throw std::runtime_error("not written");
        }
    } catch (const std::exception&) {
        showPlainMessage(appString(IDS_ERROR_SAVING_DEFAULT_TOOLS, {path.string()}));
    }
}

std::string uiNextToolpathName(StringId format, int& counter)
{
    std::string name;
    const mcToolpathManager& toolpaths = mcToolpathManager::Global();
    // The loop leaves the counter on the free number, not past it, so the same name is offered
    // again until a toolpath bears it. With the names for 1 and 2 taken, a counter of 1 ends at 3
    // with the name for 3.
    while (counter < kLastNameNumber) {
        name = appString(format, {std::to_string(counter)});
        if (!toolpaths.NameExists(name)) {
            break;
        }
        ++counter;
    }
    return name;
}

double uiUnitFactor(bool storedInMM)
{
    if (storedInMM == appIsMetric()) {
        return 1.0;
    }
    return storedInMM ? kInchesPerMm : kMmPerInch;
}

// A record without "InMM" counts as being in the job's units, which gives a factor of 1.
uiPlainKeyReader::uiPlainKeyReader(utParameterObject& parameters)
    : m_parameters(parameters), m_factor(uiUnitFactor(parameters.GetBool("InMM", appIsMetric())))
{
}

void uiPlainKeyReader::Length(const char* key, double& value) const
{
    // The test is needed because value, when the key is missing, is already in the job's units;
    // passing it through GetDouble as the default would multiply it by the factor.
    if (m_parameters.ParameterExists(key, utp_Double)) {
        value = m_parameters.GetDouble(key, value) * m_factor;
    }
}

void uiReadPlainKeys(utParameterObject& parameters, const std::vector<mcBoundField>& fields)
{
    const uiPlainKeyReader plain(parameters);
    for (const mcBoundField& field : fields) {
        const mcFieldSpec& spec = *field.spec;
        if (spec.plainKey == nullptr) {
            continue;
        }
        // The variant holds a typed pointer to the field's value, and its type picks the getter.
        // The current value serves as the default, so a missing key changes nothing; lengths go
        // through Length so that the default is not converted.
        std::visit(
            [&](auto* value) {
                using Value = std::remove_pointer_t<decltype(value)>;
                if constexpr (std::is_same_v<Value, double>) {
                    if (spec.unit == mcFieldUnit::Length) {
                        plain.Length(spec.plainKey, *value);
                    } else {
                        *value = parameters.GetDouble(spec.plainKey, *value);
                    }
                } else if constexpr (std::is_same_v<Value, int>) {
                    *value = parameters.GetInt(spec.plainKey, *value);
                } else if constexpr (std::is_same_v<Value, bool>) {
                    *value = parameters.GetBool(spec.plainKey, *value);
                } else {
                    *value = std::string(parameters.GetString(spec.plainKey, *value));
                }
            },
            field.value);
    }
}

void uiWritePlainKeys(utParameterObject& parameters, const std::vector<mcBoundField>& fields)
{
    for (const mcBoundField& field : fields) {
        const char* key = field.spec->plainKey;
        if (key == nullptr) {
            continue;
        }
        // Nothing is converted and no "InMM" is written here. uiReadPlainKeys takes lengths
        // without that key as being in the job's units at the time of reading.
        std::visit(
            [&](auto* value) {
                using Value = std::remove_pointer_t<decltype(value)>;
                if constexpr (std::is_same_v<Value, double>) {
                    parameters.SetDouble(key, *value);
                } else if constexpr (std::is_same_v<Value, int>) {
                    parameters.SetInt(key, *value);
                } else if constexpr (std::is_same_v<Value, bool>) {
                    parameters.SetBool(key, *value);
                } else {
                    parameters.SetString(key, *value);
                }
            },
            field.value);
    }
}

double uiLastValuesFactor(std::string_view section)
{
    const bool storedInMM = GetAppProfileBool(section, "InMM", appIsMetric());
    if (storedInMM == appIsMetric()) {
        return 1.0;
    }
    // Divided by the exact 25.4, not multiplied by the rounded inverse, so
    // that the way back gives the stored length again.
    return storedInMM ? 1.0 / kMmPerInch : kMmPerInch;
}

double uiStoredLength(double jobLength)
{
    // In an inch job 0.5 is stored as 12.7, and uiLoadLastFields gets 0.5 back through the factor
    // 1 / 25.4.
    return appIsMetric() ? jobLength : jobLength * kMmPerInch;
}

void uiSaveLastValuesUnits(std::string_view section)
{
    // One flag covers the whole section, so it holds only if each length there was written through
    // uiStoredLength; a length left in inches would be divided by 25.4 on the next load in an inch
    // job.
    WriteAppProfileBool(section, "InMM", true);
}

void uiLoadLastFields(std::string_view section, const std::vector<mcBoundField>& fields)
{
    const double factor = uiLastValuesFactor(section);
    for (const mcBoundField& field : fields) {
        const mcFieldSpec& spec = *field.spec;
        if (spec.settingsKey == nullptr || spec.lastValue == mcLastValue::NotKept) {
            continue;
        }
        const bool reset = spec.lastValue == mcLastValue::ResetOnLoad;
        // NaN marks a field without a default of its own; it has to be tested with isnan because
        // it compares unequal even to itself.
        const bool ownDefault = !std::isnan(spec.lastDefault);
        std::visit(
            [&](auto* value) {
                using Value = std::remove_pointer_t<decltype(value)>;
                if constexpr (std::is_same_v<Value, double>) {
                    const double scale = spec.unit == mcFieldUnit::Length ? factor : 1.0;
                    if (reset) {
                        *value = spec.lastDefault;
                    } else {
                        // The fallback has to be in stored units because the result is multiplied
                        // by scale. With a record value of 0.5 in an inch job and a section in
                        // millimetres, the fallback is 12.7 and comes back as 0.5.
                        const double fallback = ownDefault ? spec.lastDefault : *value / scale;
                        *value = GetAppProfileDouble(section, spec.settingsKey, fallback) * scale;
                    }
                } else if constexpr (std::is_same_v<Value, int>) {
                    // A reset field without a default keeps its present value, since the fallback
                    // is then *value.
                    const int fallback = ownDefault ? int(spec.lastDefault) : *value;
                    *value = reset ? fallback : GetAppProfileInt(section, spec.settingsKey, fallback);
                } else if constexpr (std::is_same_v<Value, bool>) {
                    // lastDefault is a number for a switch too; here anything but 0 means true.
                    const bool fallback = ownDefault ? spec.lastDefault != 0.0 : *value;
                    *value = reset ? fallback : GetAppProfileBool(section, spec.settingsKey, fallback);
                } else {
                    *value = GetAppProfileString(section, spec.settingsKey, *value);
                }
            },
            field.value);
    }
}

void uiSaveLastFields(std::string_view section, const std::vector<mcBoundField>& fields)
{
    for (const mcBoundField& field : fields) {
        const mcFieldSpec& spec = *field.spec;
        if (spec.settingsKey == nullptr || spec.lastValue == mcLastValue::NotKept) {
            continue;
        }
        std::visit(
            [&](auto* value) {
                using Value = std::remove_pointer_t<decltype(value)>;
                if constexpr (std::is_same_v<Value, double>) {
                    WriteAppProfileDouble(section, spec.settingsKey,
                                          spec.unit == mcFieldUnit::Length ? uiStoredLength(*value) : *value);
                } else if constexpr (std::is_same_v<Value, int>) {
                    WriteAppProfileInt(section, spec.settingsKey, *value);
                } else if constexpr (std::is_same_v<Value, bool>) {
                    WriteAppProfileBool(section, spec.settingsKey, *value);
                } else {
                    WriteAppProfileString(section, spec.settingsKey, *value);
                }
            },
            field.value);
    }
}

// Takes the tool over from the caller; a null tool is allowed and makes HasTool false.
uiToolpathDialogData::uiToolpathDialogData(const GUID& toolpathId, std::string toolpathName,
                                           std::unique_ptr<mcTool> tool)
    : m_toolpathId(toolpathId), m_toolpathName(std::move(toolpathName)), m_tool(std::move(tool))
{
}

uiToolpathDialogData::~uiToolpathDialogData() = default;
