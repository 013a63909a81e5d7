/*
 * Init scans the data folder, drops entries that lack a tool database and fixes the current
 * machine and material as indices; the getters then answer from those stored names without going
 * back to the disk. Init therefore has to run before the getters mean anything, and running it
 * again starts from empty lists. The machine names and the loaded machine objects stand in the
 * same order, so one index serves both. Separately from the list, the bed rectangle converts
 * itself to the application's units and stores itself in an archive.
 */
#include "machining/machines.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/app_profile.h"
#include "core/text_compare.h"
#include "core/units.h"
#include "machining/tool.h"
#include "platform/app_services.h"
#include "platform/archive.h"
#include "platform/message_service.h"
#include "platform/string_table.h"

BRANTOL_IMPLEMENT_PERSISTENT(mcMachineProperties, PersistentObject, 1)

namespace {

constexpr const char* kDefaultToolDatabase = "tools.tool_db";
constexpr const char* kMachinesSection = "Machines";
constexpr const char* kSelectedMachineKey = "SelectedMachine";
// Written ahead of the fields and compared for equality on reading, so a change to the field order
// or types in Serialize needs a new number and a branch for the old layout.
constexpr int32_t kMachinePropertiesVersion = 1;

// A folder path ending in "/"; a "\" the callers give counts as "/".
std::string asFolder(std::string folder)
{
    std::replace(folder.begin(), folder.end(), '\\', '/');
    // An empty path stays empty instead of turning into "/", the root. "C:\Data" becomes
    // "C:/Data/".
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

bool isFile(const std::string& path)
{
    // The overload with an error code does not throw; a missing path or a failed query simply
    // counts as no file.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// The sub-folder names of a folder, in ascending byte order.
std::vector<std::string> subFolders(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // A folder that is missing or cannot be opened gives an empty list, and an error part way
    // through ends the loop with the names found so far.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // Kept apart from the loop's own error, so an entry whose type cannot be read is skipped
        // without ending the scan.
        std::error_code typeError;
        if (it->is_directory(typeError))
            names.push_back(it->path().filename().string());
    }
    // Directory order is unspecified. Sorting makes index 0, which Init falls back to, the same on
    // each run; byte order puts "Zeta" before "alpha".
    std::sort(names.begin(), names.end());
    return names;
}

std::string_view trimmed(std::string_view text)
{
    // A fixed set of characters keeps the result independent of the locale and avoids passing
    // negative char values to the C library's isspace.
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The first match wins, so of two names that differ in case alone the one sorted earlier is found.
int findName(const std::vector<std::string>& names, const char* name)
{
    if (name == nullptr || *name == '\0')
        return -1;
    const std::string_view wanted = trimmed(name);
    for (size_t i = 0; i < names.size(); ++i) {
        if (utEqualNoCase(trimmed(names[i]), wanted))
            return int(i);
    }
    return -1;
}

}  // namespace

// The folder is built from the name parameter. For "Router" below "D:/Data/Machines" it is
// "D:/Data/Machines/Router/" and the configuration file is "Router.cfg" inside it. Without that
// file no directives are read.
mcMachineData::mcMachineData(std::string_view name, const std::string& machinesFolder)
    : m_name(name), m_folder(asFolder(machinesFolder) + std::string(name) + "/")
{
    const std::string configuration = m_folder + m_name + ".cfg";
    if (isFile(configuration))
        m_parameters.ReadMachineDirectives(configuration);
}

// Names, objects and indices are dropped together, so that no index outlives the list it points
// into.
void mcMachineList::clear()
{
    m_currentMachine = -1;
    m_currentMaterial = -1;
    m_machineNames.clear();
    m_materialNames.clear();
    m_machines.clear();
}

bool mcMachineList::Init(const char* toolDatabaseName, int32_t mode, const std::string& dataFolder,
                         const char* selectedMachine, const char* selectedMaterial)
{
    clear();
    m_mode = mode;
    if (dataFolder.empty())
        return false;
    m_baseFolder = asFolder(dataFolder);
    // Set in every mode, because GetToolDatabasePath falls back to it when a name is missing. It
    // has to be built before "Machines/" is appended to the base folder below.
    m_toolDatabasePath = m_baseFolder + "ToolDatabase/" +
                         (toolDatabaseName != nullptr && *toolDatabaseName != '\0' ? toolDatabaseName
                                                                                    : kDefaultToolDatabase);
    if (mode == mcSingleToolDatabase)
        return true;

    m_baseFolder += "Machines/";
    m_machineNames = subFolders(m_baseFolder);
    // Machines are filtered before the current one is looked up, since removing a name later would
    // shift the indices.
    if (mode == mcToolDatabasePerMachine) {
        std::vector<std::string> kept;
        for (const std::string& machine : m_machineNames) {
            const std::string database = m_baseFolder + machine + "/" + machine + ".tool_db";
            if (isFile(database)) {
                kept.push_back(machine);
            } else {
                showPlainMessage(appString(IDS_MACHINE_WITHOUT_TOOL_DATABASE, {machine, database}));
            }
        }
        m_machineNames = std::move(kept);
    }
    if (m_machineNames.empty()) {
        showPlainMessage(appString(IDS_NO_MACHINE_TOOL_DATABASES));
        // With the mode back at 0, GetToolDatabasePath answers with the single database path set
        // above.
        m_mode = mcSingleToolDatabase;
        return false;
    }

    std::string selected;
    if (selectedMachine != nullptr && std::string_view(selectedMachine).size() > 1)
        selected = selectedMachine;
    else
        selected = GetAppProfileString(kMachinesSection, kSelectedMachineKey, "");
    // An unknown or empty name gives -1, which becomes 0, the first machine. The list is known not
    // to be empty here, so that index is valid.
    m_currentMachine = std::max(FindMachine(selected.c_str()), 0);

    // Loaded in the order of the filtered names, which is what lets m_currentMachine index both
    // vectors.
    for (const std::string& machine : m_machineNames)
        m_machines.push_back(std::make_unique<mcMachineData>(machine, m_baseFolder));
    // The machine in use is stored, not the one asked for: a stored name that no longer exists is
    // replaced by the first machine's.
    WriteAppProfileString(kMachinesSection, kSelectedMachineKey, m_machineNames[size_t(m_currentMachine)]);

    if (mode == mcToolDatabasePerMaterial) {
        const std::string& machine = m_machineNames[size_t(m_currentMachine)];
        const std::string materials = m_baseFolder + machine + "/Materials/";
        for (const std::string& material : subFolders(materials)) {
            // For machine "Router" and material "Oak" this is
            // "Machines/Router/Materials/Oak/Oak.tool_db" below the data folder.
            const std::string database = materials + material + "/" + material + ".tool_db";
            if (isFile(database)) {
                m_materialNames.push_back(material);
            } else {
                showPlainMessage(appString(IDS_MATERIAL_WITHOUT_TOOL_DATABASE, {machine, material, database}));
            }
        }
        // A null or unknown material selects the first one. If none was kept the index stays -1,
        // Init still succeeds, and GetToolDatabasePath uses the single database.
        m_currentMaterial = FindMaterial(selectedMaterial);
        if (m_currentMaterial < 0 && !m_materialNames.empty())
            m_currentMaterial = 0;
    }
    return true;
}

// The list owns the object; the next Init destroys it, so the pointer must not be kept across that
// call.
const mcMachineData* mcMachineList::GetCurrentMachine() const
{
    if (m_currentMachine < 0 || size_t(m_currentMachine) >= m_machines.size())
        return nullptr;
    return m_machines[size_t(m_currentMachine)].get();
}

// The pointer refers to the stored string and ends with the next Init.
const char* mcMachineList::GetCurrentMachineName() const
{
    if (m_mode == mcSingleToolDatabase || m_currentMachine < 0 || size_t(m_currentMachine) >= m_machineNames.size())
        return nullptr;
    return m_machineNames[size_t(m_currentMachine)].c_str();
}

const char* mcMachineList::GetCurrentMaterialName() const
{
    if (m_mode != mcToolDatabasePerMaterial || m_currentMaterial < 0 ||
        size_t(m_currentMaterial) >= m_materialNames.size())
        return nullptr;
    return m_materialNames[size_t(m_currentMaterial)].c_str();
}

bool mcMachineList::ToolDatabaseEditable() const
{
    if (!HasMachines())
        return true;
    const mcMachineData* machine = GetCurrentMachine();
    if (machine == nullptr)
        return true;
    // The lookup asks for a Boolean parameter; a configuration without it leaves the database
    // editable.
    const utParameter* flag = machine->GetParameterList().Find("CanEditToolDatabase", utp_Bool);
    return flag == nullptr || flag->GetBool();
}

std::string mcMachineList::GetToolDatabasePath() const
{
    const char* machine = GetCurrentMachineName();
    if (m_mode == mcToolDatabasePerMachine && machine != nullptr && *machine != '\0')
        return m_baseFolder + machine + "/" + machine + ".tool_db";
    const char* material = GetCurrentMaterialName();
    if (m_mode == mcToolDatabasePerMaterial && machine != nullptr && *machine != '\0' && material != nullptr &&
        *material != '\0')
        return m_baseFolder + machine + "/Materials/" + material + "/" + material + ".tool_db";
    return m_toolDatabasePath;
}

int mcMachineList::FindMachine(const char* name) const
{
    return findName(m_machineNames, name);
}

int mcMachineList::FindMaterial(const char* name) const
{
    return findName(m_materialNames, name);
}

mcMachineList& mcGetMachineList()
{
    // Constructed on the first call. The language guards that construction between threads, but
    // not later use of the list.
    static mcMachineList list;
    return list;
}

// --- Machine properties ---------------------------------------------------------

mcMachineProperties::mcMachineProperties(std::string_view machineName, double width, double height, bool mm,
                                         int32_t rgb)
    : name(machineName), inMM(mm), bedWidth(width), bedHeight(height), colour(rgb)
{
}

geBox2 mcMachineProperties::GetBedBox() const
{
    // The offsets are in the bed's own units, so they are subtracted before scaling. A 2500 x 1200
    // mm bed without offsets, in an application set to inches, becomes about 98.43 x 47.24.
    gePoint2 low{-originOffsetX, -originOffsetY};
    gePoint2 high{bedWidth - originOffsetX, bedHeight - originOffsetY};
    if (inMM != appIsMetric()) {
        const double factor = inMM ? kInchesPerMm : kMmPerInch;
        low = {low.x * factor, low.y * factor};
        high = {high.x * factor, high.y * factor};
    }
    return geBox2(low, high);
}

void mcMachineProperties::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << kMachinePropertiesVersion;
        archive.WriteString(name);
        archive << inMM << bedWidth << bedHeight << colour << showBed << bedShading << originOffsetX
                << originOffsetY;
        return;
    }
    int32_t version = 0;
    archive >> version;
    // Older numbers are refused as well as newer ones, before any field of the object is read.
    if (version != kMachinePropertiesVersion)
        throwWrongVersion("mcMachineProperties::Serialize");
    name = archive.ReadString();
    archive >> inMM >> bedWidth >> bedHeight >> colour >> showBed >> bedShading >> originOffsetX >> originOffsetY;
}

std::unique_ptr<mcMachineProperties> mcCreateDefaultMachine()
{
    auto machine = std::make_unique<mcMachineProperties>("ShopBot 4x8", 2500.0, 1200.0, true, 13158600);
    // The constructor leaves the flag true, so it is cleared here.
    machine->showBed = false;
    return machine;
}
