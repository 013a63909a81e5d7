/*
 * Checks the compiled string table against the tsv files under res/strings, and runs the generator
 * script on small made-up tables. The first half parses the sources a second time with its own
 * reader and compares ids and texts with what the lookup functions return. The second half writes
 * tables to a scratch folder, starts the Python generator as a child process, and judges it by its
 * exit status and the files it wrote. Generator runs in one process share a single scratch path,
 * so they have to follow one another.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "generated/dialog_ids.h"
#include "platform/string_table.h"

namespace {

// Reads res/strings/*.tsv the way the table documents them: id, name, text.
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
            // getline removes only the newline, so a file with CRLF ends would leave a carriage
            // return in each text, and a blank line would not count as empty below.
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            if (line.empty() || line[0] == '#') {
                continue;
            }
            size_t tab = line.find('\t');
            // With no first tab the result stays npos instead of searching from npos + 1, which
            // wraps to 0. A line with no tab and a line with one tab therefore fail the same
            // check.
            size_t second = tab == std::string::npos ? tab : line.find('\t', tab + 1);
            // An ASSERT cannot be used in a function that returns a value, so the bad line is
            // reported here and skipped below.
            EXPECT_NE(second, std::string::npos) << entry.path() << ": " << line;
            if (second == std::string::npos) {
                continue;
            }
            std::string text;
            // The text is everything after the second tab, further tabs included. A backslash
            // takes the next character with it: the four characters a\nb become a, newline, b, and
            // a doubled backslash becomes one. A backslash at the very end of the line has no
            // partner and is kept as it is.
            for (size_t i = second + 1; i < line.size(); ++i) {
                if (line[i] == '\\' && i + 1 < line.size()) {
                    char next = line[++i];
                    text += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
                } else {
                    text += line[i];
                }
            }
            // A row whose id does not start with a number makes stoi throw, which fails the test.
            // A repeated id replaces the earlier text, so it counts once in the size comparison.
            table[std::stoi(line.substr(0, tab))] = text;
        }
    }
    return table;
}

TEST(StringTable, EveryEntryOfTheSourcesIsCompiledIn)
{
    std::map<int, std::string> source = readSourceTable();
    std::vector<StringId> ids = appStringIds();
    // Equal sizes catch an id that is compiled in but absent from the sources; the loop catches
    // the reverse.
    EXPECT_EQ(ids.size(), source.size());
    for (const auto& [id, text] : source) {
        // This has to be an ASSERT, because the next line dereferences the result.
        ASSERT_TRUE(findAppString(StringId{id})) << id;
        EXPECT_EQ(*findAppString(StringId{id}), text) << id;
        EXPECT_EQ(appString(StringId{id}), text) << id;
    }
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
}

// The names stand for the numbers the toolpath forms are known by, and
// the captions the code asks for are there.
TEST(StringTable, NamesKeepTheirNumbersAndTexts)
{
    struct Case {
        StringId id;
        int number;
        const char* text;
    };
    // The numbers are written out here on purpose: comparing a name with itself would not notice a
    // row that was renumbered.
    const Case cases[] = {
        {IDS_DROVIA_TOOLPATH, 117, "Drovia / Engraving Toolpath"},
        {IDS_PROFILE_TOOLPATH, 348, "2D Profile Toolpath"},
        {IDS_POCKET_TOOLPATH, 352, "Pocket Toolpath"},
        {IDS_DRILLING_TOOLPATH, 355, "Drilling Toolpath"},
        {IDS_IMPORTED_TOOLPATH, 379, "Imported Toolpath"},
        {IDS_CALCULATING, 116, "Calculating"},
        {IDS_UNITS_INCHES, 126, "inches"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.id.value, c.number) << c.text;
        EXPECT_EQ(appString(c.id), c.text) << c.number;
    }
    EXPECT_EQ(IDD_PROFILE_FORM.value, 276);
    EXPECT_EQ(IDD_IMPORTED_TOOLPATH_FORM.value, 345);
}

// An id without a text shows that it is missing rather than a blank.
TEST(StringTable, MissingIdIsNotSilent)
{
    EXPECT_FALSE(findAppString(StringId{-5}));
    EXPECT_FALSE(findAppString(StringId{2000000000}));
    // The lookup that can fail reports a missing id as false, while appString returns a visible
    // marker. The wording is pinned once as a literal and once through the constant, so neither
    // can change alone.
    EXPECT_EQ(appString(StringId{2000000000}), "UNKNOWN STRING REQUESTED");
    EXPECT_EQ(appString(StringId{-5}), kUnknownStringText);
}

// The placeholders of a text take the caller's texts in order, whatever
// their printf spelling; a lone "%" is text.
TEST(StringTable, ArgumentsFillThePlaceholdersInOrder)
{
    struct Case {
        const char* name;
        StringId id;
        std::vector<std::string> arguments;
        const char* text;
    };
    // In "50% of" printf would read "% o" as an octal conversion with a space flag; here it has to
    // stay text and the spare argument goes unused. The last case passes "%s|%d" as an argument
    // and expects it back unchanged, so inserted text must not be scanned for placeholders again.
    const Case cases[] = {
        {"DecimalThenText",
         IDS_INVALID_MACHINE_DIRECTIVE,
         {"12", "/m/a.cfg"},
         "Invalid machine directive on line 12 of file\n/m/a.cfg"},
        {"WidthAndPrecision", IDS_SIMULATION_TIME, {"3.25"}, " Time taken = 3.25 seconds\n"},
        {"ThreeTexts",
         IDS_MATERIAL_WITHOUT_TOOL_DATABASE,
         {"M", "Oak", "p"},
         "Machine:M does not contain a tool database file for material Oak\np"},
        {"MissingArgumentIsDropped", IDS_CUT_THROUGH_HEAD, {"10"}, nullptr},
        {"PercentWithoutConversion",
         IDS_TOOL_STEPOVER_INVALID,
         {"unused"},
         "Stepover must be greater than zero and less than 50% of the tool diameter\n"},
        {"ArgumentIsNotReread", IDS_UNKNOWN_MACHINE_OUTPUT, {"%s|%d"}, "Cant output to unknown machine\n%s|%d"},
    };
    for (const Case& c : cases) {
        std::string text = appString(c.id, c.arguments);
        // A null text marks the case with fewer arguments than placeholders. Only two things are
        // checked then: no percent sign is left over, and the 10 landed in its place.
        if (c.text != nullptr) {
            EXPECT_EQ(text, c.text) << c.name;
        } else {
            EXPECT_EQ(text.find('%'), std::string::npos) << c.name << ": " << text;
            EXPECT_NE(text.find("thickness of 10 \n"), std::string::npos) << c.name << ": " << text;
        }
    }
}

// The status is the raw result of std::system, of which only zero or non-zero matters here. A file
// the generator did not write reads as an empty string.
struct Generated {
    int status;
    std::string stringIds;
    std::string dialogIds;
    std::string commandRecords;
};

// Runs the generator over the given tables (folder/file -> content) in a
// scratch folder.
Generated generate(const std::map<std::string, std::string>& tables)
{
    // The process id keeps test programs running side by side apart. A folder left by an earlier
    // process with the same id is cleared first, so stale output cannot pass for new.
    auto dir = std::filesystem::temp_directory_path() / ("brantol-resources-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    // The output folder is the first argument and the tables follow in the map's order, sorted by
    // name. The quotes keep a path with spaces in one piece for the shell.
    std::string command =
        BRANTOL_PYTHON " " BRANTOL_SOURCE_DIR "/cmake/generate_resources.py '" + (dir / "out").string() + "'";
    for (const auto& [name, content] : tables) {
        std::filesystem::path path = dir / name;
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before the generator starts.
        std::ofstream(path) << content;
        // Other files (icons) are only laid beside the tables.
        if (path.extension() == ".tsv") {
            command += " '" + path.string() + "'";
        }
    }
    Generated result;
    result.status = std::system((command + " 2>/dev/null").c_str());
    auto read = [&](const char* file) {
        std::ifstream in(dir / "out" / file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    result.stringIds = read("string_ids.h");
    result.dialogIds = read("dialog_ids.h");
    result.commandRecords = read("command_records_data.cpp");
    // The outputs must have been read into the result before this.
    std::filesystem::remove_all(dir);
    return result;
}

// The generator refuses what would make the tables ambiguous or wrong.
TEST(StringTable, GeneratorRejectsBadSources)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> tables;
    };
    // Apart from its one flaw each table is meant to be acceptable, since only the exit status is
    // looked at. In UnknownEscape the file holds C:\data, so the refused escape is \d; the reader
    // above would have taken it as a plain d.
    const Case cases[] = {
        {"DuplicateIdAcrossFiles", {{"strings/a.tsv", "10\tIDS_ONE\tone\n"}, {"strings/b.tsv", "10\tIDS_TWO\ttwo\n"}}},
        {"DuplicateNameAcrossKinds", {{"strings/a.tsv", "10\tIDS_ONE\tone\n"}, {"dialogs/b.tsv", "11\tIDS_ONE\n"}}},
        {"MissingName", {{"strings/a.tsv", "10\tone\n"}}},
        {"MissingTab", {{"strings/a.tsv", "10 IDS_ONE one\n"}}},
        {"IdNotANumber", {{"strings/a.tsv", "x\tIDS_ONE\tone\n"}}},
        {"NameOfAnotherKind", {{"strings/a.tsv", "10\tIDD_ONE\tone\n"}}},
        {"NameNotAnIdentifier", {{"dialogs/a.tsv", "10\tIDD_ONE TWO\n"}}},
        {"TextOnADialog", {{"dialogs/a.tsv", "10\tIDD_ONE\tone\n"}}},
        {"UnknownEscape", {{"strings/a.tsv", "10\tIDS_ONE\tC:\\data\n"}}},
        {"UnknownKind", {{"menus/a.tsv", "10\tIDM_ONE\n"}}},
    };
    for (const Case& c : cases) {
        EXPECT_NE(generate(c.tables).status, 0) << c.name;
    }
    // The same id may name a string and a dialog: they are different kinds.
    Generated good = generate({
        {"strings/a.tsv", "10\tIDS_ONE\tOne \"quoted\" \\\\ path?\\n\xC3\xA9\n"},
        {"strings/b.tsv", "# comment\n\n"},
        {"dialogs/a.tsv", "10\tIDD_ONE\n"},
    });
    // Success here also shows that quotes, a doubled backslash, \n, UTF-8 bytes and a table of
    // only comments and blank lines are accepted.
    EXPECT_EQ(good.status, 0);
    EXPECT_NE(good.stringIds.find("inline constexpr StringId IDS_ONE{10};"), std::string::npos) << good.stringIds;
    EXPECT_NE(good.dialogIds.find("inline constexpr DialogId IDD_ONE{10};"), std::string::npos) << good.dialogIds;
}

// A command row goes on with its record; the generator refuses a record it
// could not show or run.
TEST(StringTable, GeneratorChecksCommandRecords)
{
    struct Case {
        const char* name;
        const char* row;
    };
    // The columns are id, name, text, shortcut, tip, icon number and effect, separated by tabs, so
    // an empty column still needs its tab. The last row is well formed but names icon 13, for
    // which no file is laid.
    const Case bad[] = {
        {"EffectNotKnown", "10\tID_ONE\t&One\t\t\t\tSometimes\n"},
        {"IconNotANumber", "10\tID_ONE\t&One\t\t\tone.png\n"},
        {"ShortcutWithoutText", "10\tID_ONE\t\tCtrl+O\n"},
        {"TipWithoutText", "10\tID_ONE\t\t\tOpen a design\n"},
        {"ColumnTooMany", "10\tID_ONE\t&One\t\t\t\tViewOnly\textra\n"},
        {"IconFileMissing", "10\tID_ONE\t&One\t\t\t13\n"},
    };
    for (const Case& c : bad) {
        EXPECT_NE(generate({{"commands/a.tsv", c.row}}).status, 0) << c.name;
    }
    // Id 11 stands before 10 so that the sorting shows, and icons/12.png has to exist for the row
    // that names icon 12. Its content may be empty.
    Generated good = generate({{"commands/a.tsv",
                                "11\tID_TWO\n"
                                "10\tID_ONE\t&One \"A\"\tCtrl+O\tOpen one\t12\tViewOnly\n"},
                               {"icons/12.png", ""}});
    ASSERT_EQ(good.status, 0);
    // Sorted by id, every column filled in, the effect ChangesDocument when left out.
    const size_t one = good.commandRecords.find(
        "{10, \"ID_ONE\", \"&One \\042A\\042\", \"Ctrl+O\", \"Open one\", 12, BusyGuard::Effect::ViewOnly},");
    // Columns left out come through as empty strings, and a missing icon as 0.
    const size_t two =
        good.commandRecords.find("{11, \"ID_TWO\", \"\", \"\", \"\", 0, BusyGuard::Effect::ChangesDocument},");
    EXPECT_NE(one, std::string::npos) << good.commandRecords;
    EXPECT_NE(two, std::string::npos) << good.commandRecords;
    // On its own this would pass with the second record missing, because npos is the largest
    // size_t; the checks above rule that out.
    EXPECT_LT(one, two);
}

}  // namespace
