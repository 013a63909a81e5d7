#include "platform/leftover_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/ps_convert.h"

namespace {

// The six characters mkstemp and QTemporaryDir put after a prefix.
bool hasSixRandomCharacters(std::string_view name, std::string_view prefix)
{
    if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) {
        return false;
    }
    for (char c : name.substr(prefix.size())) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

bool isOurs(const struct stat& status)
{
    return status.st_uid == ::geteuid();
}

// Whether a process of this user (the only ones whose files can be seen)
// has the file open.
bool isOpenInAnyProcess(const struct stat& file)
{
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) {
        return true;  // unknown: kept
    }
    bool open = false;
    while (!open) {
        const dirent* process = ::readdir(processes);
        if (process == nullptr) {
            break;
        }
        if (process->d_name[0] < '0' || process->d_name[0] > '9') {
            continue;
        }
        const std::string descriptors = std::string("/proc/") + process->d_name + "/fd";
        DIR* list = ::opendir(descriptors.c_str());
        if (list == nullptr) {
            continue;
        }
        while (const dirent* entry = ::readdir(list)) {
            struct stat target {};
            const std::string link = descriptors + "/" + entry->d_name;
            if (entry->d_name[0] != '.' && ::stat(link.c_str(), &target) == 0 && target.st_dev == file.st_dev &&
                target.st_ino == file.st_ino) {
                open = true;
                break;
            }
        }
        ::closedir(list);
    }
    ::closedir(processes);
    return open;
}

// Opens a file without following a link; -1 when it is not one of ours.
int openOwnRegularFile(const std::filesystem::path& path, struct stat& status)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        return -1;
    }
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || !isOurs(status)) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

bool lockIsFree(int descriptor)
{
    return ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
}

}  // namespace

LeftoverLock::~LeftoverLock()
{
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

bool LeftoverLock::LockWorkFolder(const std::filesystem::path& folder)
{
    const std::filesystem::path lock = folder / kWorkFolderLockName;
    const int descriptor = ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        return false;
    }
    if (::flock(descriptor, LOCK_EX) != 0) {
        ::close(descriptor);
        return false;
    }
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
    m_descriptor = descriptor;
    return true;
}

int RemoveConversionLeftovers(const std::filesystem::path& base)
{
    std::error_code ec;
    std::filesystem::directory_iterator folders(base, ec);
    if (ec) {
        return 0;
    }
    int removed = 0;
    for (const std::filesystem::directory_entry& entry : folders) {
        const std::string name = entry.path().filename().string();
        struct stat status {};
        if (!hasSixRandomCharacters(name, kWorkFolderPrefix) || ::lstat(entry.path().c_str(), &status) != 0 ||
            !S_ISDIR(status.st_mode) || !isOurs(status)) {
            continue;
        }
        struct stat lockStatus {};
        const int lock = openOwnRegularFile(entry.path() / kWorkFolderLockName, lockStatus);
        bool leftover = false;
        if (lock >= 0) {
            leftover = lockIsFree(lock);
        } else {
            // A folder of an earlier version, which took no lock: a leftover
            // when it holds something and nothing in it is open. A new
            // folder is empty until its lock file is made, so it stays.
            leftover = !std::filesystem::is_empty(entry.path(), ec) && !ec;
            for (const std::filesystem::directory_entry& file :
                 std::filesystem::recursive_directory_iterator(entry.path(), ec)) {
                struct stat fileStatus {};
                if (!leftover || ::lstat(file.path().c_str(), &fileStatus) != 0) {
                    break;
                }
                if (S_ISREG(fileStatus.st_mode) && isOpenInAnyProcess(fileStatus)) {
                    leftover = false;
                }
            }
            if (ec) {
                leftover = false;
            }
        }
        if (leftover) {
            std::error_code failed;
            if (std::filesystem::remove_all(entry.path(), failed) > 0 && !failed) {
                ++removed;
            }
        }
        if (lock >= 0) {
            ::close(lock);
        }
    }
    return removed;
}

int RemoveSaveLeftovers(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::directory_iterator files(folder.empty() ? std::filesystem::path(".") : folder, ec);
    if (ec) {
        return 0;
    }
    int removed = 0;
    for (const std::filesystem::directory_entry& entry : files) {
        const std::string name = entry.path().filename().string();
        const bool ownSave = hasSixRandomCharacters(name, kSaveTemporaryPrefix);
        if (!ownSave && !hasSixRandomCharacters(name, kLibrarySaveTemporaryPrefix)) {
            continue;
        }
        struct stat status {};
        if (::lstat(entry.path().c_str(), &status) != 0 || !S_ISREG(status.st_mode) || !isOurs(status)) {
            continue;
        }
        if (!ownSave) {
            if (!isOpenInAnyProcess(status) && ::unlink(entry.path().c_str()) == 0) {
                ++removed;
            }
            continue;
        }
        const int descriptor = openOwnRegularFile(entry.path(), status);
        if (descriptor < 0) {
            continue;
        }
        if (lockIsFree(descriptor) && ::unlink(entry.path().c_str()) == 0) {
            ++removed;
        }
        ::close(descriptor);
    }
    return removed;
}

void RemoveLeftoversOfKilledRuns(const std::vector<std::string>& knownDesigns)
{
    const std::filesystem::path base = PostScriptWorkBase();
    if (!base.empty()) {
        RemoveConversionLeftovers(base);
    }
    std::vector<std::filesystem::path> folders;
    for (const std::string& design : knownDesigns) {
        const std::filesystem::path folder = std::filesystem::path(design).parent_path();
        if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(folder);
            RemoveSaveLeftovers(folder);
        }
    }
}
