#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/string_table.h"

namespace {

// Reads res/strings/*.tsv the way the table documents them.
std::map<int, std::string> readSourceTable()
{
    std::map<int, std::string> table;
    for (const auto& entry : std::filesystem::directory_iterator(BRANTOL_SOURCE_DIR "/res/strings")) {
        if (entry.path().extension() != ".tsv") {
            continue;
        }
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            if (line.empty() || line[0] == '#') {
                continue;
            }
            size_t tab = line.find('\t');
            EXPECT_NE(tab, std::string::npos) << entry.path() << ": " << line;
            if (tab == std::string::npos) {
                continue;
            }
            std::string text;
            for (size_t i = tab + 1; i < line.size(); ++i) {
                if (line[i] == '\\' && i + 1 < line.size()) {
                    char next = line[++i];
                    text += next == 'n' ? '\n' : next == 't' ? '\t' : next;
                } else {
                    text += line[i];
                }
            }
            table[std::stoi(line.substr(0, tab))] = text;
        }
    }
    return table;
}

TEST(StringTable, EveryEntryOfTheSourcesIsCompiledIn)
{
    std::map<int, std::string> source = readSourceTable();
    std::vector<int> ids = appStringIds();
    EXPECT_EQ(ids.size(), source.size());
    for (const auto& [id, text] : source) {
        ASSERT_TRUE(findAppString(id)) << id;
        EXPECT_EQ(*findAppString(id), text) << id;
        EXPECT_EQ(appString(id), text) << id;
    }
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
}

TEST(StringTable, MissingIdIsEmpty)
{
    EXPECT_FALSE(findAppString(-5));
    EXPECT_FALSE(findAppString(2000000000));
    EXPECT_EQ(appString(2000000000), "");
}

// The generator refuses what would make the table ambiguous or wrong.
TEST(StringTable, GeneratorRejectsBadSources)
{
    struct Case {
        const char* name;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {"DuplicateAcrossFiles", "10\tone\n", "10\ttwo\n"},
        {"MissingTab", "10 one\n", ""},
        {"IdNotANumber", "x\tone\n", ""},
        {"UnknownEscape", "10\tC:\\data\n", ""},
    };
    auto dir = std::filesystem::temp_directory_path() / ("brantol-strings-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    for (const Case& c : cases) {
        std::ofstream(dir / "a.tsv") << c.first;
        std::ofstream(dir / "b.tsv") << c.second;
        std::string command = std::string(BRANTOL_PYTHON " " BRANTOL_SOURCE_DIR "/cmake/generate_string_table.py '") +
                              (dir / "out.cpp").string() + "' '" + (dir / "a.tsv").string() + "' '" +
                              (dir / "b.tsv").string() + "' 2>/dev/null";
        EXPECT_NE(std::system(command.c_str()), 0) << c.name;
    }
    std::ofstream(dir / "a.tsv") << "10\tOne \"quoted\" \\\\ path?\\n\xC3\xA9\n";
    std::ofstream(dir / "b.tsv") << "# comment\n\n";
    std::string command = std::string(BRANTOL_PYTHON " " BRANTOL_SOURCE_DIR "/cmake/generate_string_table.py '") +
                          (dir / "out.cpp").string() + "' '" + (dir / "a.tsv").string() + "' '" +
                          (dir / "b.tsv").string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::filesystem::remove_all(dir);
}

}  // namespace
