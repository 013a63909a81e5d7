#pragma once
// The user's own data folder: where the program writes what the Parts place
// in the install folder, which may be read-only ("$XDG_DATA_HOME/Brantol/
// Brantol Halix", else "~/.local/share/Brantol/Brantol Halix").

#include <filesystem>

// Empty when neither XDG_DATA_HOME nor HOME is set.
std::filesystem::path utUserDataFolder();
