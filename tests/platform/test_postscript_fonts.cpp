// The standard PostScript fonts: how many are missing, and preparing them
// from Debian's URW fonts.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "platform/postscript_fonts.h"
#include "tests/support/temp_dir.h"

namespace {

void makeFonts(const std::filesystem::path& folder, int count)
{
    std::filesystem::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        std::ofstream(folder / StandardPostScriptFonts()[i].file) << "font";
    }
}

TEST(PostScriptFonts, MissingShareCountsTheThirteenFiles)
{
    TempDir folder;
    EXPECT_EQ(PostScriptFontsMissingPercent(folder / "none"), 100.0);
    EXPECT_EQ(PostScriptFontsMissingPercent(std::filesystem::path()), 0.0);
    struct Case {
        int present;
        double percent;
    };
    for (const Case& c : {Case{13, 0.0}, Case{7, 6 * 100.0 / 13}, Case{6, 7 * 100.0 / 13}, Case{0, 100.0}}) {
        TempDir fonts;
        makeFonts(fonts.path(), c.present);
        EXPECT_DOUBLE_EQ(PostScriptFontsMissingPercent(fonts.path()), c.percent) << c.present;
    }
    // A folder of that name is not a font.
    TempDir fonts;
    std::filesystem::create_directory(fonts / "courier");
    EXPECT_DOUBLE_EQ(PostScriptFontsMissingPercent(fonts.path()), 100.0);
}

TEST(PostScriptFonts, PreparingCopiesEveryMissingUrwFontUnderItsName)
{
    TempDir data;
    const std::filesystem::path fonts = data / "PSFonts";
    makeFonts(fonts, 2);
    ASSERT_TRUE(PreparePostScriptFonts(fonts, UrwType1FontsFolder()));
    EXPECT_EQ(PostScriptFontsMissingPercent(fonts), 0.0);
    // The two that were there are untouched; the others are Type 1 fonts
    // whose own name is the standard one.
    for (int i = 0; i < kStandardPostScriptFontCount; ++i) {
        const PostScriptFontRow& row = StandardPostScriptFonts()[i];
        std::ifstream in(fonts / row.file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        if (i < 2) {
            EXPECT_EQ(text, "font");
            continue;
        }
        EXPECT_EQ(text.rfind("%!PS-AdobeFont-1", 0), 0u) << row.file;
        EXPECT_NE(text.find("/FamilyName"), std::string::npos) << row.file;
    }
    EXPECT_TRUE(std::filesystem::exists(fonts / "times-roman"));
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(fonts)) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names.size(), size_t(kStandardPostScriptFontCount)) << "no partial copies left";
}

TEST(PostScriptFonts, MissingUrwFilesFailWithoutLeavingPartialFonts)
{
    TempDir data;
    const std::filesystem::path fonts = data / "PSFonts";
    EXPECT_FALSE(PreparePostScriptFonts(fonts, data / "no-urw"));
    EXPECT_EQ(PostScriptFontsMissingPercent(fonts), 100.0);
    EXPECT_TRUE(std::filesystem::is_empty(fonts));
}

}  // namespace
