/*
 * Builds a flat list of script entries, each group preceded by its folder's entry, from the
 * "Scripts" folders under one or two roots. Load clears the earlier result and calls ScanFolder
 * per root, which appends to the shared entry list, so the second root's entries follow the
 * first's. The entry constructor derives the display name from the path. The total goes into a
 * file-wide counter that GetScriptCount reads without touching the list.
 */
#include "core/script_list.h"

#include <algorithm>

#include "core/dir_read.h"
#include "core/text_compare.h"

namespace {

int g_scriptCount = 0;

// The runtime's path splitting: the name after the last separator, up to
// its last ".".
std::string fileTitle(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The folder part is already cut off, so a dot in it cannot shorten the name: "a.b/run" stays
    // "run".
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) {
        name.erase(dot);
    }
    return name;
}

// A folder's own name without the leading "_"/digit run that orders folders
// on disk ("01_My_Tools" is shown as "My Tools").
std::string shortenedFolderName(const std::string& folder)
{
    const size_t slash = folder.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
    const size_t first = name.find_first_not_of("_0123456789");
    // A name made up only of digits and "_", such as "2024", becomes empty.
    return first == std::string::npos ? std::string() : name.substr(first);
}

}  // namespace

luaScriptInfo::luaScriptInfo(std::string entryPath, bool folder) : path(std::move(entryPath)), isFolder(folder)
{
    // Reads the member, since the parameter has been moved from.
    displayName = fileTitle(path);
    std::replace(displayName.begin(), displayName.end(), '_', ' ');
}

ScriptList& ScriptList::Global()
{
    static ScriptList list;
    return list;
}

void ScriptList::RemoveAll()
{
    m_entries.clear();
    m_root1.clear();
    m_root2.clear();
}

bool ScriptList::Load(const std::string& root1, const std::string& root2)
{
    // ScanFolder only appends, so loading again without this would list every script twice.
    if (!m_root1.empty() || !m_root2.empty()) {
        RemoveAll();
    }
    if (root1.empty()) {
        return false;
    }
    m_root1 = root1;
    if (!ScanFolder(m_root1, "Scripts")) {
        return false;
    }
    if (!root2.empty()) {
        m_root2 = root2;
        if (!ScanFolder(m_root2, "Scripts")) {
            return false;
        }
    }
    // Folder entries count too: one named folder with three scripts adds 4. RemoveAll and a failed
    // Load leave the earlier number standing.
    g_scriptCount = static_cast<int>(m_entries.size());
    return true;
}

bool ScriptList::ScanFolder(const std::string& root, const std::string& subFolder)
{
    utDirRead folders;
    folders.Read(root + subFolder, true);
    folders.SortDirectories();
    for (const std::string& folder : folders.m_folders) {
        utDirRead scripts;
        scripts.Read(folder, false);
        scripts.FindFiles("*.lua");
        if (scripts.m_entries.empty()) {
            continue;
        }
        scripts.Sort(utDirRead::kByPath);
        const std::string name = shortenedFolderName(folder);
        // The comparison uses the shortened name and ignores case, so "01_scripts" gets no folder
        // entry either; its scripts are still added.
        if (utCompareNoCase(name, subFolder) != 0) {
            m_entries.push_back(std::make_unique<luaScriptInfo>(name, true));
        }
        for (const utDirEntry& entry : scripts.m_entries) {
            m_entries.push_back(std::make_unique<luaScriptInfo>(entry.path, false));
        }
    }
    return true;
}

int GetScriptCount()
{
    return g_scriptCount;
}
