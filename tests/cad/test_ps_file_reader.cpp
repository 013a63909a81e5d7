// The EPS, AI and PDF reader: the tagged-text parser, the pre-scan, the
// procedure-set copy, the scaling to the job's units, and whole conversions
// through pstoedit and Ghostscript (and stand-in converters for Cancel and
// failure).
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cad/ps_file_reader.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "core/span.h"
#include "platform/ps_convert.h"
#include "tests/support/fake_progress_service.h"
#include "tests/support/recording_message_service.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

// Binary mode keeps CR, LF and zero bytes as given, which the line-ending and DOS EPS tests depend
// on. The stream closes on return, so the file is complete before a reader opens it.
void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A file that cannot be opened reads as an empty string, so a comparison with expected text also
// fails when the file is missing.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

geBox2 boundsOf(const vdContourGroup& group)
{
    geBox2 box;
    group.ExtendBounds(box);
    return box;
}

std::vector<std::string> filesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// Points TMPDIR at a folder of its own while it lives, so a test can see
// that an import leaves nothing behind.
class ScopedTmpDir {
public:
    // Members are made in the order they are declared, so m_folder is created while TMPDIR still
    // has its old value. The old value, and whether there was one, are taken before qputenv
    // replaces it.
    ScopedTmpDir() : m_old(qEnvironmentVariable("TMPDIR")), m_hadOld(qEnvironmentVariableIsSet("TMPDIR"))
    {
        qputenv("TMPDIR", m_folder.path().string().c_str());
    }
    ~ScopedTmpDir()
    {
        // A variable that was not set must be removed again, since set but empty is a different
        // state that programs started later would inherit. This runs before m_folder is destroyed,
        // so TMPDIR does not name a deleted folder in between.
        if (m_hadOld) {
            qputenv("TMPDIR", m_old.toUtf8());
        } else {
            qunsetenv("TMPDIR");
        }
    }
    const std::filesystem::path& path() const { return m_folder.path(); }

private:
    TempDir m_folder;
    QString m_old;
    bool m_hadOld;
};

// A stand-in converter for the duration of a test.
class ScopedConverter {
public:
    // Installing a program hands back the one it replaces; the destructor puts that back even when
    // an assertion leaves the test early.
    explicit ScopedConverter(const std::string& program) : m_previous(SetPostScriptConverterProgram(program)) {}
    ~ScopedConverter() { SetPostScriptConverterProgram(m_previous); }

private:
    std::string m_previous;
};

std::string sourceInstallFolder()
{
    return std::string(BRANTOL_SOURCE_DIR) + "/data/";
}

// --- The tagged-text parser ------------------------------------------------------------------------------------

struct ParseCase {
    // Becomes the last part of the test's name, so it must be unique in its table and hold nothing
    // but letters, digits and underscores.
    const char* name;
    const char* text;
    bool parses;
    // Spans of each contour read, in order (a Bezier counts as one).
    std::vector<int> spanCounts;
    // Messages shown, in order, by their first line.
    std::vector<std::string> messages;
};

std::string firstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

class TaggedText : public testing::TestWithParam<ParseCase> {};

TEST_P(TaggedText, GivesItsContoursAndMessages)
{
    const ParseCase& c = GetParam();
    TempDir folder;
    writeFile(folder / "paths.txt", c.text);
    RecordingMessageService messages;
    PScriptFileReader reader;
    EXPECT_EQ(reader.ReadTaggedText((folder / "paths.txt").string()), c.parses);
    // A fault in the text is told by the false result and the messages; the error code stays at
    // kNoError. It does change when the file cannot be opened, as MissingFileIsErrorOne shows.
    EXPECT_EQ(reader.GetErrorCode(), PScriptFileReader::kNoError);
    std::vector<std::string> shown;
    for (const MessageRequest& request : messages.shown) {
        shown.push_back(firstLine(request.text));
    }
    EXPECT_EQ(shown, c.messages);
    // Taken even after a failed parse, because contours finished before the fault are kept. The
    // group may be null when there are none; the list of spans then simply stays empty.
    std::unique_ptr<vdContourGroup> group = reader.GetContours(true);
    std::vector<int> spans;
    if (group) {
        for (vdContour* contour : group->GetContours()) {
            spans.push_back(contour->GetSpanCount());
        }
    }
    EXPECT_EQ(spans, c.spanCounts);
}

// Three linetos and a Close give four spans, since closing adds the last side, and a curve counts
// as one. A contour with a span is kept once its Stroke or Fill ends or another Moveto follows, so
// one cut short by a fault or by the end of the text is dropped, while earlier ones stay. Tags and
// types match in upper or lower case. An unknown type gives its own message and then the general
// one; a bad value gives the general one alone.
const ParseCase kParseCases[] = {
    {"TwoPointPathIsAnOpenLine",
     "<Stroke>\n<Path Type=\"Moveto\" Value=\"0,0\">\n<Path Type=\"Lineto\" Value=\"10,0\">\n</Stroke>\n",
     true,
     {1},
     {}},
    {"LoneMoveToGivesNothing", "<Fill>\n<Path Type=\"Moveto\" Value=\"5,5\">\n</Fill>\n", true, {}, {}},
    {"PathOutsideStrokeAndFillIsIgnored",
     "<Path Type=\"Moveto\" Value=\"0,0\">\n<Path Type=\"Lineto\" Value=\"10,0\">\n<Path Type=\"Close\">\n",
     true,
     {},
     {}},
    {"ClosedSquareHasFourSides",
     "<Stroke>\n<Path Type=\"Moveto\" Value=\"0,0\">\n<Path Type=\"Lineto\" Value=\"72,0\">\n"
     "<Path Type=\"Lineto\" Value=\"72,72\">\n<Path Type=\"Lineto\" Value=\"0,72\">\n<Path Type=\"Close\">\n"
     "</Stroke>\n",
     true,
     {4},
     {}},
    {"MoveToStartsANewContour",
     "<fill>\n<path type=\"moveto\" Value=\"0,0\">\n<path type=\"lineto\" Value=\"1,0\">\n"
     "<path TYPE=\"MOVETO\" Value=\"5,5\">\n<path type=\"curveto\" Value=\"6,5,7,6,7,7\">\n</fill>\n",
     true,
     {1, 1},
     {}},
    {"UnknownTypeStopsTheParseKeepingWhatCameBefore",
     "<Stroke>\n<Path Type=\"Moveto\" Value=\"0,0\">\n<Path Type=\"Lineto\" Value=\"10,0\">\n</Stroke>\n"
     "<Stroke>\n<Path Type=\"Arcto\" Value=\"1,1\">\n",
     false,
     {1},
     {"Unknown move type", "Error processing file"}},
    {"LineToWithThreeNumbersFails",
     "<Stroke>\n<Path Type=\"Moveto\" Value=\"0,0\">\n<Path Type=\"Lineto\" Value=\"1,2,3\">\n</Stroke>\n",
     false,
     {},
     {"Error processing file"}},
    {"CurveToWithFiveNumbersFails",
     "<Stroke>\n<Path Type=\"Moveto\" Value=\"0,0\">\n<Path Type=\"Curveto\" Value=\"1,2,3,4,5\">\n</Stroke>\n",
     false,
     {},
     {"Error processing file"}},
    {"ValueThatIsNoNumberFails",
     "<Stroke>\n<Path Type=\"Moveto\" Value=\"0,zero\">\n</Stroke>\n",
     false,
     {},
     {"Error processing file"}},
    {"LineToWithoutMoveToFails",
     "<Stroke>\n<Path Type=\"Lineto\" Value=\"1,2\">\n</Stroke>\n",
     false,
     {},
     {"Error processing file"}},
    {"PathStillOpenAtTheEndIsNotKept",
     "<Stroke>\n<Path Type=\"Moveto\" Value=\"0,0\">\n<Path Type=\"Lineto\" Value=\"10,0\">\n",
     true,
     {},
     {}},
    {"UnclosedQuoteIsReportedWithItsLine",
     "<Stroke>\n<Path Type=\"Moveto\" Value=\"0,0\">\n<Path Type=\"Lineto\" Value=\"1,0\">\n</Stroke>\n\"open\n",
     false,
     {1},
     {"No closing quote found on line", "Error processing file"}},
    {"ImagesAndOtherLinesAreSkipped",
     "<ImageData Width=\"2\">\n<EndImageData>\n<Unknown>\n<Stroke>\n<Path Type=\"Moveto\" Value=\"0,0\">\n"
     "<Path Type=\"Lineto\" Value=\"3,4\">\n</Stroke>\n",
     true,
     {1},
     {}},
};

