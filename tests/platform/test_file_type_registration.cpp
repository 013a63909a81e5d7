/*
 * Registers a file type for the current user and checks the files that result. The fixture points
 * XDG_DATA_HOME at a temporary folder, utRegisterFileType writes below it, and the tests read back
 * the desktop file, the MIME database and the copied icon. The environment variable is shared by
 * the whole process, so the fixture has to restore it after each test.
 */
#include "platform/file_type_registration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/file_contents.h"

namespace fs = std::filesystem;

namespace {

// Every file below the folder with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& folder)
{
    // Keyed by relative path and sorted by the map, so two snapshots compare equal whatever order
    // the folder is walked in. Folders themselves are left out.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), folder).string()] = testfile::readText(entry.path());
        }
    }
    return files;
}

// The user's data folder is a temporary one while the fixture lives.
class UserDataFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Copied before setenv, which may invalidate the pointer getenv returned. The optional
        // tells a variable that was unset from one set to an empty text.
        if (const char* old = std::getenv("XDG_DATA_HOME")) {
            m_old = old;
        }
        setenv("XDG_DATA_HOME", data.path().c_str(), 1);
        // The eight bytes of the PNG signature and some text: enough for a test that compares the
        // copy byte by byte, though no image can be decoded from it.
        std::ofstream(install / "dqz_icon.png", std::ios::binary) << "\x89PNG\r\n\x1a\n-icon-";
    }
    void TearDown() override
    {
        // Also undoes a value that the test itself has set after SetUp.
        if (m_old) {
            setenv("XDG_DATA_HOME", m_old->c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
    }

    utFileTypeRegistration designFiles(bool openCommand) const
    {
        utFileTypeRegistration registration;
        registration.extension = ".dqz";
        registration.progId = "DroviaPro.Document";
        registration.description = "Drovia Pro file";
        registration.icon = (install / "dqz_icon.png").string();
        registration.registerOpenCommand = openCommand;
        registration.programPath = programPath;
        return registration;
    }

    // Named after the MIME type with its slash turned into a dash.
    fs::path desktopFile() const { return data / "applications" / "application-x-droviapro-document.desktop"; }

    TempDir data;
    TempDir install;
    // A program path a command line would split or expand.
    std::string programPath = "/opt/Brantol \"Halix\"/50% $HOME `x` \\bin/brantol";

private:
    std::optional<std::string> m_old;
};

TEST(FileTypeRegistration, ExecArgumentsAreQuotedByTheDesktopEntryRules)
{
    struct Case {
        const char* path;
        const char* argument;
    };
    // Two rules apply one after the other. Quoting puts a backslash before a quote, backtick,
    // dollar or backslash; then the rule for string values doubles each backslash. So a"b becomes
    // a\"b and then a\\"b, and a single backslash ends up as four. A percent sign is doubled,
    // since alone it would begin a field code such as %f.
    const Case cases[] = {
        {"/usr/bin/brantol", "\"/usr/bin/brantol\""},
        {"/opt/My Apps/brantol", "\"/opt/My Apps/brantol\""},
        {"/opt/a\"b", "\"/opt/a\\\\\"b\""},
        {"/opt/$HOME", "\"/opt/\\\\$HOME\""},
        {"/opt/`x`", "\"/opt/\\\\`x\\\\`\""},
        {"/opt/a\\b", "\"/opt/a\\\\\\\\b\""},
        {"/opt/100%", "\"/opt/100%%\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utDesktopExecArgument(c.path), c.argument) << c.path;
    }
    // The id is put in lower case, its dot becomes a dash, and application/x- goes in front.
    EXPECT_EQ(utMimeTypeOfProgId("DroviaPro.Document"), "application/x-droviapro-document");
}

TEST_F(UserDataFolder, TheDesktopAcceptsTheOpenerAndTheMimeDatabaseMapsTheExtension)
{
    utRegisterFileType(designFiles(true));

    ASSERT_TRUE(fs::exists(desktopFile()));
    // An outside program judges the entry, so the awkward program path is held to more than this
    // test's own idea of the quoting. It has to be installed where the tests run.
    const ProgramRun validation = runProgram({"desktop-file-validate", desktopFile().string()}, true);
    EXPECT_EQ(validation.exitCode, 0) << validation.output;
    EXPECT_EQ(validation.output.find("error"), std::string::npos) << validation.output;
    const std::string entry = testfile::readText(desktopFile());
    // The %f keeps its single percent sign, as it is a real field code for the opened file, while
    // the one in the path's 50% is doubled.
    EXPECT_NE(entry.find("Exec=" + utDesktopExecArgument(programPath) + " %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("MimeType=application/x-droviapro-document;\n"), std::string::npos) << entry;

    // The generated database: the glob, the type's comment and the opener's cache.
    const std::string globs = testfile::readText(data / "mime" / "globs2");
    // Lines in globs2 read weight:type:glob. The search starts at the first colon, so the weight
    // is left open.
    EXPECT_NE(globs.find(":application/x-droviapro-document:*.dqz"), std::string::npos) << globs;
    const std::string type = testfile::readText(data / "mime" / "application" / "x-droviapro-document.xml");
    EXPECT_NE(type.find("Drovia Pro file"), std::string::npos) << type;
    // The type's icon may be listed in either file, so both are searched as one text.
    const std::string icons = testfile::readText(data / "mime" / "generic-icons") + testfile::readText(data / "mime" / "icons");
    EXPECT_NE(icons.find("application-x-droviapro-document"), std::string::npos) << icons;
    EXPECT_EQ(testfile::readText(data / "icons" / "hicolor" / "48x48" / "mimetypes" / "application-x-droviapro-document.png"),
              testfile::readText(install / "dqz_icon.png"));
    const std::string cache = testfile::readText(data / "applications" / "mimeinfo.cache");
    EXPECT_NE(cache.find("application/x-droviapro-document=application-x-droviapro-document.desktop"),
              std::string::npos)
        << cache;
}

TEST_F(UserDataFolder, ASecondStartLeavesByteIdenticalFiles)
{
    utRegisterFileType(designFiles(true));
    const std::map<std::string, std::string> first = snapshot(data.path());
    // Two empty snapshots would compare equal and prove nothing.
    ASSERT_FALSE(first.empty());
    utRegisterFileType(designFiles(true));
    // Paths and bytes are compared, not the times of the files.
    EXPECT_EQ(snapshot(data.path()), first);
    // A changed description is written again, and the database follows.
    utFileTypeRegistration renamed = designFiles(true);
    renamed.description = "Drovia Pro design";
    utRegisterFileType(renamed);
    EXPECT_NE(testfile::readText(data / "mime" / "application" / "x-droviapro-document.xml").find("Drovia Pro design"),
              std::string::npos);
}

TEST_F(UserDataFolder, WithoutTheOpenCommandNoDesktopFileIsWritten)
{
    utRegisterFileType(designFiles(false));
    // Not even the folder for desktop files is made, while the extension is still mapped to its
    // type.
    EXPECT_FALSE(fs::exists(data / "applications"));
    EXPECT_NE(testfile::readText(data / "mime" / "globs2").find("*.dqz"), std::string::npos);
}

TEST_F(UserDataFolder, AFolderThatCannotBeWrittenFailsSilently)
{
    // The data folder is a plain file: nothing can be made below it.
    TempDir other;
    const fs::path plain = other / "plain";
    std::ofstream(plain) << "x";
    setenv("XDG_DATA_HOME", plain.c_str(), 1);
    // The call returns nothing to check: it has to come back without throwing and leave the plain
    // file alone.
    utRegisterFileType(designFiles(true));
    EXPECT_EQ(testfile::readText(plain), "x");
}

}  // namespace
