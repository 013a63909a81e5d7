#include "platform/user_data_folder.h"

#include <cstdlib>
#include <system_error>

std::filesystem::path utUserDataFolder()
{
    std::filesystem::path base;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data != '\0') {
        base = data;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        base = std::filesystem::path(home) / ".local" / "share";
    } else {
        return {};
    }
    return base / "Brantol" / "Brantol Halix";
}

const std::vector<std::string>& utSeededDataFolders()
{
    static const std::vector<std::string> folders = {"ToolDatabase", "Defaults", "Machines"};
    return folders;
}

namespace {

namespace fs = std::filesystem;

// Copies one file the user lacks; never overwrites.
bool seedFile(const fs::path& source, const fs::path& target)
{
    std::error_code error;
    if (fs::exists(fs::symlink_status(target, error))) {
        return true;
    }
    fs::create_directories(target.parent_path(), error);
    if (error) {
        return false;
    }
    // The install folder is read-only: the copy gets the user's own write permission.
    if (!fs::copy_file(source, target, fs::copy_options::skip_existing, error) || error) {
        return false;
    }
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, error);
    return true;
}

}  // namespace

bool utSeedUserDataFolder(const fs::path& installFolder, const fs::path& userFolder)
{
    if (userFolder.empty()) {
        return false;
    }
    bool allCopied = true;
    for (const std::string& name : utSeededDataFolders()) {
        const fs::path root = installFolder / name;
        std::error_code error;
        if (installFolder.empty() || !fs::is_directory(root, error)) {
            continue;
        }
        fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
        for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
            std::error_code typeError;
            if (!it->is_regular_file(typeError) || it->is_symlink(typeError)) {
                continue;
            }
            const fs::path relative = it->path().lexically_relative(installFolder);
            if (!seedFile(it->path(), userFolder / relative)) {
                allCopied = false;
            }
        }
        if (error) {
            allCopied = false;
        }
    }
    return allCopied;
}
