#pragma once
// The tool database file (".tool_db"): one archive holding int32 version 2,
// int32 count and the tools as objects in list order. The tool database
// form is its only reader and writer; it keeps the list here.
//
// A load that was refused (a later version) or stopped part-way (a damaged
// tool) leaves the list holding fewer tools than the file; the database
// remembers that file and will not save over it, so the user's tools are
// never lost by accepting the form. Saves write a temporary file beside the
// target and rename it over the target, so a failed save leaves the old file.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "machining/tool.h"

class mcToolDatabase {
public:
    mcToolDatabase() = default;
    mcToolDatabase(const mcToolDatabase&) = delete;
    mcToolDatabase& operator=(const mcToolDatabase&) = delete;

    std::vector<std::unique_ptr<mcTool>>& Tools() { return m_tools; }
    const std::vector<std::unique_ptr<mcTool>>& Tools() const { return m_tools; }

    // Appends the file's tools to the list. A file that cannot be opened is
    // no error: nothing changes. A later version shows "ERROR: Tooldatabase
    // written by later version of program" and reads nothing; any other
    // fault shows "Failed to load tool database from file\n<path>" and keeps
    // the tools read before it. Both messages go to the plain message box.
    void LoadToolDatabase(const std::filesystem::path& path);

    // Writes the whole list. False after showing "Failed to save tool
    // database to file\n<path>" when the file cannot be written; false
    // without a message when the path is a file whose load was incomplete
    // (IsSaveRefused), which the form reports in its own words.
    bool SaveToolDatabase(const std::filesystem::path& path);

    // True when the last load of this path was refused or stopped part-way.
    bool IsSaveRefused(const std::filesystem::path& path) const;
    // Forgets an incomplete load, when the user chose to replace the file.
    void AllowSaveOver() { m_incompleteLoad.clear(); }

    // The bytes the file holds for the list: version, count, tool objects.
    std::vector<uint8_t> ToBytes() const;

private:
    std::vector<std::unique_ptr<mcTool>> m_tools;
    std::filesystem::path m_incompleteLoad;
};

// The tools a new installation starts with: 3 mm and 6 mm end mills, 90 and
// 60 degree V-bits, a 6 mm ball nose and a 6 mm drill, in millimetres.
std::vector<std::unique_ptr<mcTool>> mcMakeStarterTools();
