#pragma once
// The machines a job may be cut on. mcMachineList is the list of machine
// folders below the data folder, each with its configuration file, and it
// decides where the tool database lives: one for the installation (mode 0),
// one per machine (mode 1) or one per machine and material (mode 2).
// mcMachineProperties is the machine bed the 2D view draws.
//
// Folder layout below the data folder (paths use "/"):
//   mode 0: ToolDatabase/<file name>            (default "tools.tool_db")
//   mode 1: Machines/M/M.tool_db
//   mode 2: Machines/M/Materials/X/X.tool_db
// and each machine's configuration file is Machines/M/M.cfg.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/box2.h"
#include "core/parameter_list.h"
#include "platform/persistent.h"

// One machine folder: its name, its folder and the directives of its
// configuration file as named parameters ("CanEditToolDatabase", ...).
class mcMachineData : public utParameterObject {
public:
    // Reads the configuration file when there is one; a bad line shows the
    // directive reader's message and keeps the directives before it.
    mcMachineData(std::string_view name, const std::string& machinesFolder);

    const std::string& GetName() const { return m_name; }
    // The machines folder + name + "/".
    const std::string& GetFolder() const { return m_folder; }

private:
    std::string m_name;
    std::string m_folder;
};

enum mcToolDatabaseMode : int32_t {
    mcSingleToolDatabase = 0,
    mcToolDatabasePerMachine = 1,
    mcToolDatabasePerMaterial = 2,
};

class mcMachineList {
public:
    mcMachineList() = default;
    mcMachineList(const mcMachineList&) = delete;
    mcMachineList& operator=(const mcMachineList&) = delete;

    // Sets the list up for a mode below the data folder: in mode 0 only the
    // tool database path; otherwise the machine folders (sorted by byte
    // value), their configuration files, the selected machine (the given
    // name when longer than one character, else "Machines"/"SelectedMachine")
    // and in mode 2 its materials. Machines (mode 1) and materials (mode 2)
    // without their tool database are reported and dropped; with no machine
    // left the list falls back to mode 0 and answers false. False for an
    // empty data folder.
    bool Init(const char* toolDatabaseName, int32_t mode, const std::string& dataFolder,
              const char* selectedMachine = nullptr, const char* selectedMaterial = nullptr);

    int32_t GetMode() const { return m_mode; }
    bool HasMachines() const { return !m_machineNames.empty(); }
    const std::vector<std::string>& GetMachineNames() const { return m_machineNames; }
    const std::vector<std::string>& GetMaterialNames() const { return m_materialNames; }
    int GetCurrentMachineIndex() const { return m_currentMachine; }
    int GetCurrentMaterialIndex() const { return m_currentMaterial; }

    // Null when there is none or the index is out of range.
    const mcMachineData* GetCurrentMachine() const;
    // Null in mode 0 or when the index is out of range.
    const char* GetCurrentMachineName() const;
    // The current material in mode 2, else null.
    const char* GetCurrentMaterialName() const;
    // True without machines; else the current machine's "CanEditToolDatabase"
    // when it has one, else true.
    bool ToolDatabaseEditable() const;
    // The current tool database by the mode; the mode-0 path when a needed
    // name is missing.
    std::string GetToolDatabasePath() const;
    // Index of the name, compared trimmed and without regard to case; -1 when
    // absent, null or empty.
    int FindMachine(const char* name) const;
    int FindMaterial(const char* name) const;

    // The data folder, with "Machines/" once machines were scanned.
    const std::string& GetBaseFolder() const { return m_baseFolder; }

private:
    void clear();

    int32_t m_mode = mcSingleToolDatabase;
    int m_currentMachine = -1;
    int m_currentMaterial = -1;
    std::vector<std::string> m_machineNames;
    std::vector<std::string> m_materialNames;
    std::vector<std::unique_ptr<mcMachineData>> m_machines;
    std::string m_toolDatabasePath;
    std::string m_baseFolder;
};

// The process-wide machine list.
mcMachineList& mcGetMachineList();

// The machine bed: a named rectangle with units, colour and origin offsets.
class mcMachineProperties : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(mcMachineProperties)

public:
    // "Default", millimetres, no size, grey 200, bed shown and shaded.
    mcMachineProperties() = default;
    // Offsets 0, both flags true.
    mcMachineProperties(std::string_view name, double width, double height, bool inMM, int32_t colour);

    std::string name = "Default";
    bool inMM = true;
    double bedWidth = 0.0;
    double bedHeight = 0.0;
    int32_t colour = 13158600;  // RGB 200, 200, 200
    bool showBed = true;        // false: the 2D view draws the material box instead
    bool bedShading = true;
    double originOffsetX = 0.0;
    double originOffsetY = 0.0;

    // (-offset X, -offset Y) to (width - offset X, height - offset Y) in the
    // application's units.
    geBox2 GetBedBox() const;

    // Version 1: int32 version, name, byte InMM, doubles width and height,
    // int32 colour, bytes show bed and shading, doubles offsets X and Y.
    // Only version 1 is read.
    void Serialize(Archive& archive) override;
};

// The application's default machine: "ShopBot 4x8", 2500 x 1200 mm, grey,
// its bed not shown.
std::unique_ptr<mcMachineProperties> mcCreateDefaultMachine();
