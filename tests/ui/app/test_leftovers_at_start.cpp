// A start after a killed run removes what that run left: a conversion's
// work folder in the temporary folder and a save temporary beside a recent
// design; a conversion of another running copy and other folders' files
// stay.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include <filesystem>
#include <fstream>
#include <string>

#include "app_under_test.h"
#include "core/app_profile.h"
#include "platform/leftover_files.h"

namespace {

namespace fs = std::filesystem;

class LeftoversAtStart : public ::testing::Test, public AppUnderTest<MainFrameSeam> {
protected:
    LeftoversAtStart() : m_hadTmpDir(qEnvironmentVariableIsSet("TMPDIR")), m_tmpDir(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QByteArray::fromStdString(tmp.path().string()));
    }
    ~LeftoversAtStart() override
    {
        if (m_hadTmpDir) {
            qputenv("TMPDIR", m_tmpDir);
        } else {
            qunsetenv("TMPDIR");
        }
    }

    TempDir tmp;
    TempDir designs;
    TempDir elsewhere;

private:
    bool m_hadTmpDir;
    QByteArray m_tmpDir;
};

TEST_F(LeftoversAtStart, GoWhileWhatIsInUseAndUnknownFoldersStay)
{
    fs::create_directory(tmp / "psi-Kil123");
    std::ofstream(tmp / "psi-Kil123" / kWorkFolderLockName) << "";
    std::ofstream(tmp / "psi-Kil123" / "flat.ps") << "x";
    fs::create_directory(tmp / "psi-Run456");
    LeftoverLock running;
    ASSERT_TRUE(running.LockWorkFolder(tmp / "psi-Run456"));
    std::ofstream(designs / "door.dqz") << "design";
    std::ofstream(designs / ".gsf-save-Kil789") << "killed save";
    std::ofstream(elsewhere / ".gsf-save-Kil000") << "not a folder the program knows";
    WriteAppProfileString("Recent File List", "File1", (designs / "door.dqz").string());

    ASSERT_TRUE(Start());
    EXPECT_FALSE(fs::exists(tmp / "psi-Kil123"));
    EXPECT_TRUE(fs::exists(tmp / "psi-Run456"));
    EXPECT_FALSE(fs::exists(designs / ".gsf-save-Kil789"));
    EXPECT_TRUE(fs::exists(designs / "door.dqz"));
    EXPECT_TRUE(fs::exists(elsewhere / ".gsf-save-Kil000"));
}

}  // namespace