INSTANTIATE_TEST_SUITE_P(Lines, TaggedText, testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TaggedText, FaultMessageNamesTheLineTheFileAndItsText)
{
    TempDir folder;
    const std::string path = (folder / "paths.txt").string();
    writeFile(path, "<Page Number=\"1\">\n<Stroke>\n<Path Type=\"Bogus\">\n");
    RecordingMessageService messages;
    PScriptFileReader reader;
    EXPECT_FALSE(reader.ReadTaggedText(path));
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].text, "Unknown move type\nOn line 3 of file\n" + path + "\n<Path Type=\"Bogus\">");
}

TEST(TaggedText, MissingFileIsErrorOne)
{
    RecordingMessageService messages;
    PScriptFileReader reader;
    EXPECT_FALSE(reader.ReadTaggedText("/nonexistent/paths.txt"));
    EXPECT_EQ(reader.GetErrorCode(), PScriptFileReader::kOutputNotOpened);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(firstLine(messages.shown[0].text), "Failed to open file");
}

TEST(TaggedText, PageNumberBecomesTheContourIdAndPageSizeTheBox)
{
    TempDir folder;
    writeFile(folder / "paths.txt",
              "<ExtraJobInfo PageSize=\"612,792\">\n<Page Number=\"3\">\n<Stroke>\n"
              "<Path Type=\"Moveto\" Value=\"100,100\">\n<Path Type=\"Lineto\" Value=\"172,100\">\n</Stroke>\n"
              "<ExtraJobInfo PageSize=\"10,10\">\n");
    PScriptFileReader reader;
    ASSERT_TRUE(reader.ReadTaggedText((folder / "paths.txt").string()));
    // The second PageSize of 10 by 10 must not replace the first; a reader that took the last one
    // would give 10 here.
    EXPECT_EQ(reader.GetBoundingBox().maxX, 612.0);
    EXPECT_EQ(reader.GetBoundingBox().maxY, 792.0);
    std::unique_ptr<vdContourGroup> group = reader.GetContours(false);
    ASSERT_TRUE(group);
    // The id is the number of the page the path stands on, so contours of several pages can be
    // told apart.
    EXPECT_EQ(group->GetFirstContour()->GetId(), 3);
}

// --- Scaling to the job's units --------------------------------------------------------------------------------

struct ScaleCase {
    const char* name;
    bool metric;
    double minX, minY, width;  // expected, in the job's units
    double tolerance;          // expected contour tolerance
};

class Scaling : public testing::TestWithParam<ScaleCase> {};

TEST_P(Scaling, PointsBecomeTheJobsUnits)
{
    // No bounding box: the paths keep their place and are only scaled.
    const ScaleCase& c = GetParam();
    TempDir folder;
    writeFile(folder / "paths.txt",
              "<Stroke>\n<Path Type=\"Moveto\" Value=\"100,100\">\n<Path Type=\"Lineto\" Value=\"172,100\">\n"
              "<Path Type=\"Lineto\" Value=\"172,172\">\n<Path Type=\"Lineto\" Value=\"100,172\">\n"
              "<Path Type=\"Close\">\n</Stroke>\n");
    PScriptFileReader reader;
    ASSERT_TRUE(reader.ReadTaggedText((folder / "paths.txt").string()));
    std::unique_ptr<vdContourGroup> group = reader.GetContours(c.metric);
    ASSERT_TRUE(group);
    const geBox2 bounds = boundsOf(*group);
    // The square is 72 points wide, which is one inch: 72 * 25.4 / 72 = 25.4 mm. Its corner at 100
    // points comes to 35.28 mm or 1.389 inches and is not moved to the origin, since the text
    // gives no page size.
    EXPECT_NEAR(bounds.Width(), c.width, 1e-9);
    EXPECT_NEAR(bounds.Height(), c.width, 1e-9);
    EXPECT_NEAR(bounds.minX, c.minX, 1e-9);
    EXPECT_NEAR(bounds.minY, c.minY, 1e-9);
    // The tolerance is the same length in both units: 0.01 mm is 0.01 / 25.4 = 0.0003937 inches.
    // It is compared exactly, so the table has to hold the very value the reader uses.
    EXPECT_EQ(group->GetFirstContour()->GetTolerance(), c.tolerance);
}

const ScaleCase kScaleCases[] = {
    {"SeventyTwoPointsAre25_4mm", true, 100 * 25.4 / 72, 100 * 25.4 / 72, 25.4, 0.01},
    {"SeventyTwoPointsAreOneInch", false, 100.0 / 72, 100.0 / 72, 1.0, 0.0003937007874},
};

