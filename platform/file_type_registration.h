#pragma once
// Associates a document extension with the program on a freedesktop
// desktop: a shared-mime-info package giving the extension's files a type of
// their own (comment, glob, icon) and, with the open command, a .desktop file
// that opens such files with this program. Both live in the user's data
// folder ($XDG_DATA_HOME, else ~/.local/share), after which
// update-mime-database and update-desktop-database refresh the caches.
// Every failure is silent: the first one ends the registration.

#include <string>

struct utFileTypeRegistration {
    std::string extension;    // ".dqz"
    std::string progId;       // "DroviaPro.Document"
    std::string description;  // the type's comment
    std::string icon;         // an icon file; missing: the type has no icon of its own
    bool registerOpenCommand = false;
    // The program the .desktop file starts; empty: this process's executable.
    std::string programPath;
};

// The start-up's call: extension, ProgID, description, icon file and whether
// the program becomes the files' opener.
void utRegisterFileType(const std::string& extension, const std::string& progId, const std::string& description,
                        const std::string& icon, bool registerOpenCommand);
void utRegisterFileType(const utFileTypeRegistration& registration);

// The MIME type a ProgID stands for: "DroviaPro.Document" ->
// "application/x-droviapro-document".
std::string utMimeTypeOfProgId(const std::string& progId);

// A path as one argument of a .desktop file's Exec key: in double quotes with
// '"', '`', '$' and '\' escaped, then '\' escaped again for the key's string
// value, and '%' doubled so it is no field code.
std::string utDesktopExecArgument(const std::string& path);

// The desktop's data folder of the user, where types and openers are
// registered: $XDG_DATA_HOME when set and absolute, else $HOME/.local/share.
std::string utDesktopDataFolder();
