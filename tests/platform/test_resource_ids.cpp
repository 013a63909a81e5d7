#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

// Code names its resource ids (generated/<kind>_ids.h), and only ids with a
// table entry have a name. What is left to catch is a number spelt out as an
// id, which would bypass the tables, and a message box given a literal
// instead of a row of the string table; this scan refuses both.

namespace {

// The lines of a source text that spell a number out as a resource id.
std::vector<std::string> bareIds(const std::string& source)
{
    static const std::regex pattern(R"(\b(StringId|DialogId|ControlId|CommandId)(\s+\w+)?\s*[({]\s*[-+]?\s*\d)"
                                    R"(|\b(appString|findAppString|AppMessageBoxFromResource)\s*\(\s*[-+]?\s*\d)"
        R"(|\b(showPlainMessage|ppShowPlainMessage|AppMessageBox)\s*\(\s*")");
    std::vector<std::string> found;
    size_t start = 0;
    while (start < source.size()) {
        size_t end = source.find('\n', start);
        if (end == std::string::npos) {
            end = source.size();
        }
        std::string line = source.substr(start, end - start);
        // The regex is slow under the sanitizers; most lines name none of
        // the words it looks for.
        const bool candidate = line.find("Id") != std::string::npos || line.find("String") != std::string::npos ||
                               line.find("Message") != std::string::npos;
        if (candidate && std::regex_search(line, pattern)) {
            found.push_back(line);
        }
        start = end + 1;
    }
    return found;
}

TEST(ResourceIds, ScanFindsNumbersSpeltOutAsIds)
{
    struct Case {
        const char* source;
        bool bare;
    };
    const Case cases[] = {
        {"appString(StringId{117});", true},
        {"appString(StringId(348))", true},
        {"constexpr StringId kCaption{ 352 };", true},
        {"const StringId caption = StringId{ 355 };", true},
        {"StringId caption{IDS_POCKET_TOOLPATH};", false},
        {"forms->OpenForm(\"uiDrillForm\", DialogId{278}, IDS_DRILLING_TOOLPATH, *this);", true},
        {"control(ControlId(1063))", true},
        {"post(CommandId{32896});", true},
        {"appString(379)", true},
        {"AppMessageBoxFromResource( 152, MB_OK)", true},
        {"appString(IDS_IMPORTED_TOOLPATH)", false},
        {"appString(kRateUnitTexts[rateUnits])", false},
        {"StringId{IDS_CALCULATING.value}", false},
        {"int width = 117;", false},
        {"showPlainMessage(\"Geometry Error\", MB_OK);", true},
        {"AppMessageBox(\"Failed to find installed printer\\n\" + driver, MB_OK);", true},
        {"showPlainMessage(appString(IDS_GEOMETRY_ERROR), MB_OK);", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(!bareIds(c.source).empty(), c.bare) << c.source;
    }
}

TEST(ResourceIds, CodeNamesEveryId)
{
    const std::filesystem::path root = BRANTOL_SOURCE_DIR;
    // Tests may make ids the tables lack on purpose; the program may not.
    const std::vector<std::string> skipped = {"tests", "bench", "res", "data", "docs", "scripts", "cmake"};
    int files = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::end(it); ++it) {
        const std::filesystem::path& path = it->path();
        std::string name = path.filename().string();
        if (it->is_directory()) {
            if (it.depth() == 0 && (name[0] == '.' || name.rfind("build", 0) == 0 ||
                                    std::find(skipped.begin(), skipped.end(), name) != skipped.end())) {
                it.disable_recursion_pending();
            }
            continue;
        }
        std::string extension = path.extension().string();
        if (extension != ".cpp" && extension != ".h") {
            continue;
        }
        std::ifstream in(path);
        std::string source(std::istreambuf_iterator<char>(in), {});
        ++files;
        for (const std::string& line : bareIds(source)) {
            ADD_FAILURE() << std::filesystem::relative(path, root).string() << ": an id spelt out as a number or a message"
                          << " given as a literal; add it to res/<kind>/ and use its name: " << line;
        }
    }
    EXPECT_GT(files, 0) << "no sources under " << root;
}

}  // namespace