INSTANTIATE_TEST_SUITE_P(Units, Scaling, testing::ValuesIn(kScaleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Scaling, DrawingMovesOntoThePageCorner)
{
    // Without a bounding box the page is the box: its corner is the origin.
    TempDir folder;
    writeFile(folder / "paths.txt",
              "<ExtraJobInfo PageSize=\"612,792\">\n<Stroke>\n<Path Type=\"Moveto\" Value=\"100,100\">\n"
              "<Path Type=\"Lineto\" Value=\"172,100\">\n<Path Type=\"Lineto\" Value=\"172,172\">\n</Stroke>\n");
    PScriptFileReader reader;
    ASSERT_TRUE(reader.ReadTaggedText((folder / "paths.txt").string()));
    std::unique_ptr<vdContourGroup> group = reader.GetContours(true);
    ASSERT_TRUE(group);
    const geBox2 bounds = boundsOf(*group);
    // The drawing's lower left corner, 100,100, goes to the origin whatever its distance from the
    // page's edge was; the page size moves the drawing but does not scale it.
    EXPECT_NEAR(bounds.minX, 0.0, 1e-9);
    EXPECT_NEAR(bounds.minY, 0.0, 1e-9);
    EXPECT_NEAR(bounds.maxX, 25.4, 1e-9);
    EXPECT_FALSE(reader.GetContours(true)) << "the contours are handed over once";
}

// --- Pre-scan and procedure sets -------------------------------------------------------------------------------

struct PreScanCase {
    const char* name;
    // A std::string and not a char pointer, because the DOS EPS header has zero bytes at which a C
    // string would end.
    std::string bytes;
    bool scanned;
    std::vector<std::string> sets;
    bool hasBox;
    std::string lineEnding;
};

class PreScan : public testing::TestWithParam<PreScanCase> {};

TEST_P(PreScan, ReadsTheStructuringComments)
{
    const PreScanCase& c = GetParam();
    TempDir folder;
    writeFile(folder / "file.eps", c.bytes);
    std::vector<std::string> sets;
    geBox2 box;
    std::string ending;
    EXPECT_EQ(PScriptFileReader::PreScan((folder / "file.eps").string(), sets, box, ending), c.scanned);
    if (!c.scanned) {
        return;
    }
    // Names come in the order met, keep their Adobe_ prefix and may repeat; taking doubles out is
    // not the scan's work.
    EXPECT_EQ(sets, c.sets);
    EXPECT_EQ(!box.IsEmpty(), c.hasBox);
    EXPECT_EQ(ending, c.lineEnding);
}

std::string dosEps(const std::string& postscript)
{
    std::string header = "\xC5\xD0\xD3\xC6";
    // Four signature bytes and 26 zeros make up the 30-byte header of a DOS EPS file. With its
    // fields zero it gives no offset to the PostScript, so a scan has to look for the first
    // percent sign.
    header += std::string(26, '\0');
    return header + postscript;
}

// The first entry has 15 bytes, below the 20 the scan wants, and the second lacks "Adobe" in its
// first line. The others cover LF, CRLF and CR endings. A %%+ line belongs to the comment before
// it: after DocumentNeededResources or DocumentProcSets it can add names, after DocumentFonts or
// Title it adds none. Among needed resources an entry counts when it is marked procset.
const PreScanCase kPreScanCases[] = {
    {"FewerThanTwentyBytes", "%!PS-Adobe-3.0\n", false, {}, false, ""},
    {"NoAdobeHeader", "%!PS\n%%BoundingBox: 0 0 10 10\n%%EndComments\n", false, {}, false, ""},
    {"BoxAndBothKindsOfProcedureSets",
     "%!PS-Adobe-3.0\n%%BoundingBox: 72 72 144 144\n%%DocumentProcSets: Adobe_cshow 1.1 0\n"
     "%%IncludeResource: procset   Adobe_Illustrator_AI3 1.0 1\n%%IncludeResource: procset Adobe_cshow 1.1 0\n"
     "%%EndComments\n",
     true,
     {"Adobe_cshow", "Adobe_Illustrator_AI3", "Adobe_cshow"},
     true,
     "\n"},
    {"DeferredBoxIsNoBox",
     "%!PS-Adobe-2.0 EPSF-2.0\r\n%%BoundingBox: (atend)\r\n%%EndComments\r\n",
     true,
     {},
     false,
     "\r\n"},
    {"IncompleteLastLineIsNotRead", "%!PS-Adobe-3.0\r%%EndComments\r%%BoundingBox: 0 0 1 1", true, {}, false, "\r"},
    {"DosEpsIsReadFromItsFirstPercent",
     dosEps("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%IncludeResource: procset Adobe_cshow 1.1 0\n"
            "%%EndComments\n"),
     true,
     {"Adobe_cshow"},
     true,
     "\n"},
    // Other writers name their sets only among the resources they need,
    // over as many "%%+" lines as it takes; fonts are no procedure sets.
    {"NeededResourcesOverContinuationLines",
     "%!PS-Adobe-3.0\n%%DocumentNeededResources: procset Adobe_packedarray 2.0 0\n"
     "%%+ procset Adobe_cmykcolor 1.1 0\n%%+ font Helvetica\n%%+ procset Adobe_Illustrator_AI3 1.0 1\n"
     "%%DocumentFonts: Courier\n%%+ Times-Roman\n%%EndComments\n",
     true,
     {"Adobe_packedarray", "Adobe_cmykcolor", "Adobe_Illustrator_AI3"},
     false,
     "\n"},
    {"ProcSetNamesGoOnOverContinuationLines",
     "%!PS-Adobe-2.0\r\n%%DocumentProcSets: Adobe_cshow 1.1 0\r\n%%+ Adobe_customcolor 1.0 0\r\n%%EndComments\r\n",
     true,
     {"Adobe_cshow", "Adobe_customcolor"},
     false,
     "\r\n"},
    {"ContinuationOfAnotherCommentNamesNoSet",
     "%!PS-Adobe-3.0\n%%DocumentNeededResources: font Times-Roman\n%%+ font Helvetica\n%%Title: x\n"
     "%%+ procset Adobe_cshow 1.1 0\n%%EndComments\n",
     true,
     {},
     false,
     "\n"},
};

INSTANTIATE_TEST_SUITE_P(Files, PreScan, testing::ValuesIn(kPreScanCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProcedureSets, AreInsertedAfterTheFirstLineWithTheFilesLineEnding)
{
    TempDir folder;
    std::filesystem::create_directory(folder / "PSInclude");
    // Bare LF endings and a line of 1500 characters: the copy has to change the first and break up
    // the second.
    writeFile(folder / "PSInclude" / "Illustrator_AI3.ps_inc", "/a 1 def\n% note\n" + std::string(1500, 'x') + "\n");
    writeFile(folder / "in.ai", "%!PS-Adobe-3.0\r\nbody\r\n");
    // Both names lead to the same file, as a leading Adobe_ is dropped before the .ps_inc file is
    // looked up. A set asked for twice is put in twice, in the order asked.
    ASSERT_TRUE(PScriptFileReader::CopyWithProcedureSets((folder / "in.ai").string(), (folder / "out.ai").string(),
                                                         {"Adobe_Illustrator_AI3", "Illustrator_AI3"}, "\r\n",
                                                         (folder / "PSInclude").string()));
    // The 1500 characters are cut into 1023 + 477, each piece ending with CRLF. The header line
    // stays first, because %! has to open the file, and the body follows the sets.
    const std::string set = "/a 1 def\r\n% note\r\n" + std::string(1023, 'x') + "\r\n" + std::string(477, 'x') + "\r\n";
    EXPECT_EQ(readFile(folder / "out.ai"), "%!PS-Adobe-3.0\r\n" + set + set + "body\r\n");
}

TEST(ProcedureSets, NamesThatAreNoPlainFileNameAreRefused)
{
    TempDir folder;
    std::filesystem::create_directory(folder / "PSInclude");
    // This file exists exactly where "../x" leads from the include folder, so that refusal is owed
    // to the name and not to a file that is not there.
    writeFile(folder / "x.ps_inc", "% outside the folder\n");
    writeFile(folder / "PSInclude" / "good.ps_inc", "% inside\n");
    writeFile(folder / "in.eps", "%!PS-Adobe-3.0\nbody\n");
    // "Adobe_../x" turns into "../x" once the prefix is dropped, so a check of how the full name
    // begins would not be enough.
    for (const char* name : {"../x", "Adobe_../x", "a/b", "..", "", "a b", "x\\y", "/etc/passwd"}) {
        EXPECT_FALSE(PScriptFileReader::CopyWithProcedureSets(
            (folder / "in.eps").string(), (folder / "out.eps").string(), {name}, "\n", (folder / "PSInclude").string()))
            << name;
    }
    // The same call with a good name succeeds, which shows that the refusals above do not come
    // from the folder or the input file.
    for (const char* name : {"good", "Adobe_good"}) {
        EXPECT_TRUE(PScriptFileReader::CopyWithProcedureSets(
            (folder / "in.eps").string(), (folder / "out.eps").string(), {name}, "\n", (folder / "PSInclude").string()))
            << name;
    }
    EXPECT_TRUE(PScriptFileReader::IsPlainProcedureSetName("Illustrator_AI3-1.0"));
    // Single dots are allowed, as in a version number, but two in a row are not, even in the
    // middle of a name.
    EXPECT_FALSE(PScriptFileReader::IsPlainProcedureSetName("a..b"));
}

TEST(ProcedureSets, MissingSetOrDosHeaderFailsTheCopy)
{
    TempDir folder;
    std::filesystem::create_directory(folder / "PSInclude");
    writeFile(folder / "PSInclude" / "cshow.ps_inc", "% set\n");
    writeFile(folder / "in.eps", "%!PS-Adobe-3.0\nbody\n");
    writeFile(folder / "dos.eps", dosEps("%!PS-Adobe-3.0\nbody\n"));
    const std::string include = (folder / "PSInclude").string();
    // A missing set fails the whole copy instead of being left out, as the drawing would go on to
    // call what the set defines.
    EXPECT_FALSE(PScriptFileReader::CopyWithProcedureSets((folder / "in.eps").string(), (folder / "o.eps").string(),
                                                          {"Adobe_nothere"}, "\n", include));
    // The set asked for exists and goes into the plain file just below, so it is the binary header
    // that makes this copy fail.
    EXPECT_FALSE(PScriptFileReader::CopyWithProcedureSets((folder / "dos.eps").string(), (folder / "o.eps").string(),
                                                          {"Adobe_cshow"}, "\n", include));
    EXPECT_TRUE(PScriptFileReader::CopyWithProcedureSets((folder / "in.eps").string(), (folder / "o.eps").string(),
                                                         {"Adobe_cshow"}, "\n", include));
}

// --- Whole conversions -----------------------------------------------------------------------------------------

class Conversion : public testing::Test {
protected:
    std::unique_ptr<vdContourGroup> import(const std::filesystem::path& file, bool metric = true)
    {
        // The constructor runs the whole conversion, so the error code and the cancel flag are
        // final here. They are copied into the fixture because the reader ends with this function;
        // the group moves out to the caller and lives on.
        PScriptFileReader reader(file.string(), sourceInstallFolder());
        error = reader.GetErrorCode();
        cancelled = reader.WasCancelled();
        return reader.GetContours(metric);
    }

    TempDir files;     // made before TMPDIR moves, so it lies outside
    ScopedTmpDir tmp;  // checked empty after every conversion
    RecordingMessageService messages;
    int error = -1;
    bool cancelled = false;

    // Runs while tmp still exists, after success, failure and cancel alike. What follows << is
    // evaluated when the check fails, and the list then has at least one name for front() to
    // return.
    void TearDown() override { EXPECT_TRUE(filesIn(tmp.path()).empty()) << filesIn(tmp.path()).front(); }
};

TEST_F(Conversion, SquareOfSeventyTwoPointsIs25_4mmOnItsBoundingBox)
{
    writeFile(files / "square.eps",
              "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 72 72 200 200\n%%EndComments\n"
              "newpath 100 100 moveto 172 100 lineto 172 172 lineto 100 172 lineto closepath stroke\nshowpage\n");
    std::unique_ptr<vdContourGroup> group = import(files / "square.eps");
    EXPECT_EQ(error, 0);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->GetCount(), 1);
    EXPECT_TRUE(group->GetFirstContour()->IsClosed());
    const geBox2 bounds = boundsOf(*group);
    EXPECT_NEAR(bounds.Width(), 25.4, 1e-4);
    EXPECT_NEAR(bounds.Height(), 25.4, 1e-4);
    // The box starts at 72 72 and the paths at 100 100: moved by -28, -28 points.
    EXPECT_NEAR(bounds.minX, 72 * 25.4 / 72, 1e-4);
    EXPECT_NEAR(bounds.minY, 72 * 25.4 / 72, 1e-4);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(Conversion, TextArrivesAsOutlines)
{
    writeFile(files / "letter.eps",
              "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n%%EndComments\n"
              "/Helvetica findfont 72 scalefont setfont 10 10 moveto (A) show\nshowpage\n");
    std::unique_ptr<vdContourGroup> group = import(files / "letter.eps");
    ASSERT_TRUE(group);
    // The letter's outline and its counter, both closed.
    ASSERT_EQ(group->GetCount(), 2);
    for (vdContour* contour : group->GetContours()) {
        EXPECT_TRUE(contour->IsClosed());
    }
    // Helvetica's "A" is about 0.72 em tall: some 52 points, 18 mm.
    EXPECT_NEAR(boundsOf(*group).Height(), 52 * 25.4 / 72, 1.0);
}

TEST_F(Conversion, PdfMadeByGhostscriptKeepsItsPathsAndCurves)
{
    writeFile(files / "source.ps",
              "%!PS-Adobe-3.0\n<< /PageSize [200 100] >> setpagedevice\n"
              "newpath 10 10 moveto 110 10 lineto 110 60 lineto closepath stroke\n"
              "newpath 160 50 30 0 360 arc closepath fill\nshowpage\n");
    // The PDF is made afresh by the installed Ghostscript, so the test needs the gs program itself
    // as well as the converter.
    const ProgramRun made =
        runProgram({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                    "-sOutputFile=" + (files / "page.pdf").string(), (files / "source.ps").string()},
                   true);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    std::unique_ptr<vdContourGroup> group = import(files / "page.pdf", false);
    EXPECT_EQ(error, 0);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->GetCount(), 2);
    const vdContourList& contours = group->GetContours();
    EXPECT_EQ(contours.front()->GetSpanCount(), 3);
    EXPECT_TRUE(contours.back()->HasBezier());
    // The page box starts at the origin, so the drawing's corner moves there: in inches.
    const geBox2 bounds = boundsOf(*group);
    EXPECT_NEAR(bounds.minX, 0.0, 1e-3);
    // From the triangle's left edge at 10 to the circle's right edge at 160 + 30 = 190 points: 180
    // points, or 2.5 inches.
    EXPECT_NEAR(bounds.Width(), 180.0 / 72, 1e-3);
}

// How a drawing reaches the import: as written, or rewritten by one of
// Ghostscript's writers (which drop the closepath before a fill).
enum class Writer { AsWritten, Eps2Write, PdfWrite };

struct FilledCase {
    const char* name;
    Writer writer;
};

// Conversion is a testing::Test already, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base. The folders and the check in TearDown thus apply
// to the rewritten files too.
class FilledPaths : public Conversion, public testing::WithParamInterface<FilledCase> {};

// A filled star and a filled triangle without closepath come in as closed
// contours, whoever wrote the file.
TEST_P(FilledPaths, ComeInClosed)
{
    // The star's last lineto stops at its fifth corner and the triangle's at its third, so the
    // side back to the start is missing in both and has to come from the fill.
    const std::string source = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200 100\n%%EndComments\n"
                               "newpath 50 95 moveto 79 5 lineto 2 60 lineto 98 60 lineto 21 5 lineto fill\n"
                               "newpath 110 10 moveto 190 10 lineto 150 90 lineto eofill\nshowpage\n";
    writeFile(files / "filled.eps", source);
    std::filesystem::path input = files / "filled.eps";
    if (GetParam().writer != Writer::AsWritten) {
        const bool pdf = GetParam().writer == Writer::PdfWrite;
        input = files / (pdf ? "written.pdf" : "written.eps");
        // The hand-written file is imported directly; the other two go through Ghostscript first,
        // with -dEPSCrop making the page as large as the bounding box.
        const ProgramRun made =
            runProgram({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop",
                        pdf ? "-sDEVICE=pdfwrite" : "-sDEVICE=eps2write", "-sOutputFile=" + input.string(),
                        (files / "filled.eps").string()},
                       true);
        ASSERT_EQ(made.exitCode, 0) << made.output;
    }
    std::unique_ptr<vdContourGroup> group = import(input, false);
    EXPECT_EQ(error, 0);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->GetCount(), 2);
    for (vdContour* contour : group->GetContours()) {
        EXPECT_TRUE(contour->IsClosed());
    }
    // The triangle's base, 80 points, closes the shape as its last span.
    const vdContour& triangle = *group->GetContours().back();
    EXPECT_EQ(triangle.GetSpanCount(), 3);
    // The star reaches left to x = 2 and the triangle right to x = 190, so the width is 188
    // points, 2.611 inches.
    EXPECT_NEAR(boundsOf(*group).Width(), 188.0 / 72, 2e-3);
}

