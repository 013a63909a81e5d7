/*
 * Loads folders of small post-processor files into mcPostPList and checks which files become
 * entries, in what order, and which one is selected. Each fixture test writes its files first and
 * then loads a list, because a filled list does not read its folder again. The selected index
 * comes from the application settings, so a test that needs one stores it before Load. The last
 * test reads the post-processors that ship with the program instead of made-up ones.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/app_profile.h"
#include "postp/config_post_processor.h"
#include "postp/post_processor_list.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"

namespace {

// The extra text sits after the fixed settings and before FEED_MOVE, so it may hold settings
// followed by whole sections, and must end with a line break.
std::string post(const std::string& name, const std::string& extra = "")
{
    return "POST_NAME = \"" + name + "\"\nFILE_EXTENSION = \"nc\"\nUNITS = \"MM\"\n" + extra +
           "begin FEED_MOVE\n\"G1 [X] [Y] [Z]\"\n";
}

class PostProcessorList : public testing::Test {
protected:
    // Makes the PostP folder on first use, so a test that writes nothing has no such folder.
    void write(const std::string& fileName, const std::string& text)
    {
        std::filesystem::create_directories(m_install / "PostP");
        std::ofstream(m_install / "PostP" / fileName, std::ios::binary) << text;
    }

    ScopedConfigHome m_config;
    TempDir m_dir;
    // Initialised from the folder above, so it must stay declared after it.
    std::filesystem::path m_install = m_dir.path();
};

// Six files and a subfolder give three entries: the upper-case extension counts, while the text
// file and the subfolder are passed over in silence. The file without a POST_NAME is left out with
// a box.
TEST_F(PostProcessorList, OrdersByNameWithoutCaseAndSkipsBrokenFiles)
{
    write("b.pp", post("bee"));
    write("A.pp", post("ay"));
    write("c.PP", post("sea"));
    write("broken.pp", "UNITS = MM\n");
    write("notes.txt", post("not a post"));
    std::filesystem::create_directories(m_install / "PostP" / "sub");
    std::ofstream(m_install / "PostP" / "sub" / "deeper.pp") << post("deeper");

    RecordingMessageService messages;
    mcPostPList list;
    EXPECT_TRUE(list.Load(m_install, "PostP"));
    ASSERT_EQ(list.entries().size(), 3u);
    EXPECT_EQ(list.entries()[0].name, "ay");
    EXPECT_EQ(list.entries()[1].name, "bee");
    EXPECT_EQ(list.entries()[2].name, "sea");
    EXPECT_EQ(list.entries()[2].fileTitle, "c");
    EXPECT_EQ(list.entries()[0].path, (m_install / "PostP" / "A.pp").string());
    ASSERT_EQ(messages.shown.size(), 1u) << "the broken file's own box";
    // Compares the first 48 characters only, which cuts the expected text off in the middle of a
    // word.
    EXPECT_EQ(messages.shown[0].text.substr(0, 48), "Config File\nNo POST_NAME = directive found in fi");

    // Built once per run: a second load changes nothing.
    write("0.pp", post("zero"));
    EXPECT_TRUE(list.Load(m_install, "PostP"));
    EXPECT_EQ(list.entries().size(), 3u);
}

// With five entries the valid indexes are 0 to 4, so 3 and 4 are kept while -1, 5 and 7 fall back
// to 0.
TEST_F(PostProcessorList, SelectedIndexComesFromTheSettingsAndStaysInTheList)
{
    for (const char* name : {"a.pp", "b.pp", "c.pp", "d.pp", "e.pp"})
        write(name, post(name));
    struct Case {
        int stored;
        int selected;
    };
    for (const Case c : {Case{7, 0}, Case{3, 3}, Case{-1, 0}, Case{5, 0}, Case{4, 4}}) {
        WriteAppProfileInt("Toolpaths", "DefaultPP_Index", c.stored);
        // A new list for each case, since a loaded one would keep its entries.
        mcPostPList list;
        list.Load(m_install, "");
        EXPECT_EQ(list.selectedIndex(), c.selected) << c.stored;
        ASSERT_NE(list.selected(), nullptr);
        EXPECT_EQ(list.selected(), &list.entries()[static_cast<size_t>(c.selected)]);
    }
}

TEST_F(PostProcessorList, MissingOrEmptyFolderGivesAnEmptyList)
{
    mcPostPList list;
    EXPECT_FALSE(list.Load(m_install, "PostP"));
    EXPECT_TRUE(list.entries().empty());
    EXPECT_EQ(list.selected(), nullptr);
    std::filesystem::create_directories(m_install / "Empty");
    EXPECT_FALSE(list.Load(m_install, "Empty"));
}

// The names plain, rich and wrap y sort in the order of the files, so the indexes below are fixed.
TEST_F(PostProcessorList, EntriesDescribeTheirFeatures)
{
    write("1.pp", post("plain"));
    write("2.pp", post("rich", "PRINT_DIRECT = YES\nDIRECT_OUTPUT = \"Controller|load\"\n"
                               "begin TOOLCHANGE\n\"M6\"\nbegin CW_ARC_MOVE\n\"G2\"\nbegin CCW_ARC_MOVE\n\"G3\"\n"));
    write("3.pp", post("wrap y", "ROTARY_WRAP_Y = YES\nbegin CW_ARC_MOVE\n\"G2\"\nbegin CCW_ARC_MOVE\n\"G3\"\n"));
    mcPostPList list;
    ASSERT_TRUE(list.Load(m_install, "PostP"));
    ASSERT_EQ(list.entries().size(), 3u);
    const mcPostPInfo& plain = list.entries()[0];
    EXPECT_FALSE(plain.hasToolChange || plain.supportsArcs || plain.printsDirect || plain.wrapsX || plain.wrapsY ||
                 plain.hasDirectOutput);
    EXPECT_EQ(plain.directOutput, "");
    EXPECT_EQ(plain.extension, "nc");
    const mcPostPInfo& rich = list.entries()[1];
    EXPECT_TRUE(rich.hasToolChange && rich.supportsArcs && rich.printsDirect && rich.hasDirectOutput);
    EXPECT_FALSE(rich.wrapsX || rich.wrapsY);
    EXPECT_EQ(rich.directOutput, "Controller|load");
    const mcPostPInfo& wrap = list.entries()[2];
    EXPECT_TRUE(wrap.wrapsY);
    // The post has both arc sections, so only ROTARY_WRAP_Y can have turned the arcs off.
    EXPECT_FALSE(wrap.supportsArcs) << "a wrapping post takes no arcs";
}

// Only posts for which the function returns true are kept, so the one in millimetres drops out.
// The other file also shows that values without quotes are read.
TEST_F(PostProcessorList, AcceptanceTestFilters)
{
    write("a.pp", post("mm"));
    write("b.pp", "UNITS = INCHES\nPOST_NAME = inch\nFILE_EXTENSION = tap\nbegin FEED_MOVE\nG1\n");
    mcPostPList list;
    list.Load(m_install, "PostP", [](const mcConfigPostProcessor& p) { return !p.outputInMm(); });
    ASSERT_EQ(list.entries().size(), 1u);
    EXPECT_EQ(list.entries()[0].name, "inch");
}

TEST(ShippedPostProcessors, AllReadAndTheDefaultComesFirst)
{
    // The build lays data/ at the parent of the executables' folder.
    RecordingMessageService messages;
    ScopedConfigHome config;
    mcPostPList list;
    ASSERT_TRUE(list.Load(mcInstallFolder(), "PostP"));
    EXPECT_TRUE(messages.shown.empty());
    ASSERT_EQ(list.entries().size(), 5u);
    EXPECT_EQ(list.selectedIndex(), 0);
    const mcPostPInfo& first = list.entries()[0];
    EXPECT_EQ(first.name, "G-Code, arcs (mm) (*.nc)");
    EXPECT_TRUE(first.supportsArcs);
    bool inches = false, lines = false;
    // Each post must change tools, but one with the "tap" extension and one without arcs are
    // enough.
    for (const mcPostPInfo& entry : list.entries()) {
        EXPECT_TRUE(entry.hasToolChange) << entry.name;
        inches = inches || entry.extension == "tap";
        lines = lines || !entry.supportsArcs;
    }
    EXPECT_TRUE(inches);
    EXPECT_TRUE(lines);
}

}  // namespace
