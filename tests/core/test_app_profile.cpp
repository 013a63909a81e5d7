/*
 * Checks the functions that store application settings as integers, booleans, strings and doubles
 * in an ini file and read them back. The AppProfile tests each create a ScopedConfigHome before
 * their first access, so the file they touch lies under that home. They write through one typed
 * function and read through the same one, through another type to see how the stored text is
 * taken, or from the raw file. The last test makes no such home and looks at the environment the
 * program runs in.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/app_profile.h"
#include "platform/services.h"
#include "platform/settings_store.h"
#include "support/comma_locale.h"
#include "support/temp_dir.h"

namespace {

// The store is built anew on each call, so the path is looked up again each time. A file that
// cannot be opened gives an empty text, in which a search ends at npos; a check that some text is
// absent therefore needs another beside it that something is present.
std::string profileText()
{
    std::ifstream in(SettingsStore().file());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(AppProfile, ValuesRoundTripThroughTheIniFile)
{
    ScopedConfigHome home;
    WriteAppProfileInt("Machines", "Count", -17);
    WriteAppProfileBool("AppDefaults", "Flag", true);
    // The space after \xA9 also ends the hex escape; a hex digit in its place would be read as
    // part of it.
    WriteAppProfileString("Machines", "SelectedMachine", "Router \xC3\xA9 1");
    WriteAppProfileDouble("NewFileMaterialBlock", "Width", 1.5);

    EXPECT_EQ(SettingsStore().file(), home.path() / "Brantol" / "Brantol Halix.ini");
    EXPECT_TRUE(std::filesystem::exists(SettingsStore().file()));
    EXPECT_EQ(GetAppProfileInt("Machines", "Count", 0), -17);
    EXPECT_TRUE(GetAppProfileBool("AppDefaults", "Flag", false));
    EXPECT_EQ(GetAppProfileString("Machines", "SelectedMachine", ""), "Router \xC3\xA9 1");
    EXPECT_EQ(GetAppProfileDouble("NewFileMaterialBlock", "Width", 0.0), 1.5);
    EXPECT_EQ(GetAppProfileString("NewFileMaterialBlock", "Width", ""), "1.5000000000");
    EXPECT_NE(profileText().find("[NewFileMaterialBlock]"), std::string::npos);
}

TEST(AppProfile, MissingKeysGiveDefaults)
{
    ScopedConfigHome home;
    EXPECT_EQ(GetAppProfileInt("S", "Missing", 42), 42);
    EXPECT_TRUE(GetAppProfileBool("S", "Missing", true));
    EXPECT_FALSE(GetAppProfileBool("S", "Missing", false));
    EXPECT_EQ(GetAppProfileString("S", "Missing", "dflt"), "dflt");
    // The default itself, not the default rounded to six decimals.
    EXPECT_EQ(GetAppProfileDouble("S", "Missing", 0.0000393700787), 0.0000393700787);
    EXPECT_EQ(GetAppProfileDouble("S", "Missing", 2.5), 2.5);
}

TEST(AppProfile, DoubleEdgeTexts)
{
    ScopedConfigHome home;
    WriteAppProfileString("S", "Empty", "");
    WriteAppProfileString("S", "Word", "abc");
    WriteAppProfileString("S", "Short", "0.25mm");
    EXPECT_EQ(GetAppProfileDouble("S", "Empty", 7.0), 7.0);
    EXPECT_EQ(GetAppProfileDouble("S", "Word", 7.0), 7.0);
    // A leading number is enough for a double: "0.25mm" gives 0.25, while a text with no number at
    // its start gives the default.
    EXPECT_EQ(GetAppProfileDouble("S", "Short", 7.0), 0.25);
}

TEST(AppProfile, BooleanIsNonZeroInteger)
{
    ScopedConfigHome home;
    WriteAppProfileInt("S", "Two", 2);
    WriteAppProfileInt("S", "Zero", 0);
    WriteAppProfileBool("S", "False", false);
    EXPECT_TRUE(GetAppProfileBool("S", "Two", false));
    // The default is true here, so a stored 0 must win over it and not pass for a missing key.
    EXPECT_FALSE(GetAppProfileBool("S", "Zero", true));
    EXPECT_EQ(GetAppProfileInt("S", "False", 5), 0);
}

TEST(AppProfile, IntExists)
{
    ScopedConfigHome home;
    EXPECT_FALSE(AppProfileIntExists("S", "Key"));
    WriteAppProfileInt("S", "Key", 0);
    EXPECT_TRUE(AppProfileIntExists("S", "Key"));
    WriteAppProfileInt("S", "Marker", -123245);
    // This one value counts as no value: the key is written, yet it is reported as absent.
    EXPECT_FALSE(AppProfileIntExists("S", "Marker"));
    // A text that is no integer is not an integer key.
    WriteAppProfileString("S", "Text", "1.5");
    EXPECT_FALSE(AppProfileIntExists("S", "Text"));
    EXPECT_EQ(GetAppProfileInt("S", "Text", 9), 9);
}

TEST(AppProfile, SectionsAndKeysIgnoreCase)
{
    ScopedConfigHome home;
    WriteAppProfileInt("AppDefaults", "RecalcFeedrates", 1);
    EXPECT_EQ(GetAppProfileInt("appdefaults", "RECALCFEEDRATES", 0), 1);
    WriteAppProfileInt("APPDEFAULTS", "recalcfeedrates", 2);
    EXPECT_EQ(GetAppProfileInt("AppDefaults", "RecalcFeedrates", 0), 2);
    // One entry, under the spelling it was first written with.
    EXPECT_NE(profileText().find("[AppDefaults]\nRecalcFeedrates=2"), std::string::npos) << profileText();
    EXPECT_EQ(profileText().find("APPDEFAULTS"), std::string::npos);
}

TEST(AppProfile, DoublesUnderCommaLocale)
{
    ScopedConfigHome home;
    CommaLocaleScope locale;
    // Without an active comma locale the checks below would pass without trying anything, so the
    // test stops here.
    ASSERT_TRUE(locale.active()) << locale.error();
    WriteAppProfileDouble("S", "D", -1234.5);
    EXPECT_EQ(GetAppProfileString("S", "D", ""), "-1234.5000000000");
    EXPECT_EQ(GetAppProfileDouble("S", "D", 0.0), -1234.5);
    WriteAppProfileDouble("S", "Small", 0.0000393700787);
    // Ten decimals are kept, so 0.0000393700787 loses its last digits in the file.
    EXPECT_EQ(GetAppProfileString("S", "Small", ""), "0.0000393701");
}

TEST(AppProfile, ProfileKeyFromApplicationServices)
{
    ScopedConfigHome home;
    BasicApplicationServices app;
    app.setProfileKey({"Maker", "Other App"});
    // Declared after app, so it is destroyed first and does not outlive the object it points to.
    ScopedService<ApplicationServices> installed(&app);
    WriteAppProfileInt("S", "K", 3);
    EXPECT_TRUE(std::filesystem::exists(home.path() / "Maker" / "Other App.ini"));
    EXPECT_FALSE(std::filesystem::exists(home.path() / "Brantol" / "Brantol Halix.ini"));
}

}  // namespace

namespace {

// Each test program starts with a profile of its own, never the user's.
TEST(AppProfileIsolation, TestProgramsHaveAPrivateProfile)
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Must stop the test on null, because std::string cannot be built from a null pointer below.
    ASSERT_NE(config, nullptr);
    EXPECT_NE(std::string(config).find("brantol-config-"), std::string::npos);
    // Two steps up from the file: the first drops the ini file's name, the second the folder that
    // holds it.
    EXPECT_EQ(SettingsStore().file().parent_path().parent_path(), std::filesystem::path(config));
}

}  // namespace