const FilledCase kFilledCases[] = {
    {"HandWritten", Writer::AsWritten},
    {"ThroughEps2Write", Writer::Eps2Write},
    {"ThroughPdfWrite", Writer::PdfWrite},
};

INSTANTIATE_TEST_SUITE_P(Writers, FilledPaths, testing::ValuesIn(kFilledCases),
                         [](const auto& info) { return std::string(info.param.name); });

std::string withCrLf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

// Every vertex of the contour lies within tolerance of a corner, and every
// corner has a vertex within tolerance.
void expectCorners(const vdContour& contour, const std::vector<gePoint2>& corners, double tolerance)
{
    const auto distance = [](const gePoint3& p, const gePoint2& q) { return std::hypot(p.x - q.x, p.y - q.y); };
    for (const vdSpan* span : contour.GetSpans()) {
        // Both ends are looked at, so a stray point at the open end of a path is found too. 1e300
        // lies above any real distance, so an empty corner list fails instead of passing.
        for (const gePoint3& end : {span->start, span->end}) {
            double nearest = 1e300;
            for (const gePoint2& corner : corners) {
                nearest = std::min(nearest, distance(end, corner));
            }
            EXPECT_LT(nearest, tolerance) << end.x << ", " << end.y;
        }
    }
    // The other direction: without it, a contour covering just some of the corners would pass.
    // Starts are enough for a closed contour, where the last end is the first start. Order and
    // direction of the corners are not compared.
    for (const gePoint2& corner : corners) {
        double nearest = 1e300;
        for (const vdSpan* span : contour.GetSpans()) {
            nearest = std::min(nearest, distance(span->start, corner));
        }
        EXPECT_LT(nearest, tolerance) << corner.x << ", " << corner.y;
    }
}

