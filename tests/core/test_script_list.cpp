#include "core/script_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

// One line per entry: "folder: <display name>" or "script: <display name> @ <path below the root>".
std::vector<std::string> describe(const ScriptList& list, const std::string& root)
{
    std::vector<std::string> lines;
    for (const auto& entry : list.Entries()) {
        if (entry->isFolder) {
            lines.push_back("folder: " + entry->displayName + " @ " + entry->path);
        } else {
            lines.push_back("script: " + entry->displayName + " @ " + entry->path.substr(root.size()));
        }
    }
    return lines;
}

class ScriptFolder : public ::testing::Test {
protected:
    void add(const std::string& relative)
    {
        const std::filesystem::path path = install / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "-- a script\n";
    }
    std::string root() const { return install.path().string() + "/"; }

    TempDir install;
    ScriptList list;
};

TEST_F(ScriptFolder, FoldersAndScriptsAreListedWithReadableNames)
{
    add("Scripts/01_My_Tools/Cut_Out.lua");
    add("Scripts/01_My_Tools/Array_Copy.LUA");
    add("Scripts/01_My_Tools/notes.txt");
    add("Scripts/Top_Level.lua");
    add("Scripts/__2_Gadgets/Sub/Deep_One.lua");
    add("Scripts/Empty_Folder/readme.txt");
    add("Scripts/_9/Odd.lua");

    ASSERT_TRUE(list.Load(root()));
    const std::vector<std::string> expected = {
        // The scripts folder itself gets no folder entry.
        "script: Top Level @ Scripts/Top_Level.lua",
        "folder: My Tools @ My_Tools",
        "script: Array Copy @ Scripts/01_My_Tools/Array_Copy.LUA",
        "script: Cut Out @ Scripts/01_My_Tools/Cut_Out.lua",
        // A name of only "_" and digits is cut to nothing.
        "folder:  @ ",
        "script: Odd @ Scripts/_9/Odd.lua",
        // "__2_Gadgets" holds no script itself: only its sub-folder is listed.
        "folder: Sub @ Sub",
        "script: Deep One @ Scripts/__2_Gadgets/Sub/Deep_One.lua",
    };
    EXPECT_EQ(describe(list, root()), expected);
    EXPECT_EQ(GetScriptCount(), static_cast<int>(expected.size()));
}

TEST_F(ScriptFolder, AnEmptyFirstRootAnswersFalseAndEmptiesTheList)
{
    add("Scripts/Tools/One.lua");
    ASSERT_TRUE(list.Load(root()));
    ASSERT_FALSE(list.Entries().empty());
    const int count = GetScriptCount();

    EXPECT_FALSE(list.Load(""));
    EXPECT_TRUE(list.Entries().empty());
    EXPECT_TRUE(list.Root1().empty());
    // The count is that of the last load that worked.
    EXPECT_EQ(GetScriptCount(), count);
}

TEST_F(ScriptFolder, ASecondRootAddsItsScriptsAndReloadingDoesNotRepeat)
{
    add("Scripts/Tools/One.lua");
    TempDir second;
    std::filesystem::create_directories(second / "Scripts");
    std::ofstream(second / "Scripts" / "Two.lua") << "";
    const std::string secondRoot = second.path().string() + "/";

    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(list.Load(root(), secondRoot));
        ASSERT_EQ(list.Entries().size(), 3u) << pass;
        EXPECT_EQ(list.Entries()[0]->displayName, "Tools");
        EXPECT_EQ(list.Entries()[2]->path, secondRoot + "Scripts/Two.lua");
        EXPECT_EQ(GetScriptCount(), 3);
    }
    // A root without a scripts folder lists nothing and still loads.
    TempDir bare;
    EXPECT_TRUE(list.Load(bare.path().string() + "/"));
    EXPECT_TRUE(list.Entries().empty());
    EXPECT_EQ(GetScriptCount(), 0);
}

}  // namespace
