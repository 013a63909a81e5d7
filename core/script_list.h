#pragma once
// The Lua scripts installed with the program: a flat list of folder entries
// and script entries, in the order a menu would show them. The list only
// sizes the range of script commands; no script is ever run.

#include <memory>
#include <string>
#include <vector>

struct luaScriptInfo {
    luaScriptInfo(std::string path, bool isFolder);

    // A script's full path, or a folder entry's shortened folder name.
    std::string path;
    // The path's file title (no folder, no extension) with "_" as blanks.
    std::string displayName;
    bool isFolder = false;
};

class ScriptList {
public:
    // Empties the list when a root was stored, then scans root1's "Scripts"
    // folder and, when given, root2's. A root is a folder ending with its
    // separator. False, with an empty list, when root1 is empty. Sets the
    // script count (GetScriptCount) on success.
    bool Load(const std::string& root1, const std::string& root2 = {});

    // Appends the entries of root + subFolder and every folder below it,
    // folders sorted by path: per folder holding "*.lua" files, a folder
    // entry (its name without a leading run of "_" and digits; none for a
    // folder named like subFolder itself), then its scripts sorted by name.
    bool ScanFolder(const std::string& root, const std::string& subFolder);

    void RemoveAll();

    const std::vector<std::unique_ptr<luaScriptInfo>>& Entries() const { return m_entries; }
    const std::string& Root1() const { return m_root1; }
    const std::string& Root2() const { return m_root2; }

    // The process's list, made before main runs and kept to the end.
    static ScriptList& Global();

private:
    std::vector<std::unique_ptr<luaScriptInfo>> m_entries;
    std::string m_root1;
    std::string m_root2;
};

// The number of entries after the last successful ScriptList::Load.
int GetScriptCount();
