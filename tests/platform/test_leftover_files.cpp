// What a killed run leaves behind goes at the next start, and nothing else:
// conversion work folders and save temporaries are taken by their name,
// their owner and a free lock (or, for the compound-file library's own
// temporaries, by no process holding them open); a killed design save
// leaves its temporary beside the design, which the next look removes.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/compound_file.h"
#include "platform/leftover_files.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

void writeLeftover(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> leftoverNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A file held open, with or without its lock, while the object lives.
class HeldLeftover {
public:
    HeldLeftover(const fs::path& path, bool locked) : m_descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        if (locked && m_descriptor >= 0) {
            ::flock(m_descriptor, LOCK_EX);
        }
    }
    ~HeldLeftover()
    {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
    }
    HeldLeftover(const HeldLeftover&) = delete;
    HeldLeftover& operator=(const HeldLeftover&) = delete;

private:
    int m_descriptor;
};

TEST(LeftoverFiles, ConversionFoldersGoWhenTheirLockIsFree)
{
    TempDir base;
    // A killed conversion: its lock file is there, nobody holds it.
    fs::create_directory(base / "psi-Kil123");
    writeLeftover(base / "psi-Kil123" / kWorkFolderLockName, "");
    writeLeftover(base / "psi-Kil123" / "flat.ps", "x");
    // A conversion running now.
    fs::create_directory(base / "psi-Run456");
    LeftoverLock running;
    ASSERT_TRUE(running.LockWorkFolder(base / "psi-Run456"));
    writeLeftover(base / "psi-Run456" / "flat.ps", "x");
    // An earlier version's folder (no lock file) holding files nobody has open.
    fs::create_directory(base / "psi-Old789");
    writeLeftover(base / "psi-Old789" / "paths.txt", "x");
    // An earlier version's folder whose file is open: still in use.
    fs::create_directory(base / "psi-Use000");
    writeLeftover(base / "psi-Use000" / "paths.txt", "x");
    HeldLeftover inUse(base / "psi-Use000" / "paths.txt", false);
    // A folder just made, its lock not yet there: empty, so it stays.
    fs::create_directory(base / "psi-New111");
    // Not ours by name, or a link.
    for (const char* name : {"psi-toolong1", "psi-AB_123", "xpsi-Kil123", "psi-Kil12"}) {
        fs::create_directory(base / name);
        writeLeftover(base / name / "file", "x");
    }
    TempDir elsewhere;
    writeLeftover(elsewhere / "keep", "x");
    fs::create_directory_symlink(elsewhere.path(), base / "psi-Lnk222");

    EXPECT_EQ(RemoveConversionLeftovers(base.path()), 2);
    EXPECT_EQ(leftoverNames(base.path()),
              (std::vector<std::string>{"psi-AB_123", "psi-Kil12", "psi-Lnk222", "psi-New111", "psi-Run456",
                                        "psi-Use000", "psi-toolong1", "xpsi-Kil123"}));
    EXPECT_TRUE(fs::exists(elsewhere / "keep"));
    EXPECT_TRUE(fs::exists(base / "psi-Run456" / "flat.ps"));
}

TEST(LeftoverFiles, SaveTemporariesGoWhenNothingHoldsThem)
{
    TempDir folder;
    writeLeftover(folder / "door.dqz", "design");
    writeLeftover(folder / ".brantol-save-Kil123", "killed");
    writeLeftover(folder / ".brantol-save-Run456", "saving now");
    HeldLeftover saving(folder / ".brantol-save-Run456", true);
    writeLeftover(folder / ".gsf-save-Kil789", "killed by an earlier version");
    writeLeftover(folder / ".gsf-save-Use000", "another program saving");
    HeldLeftover otherProgram(folder / ".gsf-save-Use000", false);
    writeLeftover(folder / ".gsf-save-toolong", "x");
    writeLeftover(folder / ".door.dqz.Ab12Cd", "another kind of save");
    TempDir elsewhere;
    writeLeftover(elsewhere / "keep", "x");
    fs::create_symlink(elsewhere / "keep", folder / ".gsf-save-Lnk111");
    fs::create_directory(folder / "sub");
    writeLeftover(folder / "sub" / ".brantol-save-Sub222", "not in the folder itself");

    EXPECT_EQ(RemoveSaveLeftovers(folder.path()), 2);
    EXPECT_EQ(leftoverNames(folder.path()),
              (std::vector<std::string>{".brantol-save-Run456", ".door.dqz.Ab12Cd", ".gsf-save-Lnk111",
                                        ".gsf-save-Use000", ".gsf-save-toolong", "door.dqz", "sub"}));
    EXPECT_TRUE(fs::exists(elsewhere / "keep"));
    EXPECT_TRUE(fs::exists(folder / "sub" / ".brantol-save-Sub222"));
}

