#pragma once
// The user's own data folder: where the program keeps and writes what the
// Parts place in the install folder, which is read-only on Linux
// ("$XDG_DATA_HOME/Brantol/Brantol Halix", else
// "~/.local/share/Brantol/Brantol Halix"). The installed copies only seed it.

#include <filesystem>
#include <string>
#include <vector>

// Empty when neither XDG_DATA_HOME nor HOME is set.
std::filesystem::path utUserDataFolder();

// The install folder's folders the program writes into: the tool database,
// the default-tool files and the machines (with their materials).
const std::vector<std::string>& utSeededDataFolders();

// Copies every file of the seeded folders that the user's folder lacks from
// the install folder, keeping their relative paths; a file the user already
// has is never touched, so edits survive updates of the installed copies.
// Symbolic links and special files are not followed. Returns false when the
// user's folder is empty or a copy failed (what could be copied stays); a
// missing install folder copies nothing and is no failure.
bool utSeedUserDataFolder(const std::filesystem::path& installFolder, const std::filesystem::path& userFolder);