class RotatedPdfPages : public Conversion, public testing::WithParamInterface<int> {};

// A page with /Rotate comes in as it is shown (turned clockwise), as
// Ghostscript's own bounding box sees it.
TEST_P(RotatedPdfPages, ComeInAsShown)
{
    const int rotate = GetParam();
    // A right triangle, 100 by 50 points, on a page 200 wide and 100 high.
    writeFile(files / "source.ps", "%!PS-Adobe-3.0\n<< /PageSize [200 100] >> setpagedevice\n"
                                   "[ {ThisPage} << /Rotate " +
                                       std::to_string(rotate) +
                                       " >> /PUT pdfmark\n"
                                       "newpath 10 10 moveto 110 10 lineto 10 60 lineto closepath fill\nshowpage\n");
    const std::filesystem::path pdf = files / "page.pdf";
    const ProgramRun made = runProgram({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                                        "-sOutputFile=" + pdf.string(), (files / "source.ps").string()},
                                       true);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // Ghostscript's bbox device measures the page as it is shown and serves as a second opinion on
    // the size, which the corner arithmetic below does not depend on.
    const ProgramRun box =
        runProgram({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", pdf.string()}, true);
    double llx = 0, lly = 0, urx = 0, ury = 0;
    const size_t at = box.output.find("%%HiResBoundingBox:");
    ASSERT_NE(at, std::string::npos) << box.output;
    // In a scanf format %% stands for one percent sign, so four of them match the two that open
    // the comment. Parsing begins at the place found, as Ghostscript may print other lines first.
    ASSERT_EQ(std::sscanf(box.output.c_str() + at, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &llx, &lly, &urx, &ury),
              4);

    std::unique_ptr<vdContourGroup> group = import(pdf, false);
    EXPECT_EQ(error, 0);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->GetCount(), 1);
    const geBox2 bounds = boundsOf(*group);
    EXPECT_NEAR(bounds.Width() * 72, urx - llx, 0.1);
    EXPECT_NEAR(bounds.Height() * 72, ury - lly, 0.1);
    // The corners turned clockwise, the drawing's corner on the page's (in inches).
    std::vector<gePoint2> corners;
    for (const gePoint2& p : {gePoint2{10, 10}, gePoint2{110, 10}, gePoint2{10, 60}}) {
        gePoint2 shown = p;
        // A quarter turn clockwise takes (x, y) to (y, -x), so (110, 10) becomes (10, -110). Half
        // a turn negates both, and 270 degrees leads to (-y, x).
        if (rotate == 90) {
            shown = {p.y, -p.x};
        } else if (rotate == 180) {
            shown = {-p.x, -p.y};
        } else if (rotate == 270) {
            shown = {-p.y, p.x};
        }
        corners.push_back(shown);
    }
    // For 90 degrees the corners are (10, -10), (10, -110) and (60, -10), whose lowest values are
    // 10 and -110. Taking these off gives (0, 100), (0, 0) and (50, 100) points, which are then
    // divided by 72 for inches.
    double minX = 1e300, minY = 1e300;
    for (const gePoint2& c : corners) {
        minX = std::min(minX, c.x);
        minY = std::min(minY, c.y);
    }
    for (gePoint2& c : corners) {
        c = {(c.x - minX) / 72, (c.y - minY) / 72};
    }
    expectCorners(*group->GetFirstContour(), corners, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Rotations, RotatedPdfPages, testing::Values(0, 90, 180, 270),
                         [](const auto& info) { return "Rotate" + std::to_string(info.param); });

// Each page turns by its own rotation: the same triangle on an upright page
// and on a page rotated a quarter turn.
TEST_F(Conversion, PdfPagesTurnEachByItsOwnRotation)
{
    const std::string triangle = "newpath 10 10 moveto 110 10 lineto 10 60 lineto closepath fill\nshowpage\n";
    // The /Rotate mark names ThisPage and stands after the first showpage, so it turns the second
    // page alone.
    writeFile(files / "two.ps", "%!PS-Adobe-3.0\n<< /PageSize [200 100] >> setpagedevice\n" + triangle +
                                    "[ {ThisPage} << /Rotate 90 >> /PUT pdfmark\n" + triangle);
    const std::filesystem::path pdf = files / "two.pdf";
    const ProgramRun made = runProgram({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                                        "-sOutputFile=" + pdf.string(), (files / "two.ps").string()},
                                       true);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    std::unique_ptr<vdContourGroup> group = import(pdf, false);
    EXPECT_EQ(error, 0);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->GetCount(), 2);
    // Both pages move together so that the drawing's corner, (10, 10) on
    // the first page, lands on the page's; the second page's triangle is
    // turned onto its page 100 wide and 200 high.
    const auto inches = [](std::vector<gePoint2> points) {
        for (gePoint2& p : points) {
            p = {p.x / 72, p.y / 72};
        }
        return points;
    };
    expectCorners(*group->GetContours().front(), inches({{0, 0}, {100, 0}, {0, 50}}), 1e-4);
    // On the turned page a point (x, y) of the 200 by 100 page lands at (y, 200 - x): (10, 10),
    // (110, 10) and (10, 60) become (10, 190), (10, 90) and (60, 190). The common shift by -10,
    // -10 then gives the corners listed here.
    expectCorners(*group->GetContours().back(), inches({{0, 180}, {0, 80}, {50, 180}}), 1e-4);
}

TEST_F(Conversion, OurIllustratorFileComesBackWithinAThousandthOfAMillimetre)
{
    // An Illustrator 3 file as our export writes it (a rectangle from 10, 20
    // to 40, 35 mm, CRLF lines): our procedure sets make it readable.
    writeFile(
        files / "rect.ai",
        withCrLf("%!PS-Adobe-3.0\n%%Creator: Adobe Illustrator(TM) 3.2\n%%Title: Exported data\n"
                 "%%CreationDate: Tuesday, December 15, 2026\n"
                 "%%BoundingBox: 28.34645669 56.69291339 113.38582677 99.21259843\n"
                 "%%DocumentProcessColors: Black\n%%DocumentNeededResources: procset Adobe_packedarray 2.0 0\n"
                 "%%+ procset Adobe_cshow 1.1 0\n%%+ procset Adobe_customcolor 1.0 0\n"
                 "%%+ procset Adobe_Illustrator_AI3 1.0 1\n%AI3_ColorUsage: Color\n%AI3_DocumentPreview: None\n"
                 "%%PageOrigin:0 0\n%%EndComments\n%%BeginProlog\n"
                 "%%IncludeResource: procset Adobe_packedarray 2.0 0\nAdobe_packedarray /initialize get exec\n"
                 "%%IncludeResource: procset Adobe_cshow 1.1 0\n%%IncludeResource: procset Adobe_customcolor 1.0 0\n"
                 "%%IncludeResource: procset Adobe_Illustrator_AI3 1.0 1\n%%EndProlog\n%%BeginSetup\n"
                 "Adobe_cshow /initialize get exec\nAdobe_customcolor /initialize get exec\n"
                 "Adobe_Illustrator_AI3 /initialize get exec\n%%EndSetup\n0 A\n0 R\n0 0 0 1 K\n0 J 0 j 1 w 4 M []0 d\n"
                 "28.346457 56.692913 m\n113.385827 56.692913 L\n113.385827 99.212598 L\n28.346457 99.212598 L\n"
                 "28.346457 56.692913 L\nS\n"
                 "%%PageTrailer\ngsave annotatepage grestore showpage\n%%Trailer\n"
                 "Adobe_Illustrator_AI3 /terminate get exec\nAdobe_customcolor /terminate get exec\n"
                 "Adobe_cshow /terminate get exec\nAdobe_packedarray /terminate get exec\n%%EOF\n"));
    std::unique_ptr<vdContourGroup> group = import(files / "rect.ai");
    EXPECT_EQ(error, 0);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->GetCount(), 1);
    EXPECT_TRUE(group->GetFirstContour()->IsClosed());
    // 28.346457 points * 25.4 / 72 is 10 mm, and 56.692913, 113.385827 and 99.212598 points are
    // 20, 40 and 35 mm. The box begins at the drawing's own corner, so the drawing keeps its
    // place.
    expectCorners(*group->GetFirstContour(), {{10, 20}, {40, 20}, {40, 35}, {10, 35}}, 0.001);
}