// A save killed before it finished leaves its temporary beside the design
// and the design as it was; the next look at the folder removes it.
TEST(LeftoverFiles, KilledDesignSaveLeavesATemporaryTheNextLookRemoves)
{
    TempDir folder;
    const fs::path design = folder / "door.dqz";
    writeLeftover(design, "the saved design");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CompoundFile file;
        if (file.create(design.string()) && file.createStorage("VectorData", true)) {
            ::kill(::getpid(), SIGKILL);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save was under way when it was killed";
    std::vector<std::string> names = leftoverNames(folder.path());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].rfind(kSaveTemporaryPrefix, 0), 0u) << names[0];
    std::ifstream kept(design);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the saved design");

    EXPECT_EQ(RemoveSaveLeftovers(folder.path()), 1);
    EXPECT_EQ(leftoverNames(folder.path()), std::vector<std::string>{"door.dqz"});
}

// A finished or abandoned save leaves no temporary; a finished one is the
// design, whatever it replaced.
TEST(LeftoverFiles, FinishedAndAbandonedSavesLeaveNoTemporary)
{
    TempDir folder;
    const fs::path design = folder / "door.dqz";
    writeLeftover(design, "old");
    {
        CompoundFile file;
        ASSERT_TRUE(file.create(design.string()));
        ASSERT_TRUE(file.createStorage("VectorData", true));
        file.abandon();
    }
    EXPECT_EQ(leftoverNames(folder.path()), std::vector<std::string>{"door.dqz"});
    {
        std::ifstream old(design);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old");
    }
    {
        CompoundFile file;
        ASSERT_TRUE(file.create(design.string()));
        ASSERT_TRUE(file.createStorage("VectorData", true));
        ASSERT_TRUE(file.closeStorage());
        EXPECT_TRUE(file.close());
    }
    EXPECT_EQ(leftoverNames(folder.path()), std::vector<std::string>{"door.dqz"});
    CompoundFile reopened;
    ASSERT_TRUE(reopened.open(design.string()));
    EXPECT_TRUE(reopened.openStorage("VectorData"));
}

// At start: the work base of conversions (the temporary folder) and the
// folders of the designs the program knows, nothing else.
TEST(LeftoverFiles, StartLooksInTheTemporaryFolderAndTheKnownDesignsFolders)
{
    TempDir tmp;
    TempDir known;
    TempDir unknown;
    const bool hadTmpDir = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray previous = qgetenv("TMPDIR");
    qputenv("TMPDIR", QByteArray::fromStdString(tmp.path().string()));
    fs::create_directory(tmp / "psi-Kil123");
    writeLeftover(tmp / "psi-Kil123" / kWorkFolderLockName, "");
    writeLeftover(known / ".gsf-save-Kil456", "x");
    writeLeftover(unknown / ".gsf-save-Kil789", "x");

    RemoveLeftoversOfKilledRuns({(known / "door.dqz").string(), (known / "other.dqz").string()});
    if (hadTmpDir) {
        qputenv("TMPDIR", previous);
    } else {
        qunsetenv("TMPDIR");
    }
    EXPECT_FALSE(fs::exists(tmp / "psi-Kil123"));
    EXPECT_FALSE(fs::exists(known / ".gsf-save-Kil456"));
    EXPECT_TRUE(fs::exists(unknown / ".gsf-save-Kil789"));
}

}  // namespace
