// The user's data folder is seeded from the install folder's copies of what
// the program writes, and never loses what the user changed there.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/user_data_folder.h"
#include "support/temp_dir.h"
#include "support/file_contents.h"

namespace {

namespace fs = std::filesystem;

// The install tree of a small release: a tool database, a default-tool file,
// a machine with a material, and folders the program only reads.
void layInstall(const fs::path& install)
{
    testfile::writeText(install / "ToolDatabase" / "tools.tool_db", "database");
    testfile::writeText(install / "Defaults" / "ProfileMachine.default", "profile tool");
    testfile::writeText(install / "Machines" / "Router" / "Router.cfg", "S|Name=Router\n");
    testfile::writeText(install / "Machines" / "Router" / "Materials" / "Oak" / "Oak.tool_db", "oak");
    testfile::writeText(install / "PostP" / "GCode.pp", "post");
    testfile::writeText(install / "Textures" / "wood.png", "png");
}

// Clears just the write bits, so folders keep their read and execute bits and can still be walked
// and copied from.
void makeReadOnly(const fs::path& root)
{
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        fs::permissions(entry.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
    // The iterator yields what lies below the root but not the root itself.
    fs::permissions(root, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

// Undoes makeReadOnly. Files cannot ordinarily be deleted from a folder without write permission,
// so the tree has to pass through here before it can be cleaned up. The root goes first, and the
// iterator yields a folder before entering it, so each folder is opened up before its content is
// visited.
void makeWritable(const fs::path& root)
{
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
    }
}

}  // namespace

TEST(UserDataSeeding, FollowsXdgDataHomeThenHome)
{
    // The values are copied into strings because the setenv calls below may invalidate the
    // pointers getenv returns.
    const std::string oldData = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    struct Case {
        const char* data;
        const char* home;
        fs::path expected;
    } cases[] = {
        {"/x/data", "/home/u", "/x/data/Brantol/Brantol Halix"},
        {"", "/home/u", "/home/u/.local/share/Brantol/Brantol Halix"},
        {"", "", ""},
    };
    // An empty XDG_DATA_HOME counts as not set: the second case falls back to .local/share under
    // the home folder. With both empty there is no place to offer and the result is an empty path.
    for (const Case& c : cases) {
        setenv("XDG_DATA_HOME", c.data, 1);
        setenv("HOME", c.home, 1);
        EXPECT_EQ(utUserDataFolder(), c.expected) << c.data << " | " << c.home;
    }
    // The environment belongs to the whole process, so later tests would otherwise see the made-up
    // folders.
    setenv("XDG_DATA_HOME", oldData.c_str(), 1);
    setenv("HOME", oldHome.c_str(), 1);
}

TEST(UserDataSeeding, SeedingCopiesWhatTheProgramWritesFromAReadOnlyInstall)
{
    TempDir install;
    TempDir home;
    layInstall(install.path());
    // Write permission goes before the seeding, so a copy that carried over its original's mode
    // would show up below.
    makeReadOnly(install.path());
    const fs::path user = home / "data";

    EXPECT_TRUE(utSeedUserDataFolder(install.path(), user));
    EXPECT_EQ(testfile::readText(user / "ToolDatabase" / "tools.tool_db"), "database");
    EXPECT_EQ(testfile::readText(user / "Defaults" / "ProfileMachine.default"), "profile tool");
    EXPECT_EQ(testfile::readText(user / "Machines" / "Router" / "Router.cfg"), "S|Name=Router\n");
    EXPECT_EQ(testfile::readText(user / "Machines" / "Router" / "Materials" / "Oak" / "Oak.tool_db"), "oak");
    EXPECT_FALSE(fs::exists(user / "PostP")) << "what the program only reads stays where it is";
    EXPECT_FALSE(fs::exists(user / "Textures"));

    // The copies are the user's to write, though their originals were read-only.
    std::ofstream(user / "ToolDatabase" / "tools.tool_db", std::ios::binary | std::ios::trunc) << "edited";
    // Had the copy stayed read-only, opening it for writing would have failed and the text would
    // still be "database".
    EXPECT_EQ(testfile::readText(user / "ToolDatabase" / "tools.tool_db"), "edited");
    // The checks above are EXPECTs, so this line is reached even when one fails. An ASSERT would
    // return early and leave the install tree read-only.
    makeWritable(install.path());
}

TEST(UserDataSeeding, ASecondSeedingKeepsTheUsersFilesAndAddsOnlyNewOnes)
{
    TempDir install;
    TempDir home;
    layInstall(install.path());
    const fs::path user = home / "data";
    // The rest of the test edits the files this first seeding lays down, so it stops here if that
    // failed.
    ASSERT_TRUE(utSeedUserDataFolder(install.path(), user));
    testfile::writeText(user / "ToolDatabase" / "tools.tool_db", "the user's tools");
    testfile::writeText(user / "Defaults" / "ProfileMachine.default", "the user's last tool");
    // A newer install ships one more default-tool file and a changed database.
    testfile::writeText(install / "Defaults" / "Drilling.default", "drill");
    // Install and user copy now differ from each other and from the first release, so the text
    // read back tells which of them won.
    testfile::writeText(install / "ToolDatabase" / "tools.tool_db", "newer database");

    EXPECT_TRUE(utSeedUserDataFolder(install.path(), user));
    EXPECT_EQ(testfile::readText(user / "ToolDatabase" / "tools.tool_db"), "the user's tools");
    EXPECT_EQ(testfile::readText(user / "Defaults" / "ProfileMachine.default"), "the user's last tool");
    EXPECT_EQ(testfile::readText(user / "Defaults" / "Drilling.default"), "drill");
}

TEST(UserDataSeeding, EdgeCasesCopyNothingOrReportTheFailure)
{
    TempDir install;
    TempDir home;
    layInstall(install.path());
    // No user folder, no install folder: nothing happens.
    EXPECT_FALSE(utSeedUserDataFolder(install.path(), {}));
    // An install folder that does not exist, or an empty path for it, counts as success with
    // nothing to copy. The user folder must not be created either, which is why these checks come
    // before the first real seeding into it.
    EXPECT_TRUE(utSeedUserDataFolder(home / "no install", home / "data"));
    EXPECT_FALSE(fs::exists(home / "data"));
    EXPECT_TRUE(utSeedUserDataFolder({}, home / "data"));
    EXPECT_FALSE(fs::exists(home / "data"));

    // A link in the install folder is not followed out of it.
    testfile::writeText(home / "outside" / "secret.txt", "secret");
    // Both links sit in folders that are seeded, one to a folder and one to a file. Under Textures
    // they would prove nothing, as that folder is not copied at all.
    fs::create_directory_symlink(home / "outside", install / "Machines" / "Linked");
    fs::create_symlink(home / "outside" / "secret.txt", install / "Defaults" / "Linked.default");
    // Links are passed over without being counted as a failure.
    EXPECT_TRUE(utSeedUserDataFolder(install.path(), home / "data"));
    // exists follows links and the targets are still there, so this would catch a copied link as
    // well as copied content.
    EXPECT_FALSE(fs::exists(home / "data" / "Machines" / "Linked"));
    EXPECT_FALSE(fs::exists(home / "data" / "Defaults" / "Linked.default"));

    // A user folder that is a plain file cannot take the copies.
    testfile::writeText(home / "plain", "not a folder");
    EXPECT_FALSE(utSeedUserDataFolder(install.path(), home / "plain"));
    // The failed seeding must not have replaced or emptied the file that was in its way.
    EXPECT_EQ(testfile::readText(home / "plain"), "not a folder");
}
