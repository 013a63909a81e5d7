#pragma once
// What this program leaves behind when it is killed in the middle of its
// work, and how the next start finds it: the private work folders of
// PostScript conversions in the temporary folder ("psi-" and six letters or
// digits) and the temporaries of design saves beside the designs
// (".brantol-save-" and six; ".gsf-save-" and six from the compound-file
// library's own saves of earlier versions).
//
// A work folder or save temporary in use is marked by an exclusive lock
// (flock) for its whole life, on the folder's lock file or on the
// temporary itself; the system drops the lock however its holder ends. A
// leftover is one of ours by its name and owner whose lock is free; one of
// the library's temporaries (it takes no lock) is a leftover when no
// process of this user has it open. Nothing is followed through a link.

#include <filesystem>
#include <string>
#include <vector>

// The name of the lock file inside a conversion's work folder.
inline constexpr const char* kWorkFolderLockName = ".lock";
inline constexpr const char* kWorkFolderPrefix = "psi-";
inline constexpr const char* kSaveTemporaryPrefix = ".brantol-save-";
inline constexpr const char* kLibrarySaveTemporaryPrefix = ".gsf-save-";

// An exclusive lock on an open file, dropped with the object.
class LeftoverLock {
public:
    LeftoverLock() = default;
    ~LeftoverLock();
    LeftoverLock(const LeftoverLock&) = delete;
    LeftoverLock& operator=(const LeftoverLock&) = delete;

    // Makes (or opens) the lock file of a work folder and locks it; false
    // when that cannot be done.
    bool LockWorkFolder(const std::filesystem::path& folder);
    bool IsHeld() const { return m_descriptor >= 0; }

private:
    int m_descriptor = -1;
};

// Removes the conversions' work folders under base that are leftovers;
// answers how many went.
int RemoveConversionLeftovers(const std::filesystem::path& base);
// Removes the design saves' temporaries in folder (not below it) that are
// leftovers; answers how many went.
int RemoveSaveLeftovers(const std::filesystem::path& folder);
// At start: the conversions' leftovers in the work base of conversions
// (PostScriptWorkBase) and the save leftovers in the folder of each design
// named (the recent files); nothing else on the disk is looked at.
void RemoveLeftoversOfKilledRuns(const std::vector<std::string>& knownDesigns);