// An Illustrator 3 file around a body of path and style operators, with the
// procedure sets such a file asks for.
std::string illustrator3File(const std::string& body)
{
    // The sets are named before %%EndComments, where PreScan reads them, and so end up in the copy
    // that is converted. The body goes between setup and page trailer, after the sets' initialize
    // and before their terminate, and is drawn in a box of 300 by 100 points.
    return "%!PS-Adobe-3.0\n%%Creator: Adobe Illustrator(TM) 3.2\n%%BoundingBox: 0 0 300 100\n"
           "%%DocumentProcSets: Adobe_packedarray 2.0 0\n%%+ Adobe_cshow 1.1 0\n%%+ Adobe_customcolor 1.0 0\n"
           "%%+ Adobe_Illustrator_AI3 1.0 1\n%%EndComments\n%%BeginProlog\n"
           "%%IncludeResource: procset Adobe_packedarray 2.0 0\nAdobe_packedarray /initialize get exec\n"
           "%%IncludeResource: procset Adobe_cshow 1.1 0\n%%IncludeResource: procset Adobe_customcolor 1.0 0\n"
           "%%IncludeResource: procset Adobe_Illustrator_AI3 1.0 1\n%%EndProlog\n%%BeginSetup\n"
           "Adobe_cshow /initialize get exec\nAdobe_customcolor /initialize get exec\n"
           "Adobe_Illustrator_AI3 /initialize get exec\n%%EndSetup\n" +
           body +
           "\n%%PageTrailer\ngsave annotatepage grestore showpage\n%%Trailer\n"
           "Adobe_Illustrator_AI3 /terminate get exec\nAdobe_customcolor /terminate get exec\n"
           "Adobe_cshow /terminate get exec\nAdobe_packedarray /terminate get exec\n%%EOF\n";
}

struct IllustratorCase {
    const char* name;
    const char* body;
    int contours;
    int closed;
    bool curves;
};

class IllustratorOperators : public Conversion, public testing::WithParamInterface<IllustratorCase> {};

TEST_P(IllustratorOperators, PaintWhatTheFileDraws)
{
    writeFile(files / "drawing.ai", illustrator3File(GetParam().body));
    std::unique_ptr<vdContourGroup> group = import(files / "drawing.ai");
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(messages.shown.empty());
    ASSERT_TRUE(group);
    EXPECT_EQ(group->GetCount(), GetParam().contours);
    int closed = 0;
    bool curves = false;
    for (vdContour* contour : group->GetContours()) {
        closed += contour->IsClosed() ? 1 : 0;
        curves = curves || contour->HasBezier();
    }
    EXPECT_EQ(closed, GetParam().closed);
    EXPECT_EQ(curves, GetParam().curves);
}

// The counts rest on the painting operators: f, s and b close the path first; F and B fill, so
// their paths come in closed without it; S leaves the path open. Paths ended by N, n, H or h draw
// nothing, so of those five paths one remains. The clip rectangle ended by W n is not drawn
// either, leaving the two triangles of the compound path.
const IllustratorCase kIllustratorCases[] = {
    {"CloseAndFill", "0 g\n10 10 m\n50 10 l\n30 40 L\nf", 1, 1, false},
    {"FillClosesByItself", "0 g\n10 10 m\n50 10 l\n30 40 L\nF", 1, 1, false},
    {"CloseAndStroke", "0 G\n10 10 m\n50 10 l\n30 40 L\ns", 1, 1, false},
    {"StrokeStaysOpen", "0 G\n10 10 m\n50 10 l\n30 40 L\nS", 1, 0, false},
    // Filled and stroked: one contour, not two.
    {"CloseFillAndStroke", "0 g 0 G\n10 10 m\n50 10 l\n30 40 L\nb", 1, 1, false},
    {"FillAndStroke", "0 g 0 G\n10 10 m\n50 10 l\n30 40 L\nB", 1, 1, false},
    {"UnpaintedPathsAreNotDrawn",
     "10 10 m 50 10 l N\n10 10 m 50 10 l n\n10 10 m 50 10 l H\n10 10 m 50 10 l h\n60 10 m 90 10 L S", 1, 0, false},
    {"CurvesOfEveryForm",
     "10 10 m\n20 40 40 40 50 10 c\n60 -20 70 -20 80 10 C\n90 40 100 10 v\n110 40 120 10 y\n130 40 140 40 150 10 V\n"
     "160 40 170 10 Y\nS",
     1, 0, true},
    {"CompoundPathInAGroupAndAClip",
     "u\nq 0 0 m 300 0 l 300 100 l 0 100 l W n\n*u\n10 10 m 90 10 l 50 90 l f\n30 20 m 70 20 l 50 60 l f\n*U\nQ\nU", 2,
     2, false},
    {"StyleColourAndLayerOperators",
     "1 1 1 1 0 0 0 79 128 255 Lb\n(Layer 1) Ln\n0 A 0 R 0 O 1 i 1 D 0 J 0 j 2 w 4 M [3 2] 0 d\n"
     "0.5 g 0.5 G 0 0 0 1 k 0 0 0 1 K\n0 1 0 0 (Green) 0.2 x 1 0 0 0 (Cyan) 0 X\n1 0 0 Xa 0 0 1 XA\n"
     "10 10 m 50 10 l 30 40 l F\nLB",
     1, 1, false},
};

INSTANTIATE_TEST_SUITE_P(Illustrator3, IllustratorOperators, testing::ValuesIn(kIllustratorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Conversion, OurOwnIllustratorExportOfARectangleImportsBack)
{
    vdContourGroup rectangle(true);
    auto* contour = new vdContour(-1, 0.001);
    contour->MoveTo2D({10, 20});
    // The last corner repeats the start, so both ends already meet when Close is called and there
    // is no gap for it to bridge.
    for (const gePoint2& corner : {gePoint2{40, 20}, gePoint2{40, 35}, gePoint2{10, 35}, gePoint2{10, 20}}) {
        contour->LineTo2D(corner);
    }
    contour->Close(0.001);
    ASSERT_TRUE(rectangle.AddContour(contour));
    // Writer and reader are tested against each other here; the expected corners are the ones
    // drawn above in mm, so a change of units or set names that the reader cannot follow shows up
    // at once.
    ASSERT_TRUE(rectangle.ExportAi((files / "exported.ai").string(), true));

    std::unique_ptr<vdContourGroup> group = import(files / "exported.ai");
    EXPECT_EQ(error, 0);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->GetCount(), 1);
    EXPECT_TRUE(group->GetFirstContour()->IsClosed());
    expectCorners(*group->GetFirstContour(), {{10, 20}, {40, 20}, {40, 35}, {10, 35}}, 0.001);
}

TEST_F(Conversion, ProcedureSetOutsideTheFolderOrDosEpsGivesNoContoursAndNoError)
{
    writeFile(files / "escape.eps",
              "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%IncludeResource: procset ../x 1.0 0\n"
              "%%EndComments\nnewpath 0 0 moveto 10 0 lineto stroke\n");
    writeFile(files / "dos.eps", dosEps("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n"
                                        "%%IncludeResource: procset Adobe_cshow 1.1 0\n%%EndComments\n"
                                        "newpath 0 0 moveto 10 0 lineto stroke\n"));
    // In both files a set has to be copied in, and that copy is refused: for the name with ../ in
    // one, for the binary header in the other. It counts as no result, not as a conversion error,
    // so callers have to look at the group and not just at the code.
    for (const char* name : {"escape.eps", "dos.eps"}) {
        EXPECT_FALSE(import(files / name)) << name;
        EXPECT_EQ(error, 0) << name;
    }
}

