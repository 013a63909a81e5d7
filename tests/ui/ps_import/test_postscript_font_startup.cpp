// Start-up prepares the standard PostScript fonts when more than half are
// missing from the user's data folder, unless "SkipFontInit" says not to.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <fstream>

#include "../app/app_test_support.h"
#include "app/brantol_app.h"
#include "app/gui_root.h"
#include "cad/view_test_support.h"
#include "core/app_profile.h"
#include "platform/postscript_fonts.h"
#include "platform/user_data_folder.h"
#include "root/composition_root.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"

namespace {

// Points XDG_DATA_HOME at a temporary folder for each test, so that the fonts counted and made are
// the test's own and not the user's. The variable is process-wide and gets its old value back
// afterwards.
class FontStartup : public ::testing::Test {
protected:
    FontStartup() : m_oldData(qgetenv("XDG_DATA_HOME")) { qputenv("XDG_DATA_HOME", data.path().string().c_str()); }
    ~FontStartup() override { qputenv("XDG_DATA_HOME", m_oldData); }

    // Starts a fresh application and answers whether it prepared the fonts.
    bool startPrepares()
    {
        // Everything the application uses is local to this call. A second call in the same test is
        // therefore a true next start, which knows only what the first left on disk.
        RecordingMessageService messages;
        TestInputState input;
        RecordingSnap snap;
        DocumentLog log;
        BrantolApp app;
        ApplicationServiceSet appSet{app};
        CompositionServices services;
        appSet.AddTo(services);
        services.messages = &messages;
        services.inputState = &input;
        services.snapSettings = &snap;
        CompositionRoot root{services};
        BrantolApp::StartupOptions o;
        o.programPath = (install / "bin" / "brantol").string();
        o.makeFrame = [] { return std::make_unique<RecordingFrame>(); };
        o.makeTemplate = [&log] { return std::make_unique<FakeTemplate>(log); };
        EXPECT_TRUE(app.InitInstance(o));
        const bool prepared = app.PreparesPostScriptFonts();
        app.ExitInstance();
        return prepared;
    }

    // The first count fonts of the table are there.
    void haveFonts(int count)
    {
        std::filesystem::create_directories(PostScriptFontsFolder());
        for (int i = 0; i < count; ++i) {
            // The content is a placeholder: a font counts as present when its file is there.
            std::ofstream(PostScriptFontsFolder() / StandardPostScriptFonts()[i].file) << "font";
        }
    }

    ScopedConfigHome config;
    TempDir install;
    TempDir data;

private:
    QByteArray m_oldData;
};

TEST_F(FontStartup, FontsLiveInTheUsersDataFolder)
{
    EXPECT_EQ(PostScriptFontsFolder(), data.path() / "Brantol" / "Brantol Halix" / "PSFonts");
}

TEST_F(FontStartup, SixMissingMakeNothing)
{
    // 7 of the 13 fonts are there, so 6 are missing: 600 / 13 is about 46.2 percent, under half.
    // The same figure after the start shows that no file was added.
    haveFonts(7);
    EXPECT_FALSE(startPrepares());
    EXPECT_DOUBLE_EQ(PostScriptFontsMissingPercent(), 6 * 100.0 / 13);
}

TEST_F(FontStartup, SevenMissingMakeAllAndTheNextStartFindsThem)
{
    // One font fewer tips it: 7 missing of 13 is about 53.8 percent. The second start then finds 0
    // percent missing and has nothing to prepare.
    haveFonts(6);
    EXPECT_TRUE(startPrepares());
    EXPECT_EQ(PostScriptFontsMissingPercent(), 0.0);
    EXPECT_TRUE(std::filesystem::exists(PostScriptFontsFolder() / "times-roman"));
    EXPECT_FALSE(startPrepares());
}

TEST_F(FontStartup, SkipFontInitMakesNone)
{
    // With no font present the start would otherwise prepare them, so the setting alone makes the
    // difference. It has to be written before the application starts.
    WriteAppProfileInt("Settings", "SkipFontInit", 1);
    EXPECT_FALSE(startPrepares());
    EXPECT_EQ(PostScriptFontsMissingPercent(), 100.0);
}

}  // namespace