TEST_F(Conversion, DrawingCannotTouchFilesOutsideItsWorkFolder)
{
    const std::filesystem::path victim = files / "victim.txt";
    writeFile(victim, "keep me");
    // The body tries to delete a file and then to create another, both next to the drawing but
    // outside the converter's work folder.
    const std::string body = "(" + victim.string() + ") deletefile\n(" + (files / "written.txt").string() +
                             ") (w) file dup (x) writestring closefile\n";
    // The stopped operator catches the PostScript error that a refusal raises and pop drops its
    // result, so the drawing goes on to the line it strokes. An uncaught error would end the
    // conversion without a contour.
    writeFile(files / "hostile.eps",
              "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%EndComments\n"
              "{ " +
                  body + "} stopped pop\nnewpath 0 0 moveto 10 0 lineto stroke\nshowpage\n");
    std::unique_ptr<vdContourGroup> group = import(files / "hostile.eps");
    EXPECT_EQ(readFile(victim), "keep me");
    EXPECT_FALSE(std::filesystem::exists(files / "written.txt"));
    // Refused, not failed: the drawing itself still comes.
    ASSERT_TRUE(group);
    EXPECT_EQ(group->GetCount(), 1);
}

TEST_F(Conversion, FailingConverterIsErrorThree)
{
    writeFile(files / "broken.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\nthis is no postscript\n");
    EXPECT_FALSE(import(files / "broken.eps"));
    EXPECT_EQ(error, PScriptFileReader::kConversionFailed);

    // A converter that is not there at all fails the same way.
    ScopedConverter missing((files / "no-such-converter").string());
    EXPECT_FALSE(import(files / "broken.eps"));
    // import writes error anew, so this check is not satisfied by the value the first run left
    // behind.
    EXPECT_EQ(error, PScriptFileReader::kConversionFailed);
}

// A drawing that loops for ever is stopped at the time limit, with a
// message that says so.
TEST_F(Conversion, LoopingDrawingStopsAtTheTimeLimitWithItsReason)
{
    // The line is stroked before the loop, so a path is already there, and GetContours must still
    // return nothing after the stop.
    writeFile(files / "loops.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%EndComments\n"
                                   "newpath 0 0 moveto 10 0 lineto stroke\n{ } loop\nshowpage\n");
    // Two seconds keep the test short. The old limit is put back right after the constructor, in
    // which the conversion runs to its end, and before the checks, so later tests get it whatever
    // the checks find.
    const std::chrono::milliseconds previous = SetPostScriptConversionTimeLimit(std::chrono::seconds(2));
    PScriptFileReader reader((files / "loops.eps").string(), sourceInstallFolder());
    SetPostScriptConversionTimeLimit(previous);
    EXPECT_EQ(reader.GetErrorCode(), PScriptFileReader::kConversionFailed);
    EXPECT_EQ(reader.GetFailureReason(),
              "The conversion was stopped after 2 seconds: the file may draw for ever.");
    EXPECT_FALSE(reader.GetContours(true));
}

// pstoedit puts its temporary folder into a shell command line: a TMPDIR
// holding a command substitution is never given to it, and the import still
// works in a safe folder.
TEST_F(Conversion, TmpDirWithShellCharactersIsNeverRun)
{
    // A shell started from here would make "ran" in the current folder.
    const std::filesystem::path marker = files / "ran";
    // The name holds both shell forms of command substitution, $( ) and backquotes. Either would
    // create the marker, were the folder's name put through a shell.
    const std::filesystem::path hostile = files / "x$(touch ran)`touch ran`y";
    std::filesystem::create_directory(hostile);
    const std::filesystem::path previousFolder = std::filesystem::current_path();
    std::filesystem::current_path(files.path());
    writeFile(files / "line.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%EndComments\n"
                                  "newpath 0 0 moveto 10 0 lineto stroke\nshowpage\n");
    qputenv("TMPDIR", hostile.string().c_str());
    std::unique_ptr<vdContourGroup> group = import(files / "line.eps");
    // TMPDIR goes back to the fixture's folder, not to the value from before the test;
    // ScopedTmpDir restores that one later. Both resets stand before the checks, so a failed
    // ASSERT cannot skip them.
    qputenv("TMPDIR", tmp.path().string().c_str());
    std::filesystem::current_path(previousFolder);
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_EQ(error, 0);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->GetCount(), 1);
    EXPECT_TRUE(filesIn(hostile).empty());
}

TEST_F(Conversion, CancelKillsTheConverterAndReadsNothing)
{
    // A converter that would take a minute and leaves a file in its TMPDIR.
    const std::filesystem::path stub = files / "slow-converter";
    // The scratch file gives the clean-up something to remove, which TearDown then checks. exec
    // makes the shell become sleep, so killing the one process leaves no child running on.
    writeFile(stub, "#!/bin/sh\ntouch \"$TMPDIR/converter-scratch\"\nexec sleep 60\n");
    std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
    ScopedConverter slow(stub.string());
    writeFile(files / "square.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%EndComments\n");
    FakeProgressService progress;
    // The cancel comes from the progress service after three steps, so the import has to keep
    // reporting progress while the converter sleeps.
    progress.cancelAfterSteps = 3;
    EXPECT_FALSE(import(files / "square.eps"));
    EXPECT_TRUE(cancelled);
    // Cancelling is told by WasCancelled and by the lack of contours; the error code stays 0 and
    // no message is shown, so a caller can tell it from a failure.
    EXPECT_EQ(error, 0);
    ASSERT_EQ(progress.bars.size(), 1u);
    EXPECT_TRUE(progress.bars[0]->options.bounce);
    EXPECT_TRUE(progress.bars[0]->options.withCancel);
    EXPECT_FALSE(progress.bars[0]->alive);
    EXPECT_TRUE(messages.shown.empty());
}

// --- Illustrator 3 files of other writers, and PDF page rotations -------------------------------------------

// The header and setup GNU plotutils writes for Illustrator 3 (its sets are
// named among the needed resources and included by name), a path, a text
// object and its trailer.
const char* const kPlotutilsIllustrator3 =
    "%!PS-Adobe-3.0\n%%Creator: GNU libplot drawing library 4.4\n%%BoundingBox: 0 0 120 70\n"
    "%%DocumentProcessColors: Black\n%%DocumentFonts: Helvetica\n"
    "%%DocumentNeededResources: procset Adobe_packedarray 2.0 0\n%%+ procset Adobe_cmykcolor 1.1 0\n"
    "%%+ procset Adobe_cshow 1.1 0\n%%+ procset Adobe_customcolor 1.0 0\n%%+ procset Adobe_typography_AI3 1.0 1\n"
    "%%+ procset Adobe_pattern_AI3 1.0 0\n%%+ procset Adobe_Illustrator_AI3 1.0 1\n%AI3_ColorUsage: Black&White\n"
    "%%EndComments\n%%BeginProlog\n%%IncludeResource: procset Adobe_packedarray 2.0 0\n"
    "Adobe_packedarray /initialize get exec\n%%IncludeResource: procset Adobe_cmykcolor 1.1 0\n"
    "%%IncludeResource: procset Adobe_cshow 1.1 0\n%%IncludeResource: procset Adobe_customcolor 1.0 0\n"
    "%%IncludeResource: procset Adobe_typography_AI3 1.0 1\n%%IncludeResource: procset Adobe_pattern_AI3 1.0 0\n"
    "%%IncludeResource: procset Adobe_Illustrator_AI3 1.0 1\n%%EndProlog\n%%BeginSetup\n%%IncludeFont: Helvetica\n"
    "Adobe_cmykcolor /initialize get exec\nAdobe_cshow /initialize get exec\nAdobe_customcolor /initialize get exec\n"
    "Adobe_typography_AI3 /initialize get exec\nAdobe_pattern_AI3 /initialize get exec\n"
    "Adobe_Illustrator_AI3 /initialize get exec\n[\nTE\n[/_Helvetica/Helvetica 0 0 0 TZ\n%%EndSetup\n"
    "0 O\n0 0 0 1 K\n0 J 0 j 1 w 4 M []0 d\n0 D\n10 10 m\n110 10 L\n110 60 L\nS\n"
    "0 To\n1 0 0 1 20 20 0 Tp\nTP\n0 Tr\n0 O\n0 0 0 1 k\n/_Helvetica 12 Tf\n0 Tw\n100 Tz\n0 Tc\n(Label) Tx\nTO\n"
    "%%PageTrailer\ngsave annotatepage grestore showpage\n%%Trailer\nAdobe_Illustrator_AI3 /terminate get exec\n"
    "Adobe_pattern_AI3 /terminate get exec\nAdobe_typography_AI3 /terminate get exec\n"
    "Adobe_customcolor /terminate get exec\nAdobe_cshow /terminate get exec\nAdobe_cmykcolor /terminate get exec\n"
    "Adobe_packedarray /terminate get exec\n%%EOF\n";

// Illustrator 3's own form: the set included under one name and run under
// the other.
const char* const kIllustrator3Setup =
    "%!PS-Adobe-2.0 EPSF-1.2\r%%Creator: Adobe Illustrator(TM) 3.2\r%%BoundingBox: 0 0 120 70\r"
    "%%DocumentProcSets: Adobe_Illustrator_AI3 1.0 1\r%%EndComments\r%%BeginProlog\r"
    "%%IncludeResource: procset Adobe_Illustrator_AI3 1.0 1\r%%EndProlog\r%%BeginSetup\r"
    "Adobe_IllustratorA_AI3 /initialize get exec\r%%EndSetup\r0 A\r0 R\r0 G\r1 w\r"
    "10 10 m\r110 10 L\r110 60 L\rS\r%%Trailer\rAdobe_IllustratorA_AI3 /terminate get exec\r%%EOF\r";

// The stroked corner 10,10 - 110,10 - 110,60 in inches, moved onto the
// page's corner: 100 by 50 points from the origin, one open path.
void expectStrokedCorner(const vdContourGroup& group)
{
    const geBox2 bounds = boundsOf(group);
    EXPECT_NEAR(bounds.minX, 0.0, 1e-4);
    EXPECT_NEAR(bounds.minY, 0.0, 1e-4);
    EXPECT_NEAR(bounds.Width(), 100.0 / 72, 1e-4);
    EXPECT_NEAR(bounds.Height(), 50.0 / 72, 1e-4);
    // Two spans for three corners: a third would mean that the open path had been closed.
    EXPECT_EQ(group.GetFirstContour()->GetSpans().size(), 2u);
}

struct OtherWriterCase {
    const char* name;
    const char* text;
};

class OtherWritersIllustrator3 : public Conversion, public testing::WithParamInterface<OtherWriterCase> {};

// The stroked corner (100 by 50 points) comes in whole; a text is dropped.
TEST_P(OtherWritersIllustrator3, ComeInWithTheirPaths)
{
    writeFile(files / "drawing.ai", GetParam().text);
    std::unique_ptr<vdContourGroup> group = import(files / "drawing.ai", false);
    EXPECT_EQ(error, 0);
    ASSERT_TRUE(group);
    // One contour although the plotutils text also has a label: the text object yields none.
    ASSERT_EQ(group->GetCount(), 1);
    expectStrokedCorner(*group);
    EXPECT_TRUE(messages.shown.empty());
}

// The two texts differ in more than the sets' names: the first has LF endings and lists them as
// needed resources, the second has CR endings and lists its one under DocumentProcSets.
const OtherWriterCase kOtherWriterCases[] = {
    {"GnuPlotutils", kPlotutilsIllustrator3},
    {"IllustratorSetupUnderItsOtherName", kIllustrator3Setup},
};

INSTANTIATE_TEST_SUITE_P(Writers, OtherWritersIllustrator3, testing::ValuesIn(kOtherWriterCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Conversion, ProcedureSetThisProgramLacksIsNamed)
{
    writeFile(files / "ai5.ai", "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 10 10\n"
                                "%%DocumentNeededResources: procset Adobe_level2_AI5 1.0 0\n"
                                "%%+ procset Adobe_cshow 1.1 0\n%%EndComments\n"
                                "Adobe_level2_AI5 /initialize get exec\n0 0 m 10 0 L S\n");
    // The reader is used directly because import keeps just the error code and the cancel flag,
    // and the name of the set has to be asked from the reader.
    PScriptFileReader reader((files / "ai5.ai").string(), sourceInstallFolder());
    // As with a refused name, a missing set is no conversion error; the name is what tells a
    // caller why there are no contours.
    EXPECT_EQ(reader.GetErrorCode(), 0);
    EXPECT_EQ(reader.GetMissingProcedureSet(), "Adobe_level2_AI5");
    EXPECT_FALSE(reader.GetContours(true));
}

// A conversion that fails says why in Ghostscript's words, not only by its code.
TEST_F(Conversion, FailedConversionGivesGhostscriptsReason)
{
    writeFile(files / "undefined.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%EndComments\n"
                                       "brantol_nothing_defines_this\n");
    PScriptFileReader reader((files / "undefined.eps").string(), sourceInstallFolder());
    EXPECT_EQ(reader.GetErrorCode(), PScriptFileReader::kConversionFailed);
    EXPECT_NE(reader.GetFailureReason().find("/undefined in brantol_nothing_defines_this"), std::string::npos)
        << reader.GetFailureReason();
    // The reason is cut down to the error itself; the stack listing that Ghostscript prints after
    // it must not be part of it.
    EXPECT_EQ(reader.GetFailureReason().find("Operand stack"), std::string::npos) << reader.GetFailureReason();
}

// A one-page PDF of a stroked corner on a 200 by 100 page, its /Rotate
// written as given, with a correct cross-reference table.
std::string pdfWithRotate(const std::string& rotate)
{
    const std::string content = "10 10 m 110 10 l 110 60 l S\n";
    // Entry i is written as object i + 1, so the order is fixed by the references: Pages is 2, the
    // page 3 and its contents 4.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Rotate " + rotate + " /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Noted before the object is added, so it is the byte where the object starts. The header
        // line is 9 bytes long, so the first object lies at 9.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // Five entries for four objects: entry 0 heads the list of free objects and is required by the
    // format.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        // An entry in the table is exactly 20 bytes: ten digits, a blank, five digits, a blank, n,
        // a blank and the newline. Readers compute an entry's place from that, so the blank before
        // the newline has to stay.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

class UnreadablePdfRotation : public Conversion, public testing::WithParamInterface<const char*> {};

// Viewers read a /Rotate that is no number, or a huge one, as 0: so does
// the import, and the page comes in upright.
TEST_P(UnreadablePdfRotation, IsReadAsNoRotation)
{
    writeFile(files / "page.pdf", pdfWithRotate(GetParam()));
    std::unique_ptr<vdContourGroup> group = import(files / "page.pdf", false);
    EXPECT_EQ(error, 0);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->GetCount(), 1);
    // The same expectation as for the Illustrator files, since the path is the same and a rotation
    // read as 0 leaves it upright. Read as 90, width and height would change places.
    expectStrokedCorner(*group);
    // The file itself is left as it was.
    EXPECT_EQ(readFile(files / "page.pdf"), pdfWithRotate(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Values, UnreadablePdfRotation,
                         testing::Values("/Ninety", "1e30", "99999999999999999999", "(90)", "[90]", "true"),
                         [](const auto& info) {
                             std::string name;
                             for (const char* at = info.param; *at != '\0'; ++at) {
                                 // gtest accepts letters, digits and underscores in names, so
                                 // other characters become underscores. "(90)" and "[90]" both
                                 // turn into "_90_", which is why the index is appended. The cast
                                 // is needed because isalnum is undefined for negative char
                                 // values.
                                 name += std::isalnum(static_cast<unsigned char>(*at)) ? *at : '_';
                             }
                             return "Rotate" + name + "_" + std::to_string(info.index);
                         });

}  // namespace
