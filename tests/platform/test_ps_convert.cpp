// The converter's flat PostScript turned into tagged path text, and the
// converter run itself.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QByteArray>
#include <QtGlobal>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ps_convert.h"
#include "tests/support/temp_dir.h"

namespace {

struct FlatCase {
    const char* name;
    const char* flat;
    const char* tagged;
    std::vector<int> rotations = {};
};

class FlatPostScript : public testing::TestWithParam<FlatCase> {};

TEST_P(FlatPostScript, BecomesTaggedText)
{
    std::istringstream flat(GetParam().flat);
    std::ostringstream tagged;
    FlatPostScriptToTaggedText(flat, tagged, GetParam().rotations);
    EXPECT_EQ(tagged.str(), GetParam().tagged);
}

const FlatCase kFlatCases[] = {
    {"StrokedSquare",
     "%%Page: 1 1\n 612 792 setPageSize\n 1.0 setlinewidth\nnewpath\n 100.0 100.0 moveto\n 172.0 100.0 lineto\n"
     " 172.0 172.0 lineto\n closepath\nstroke\n",
     "<Page Number=\"1\">\n<ExtraJobInfo PageSize=\"612,792\">\n<Stroke>\n<Path Type=\"Moveto\" "
     "Value=\"100.0,100.0\">\n"
     "<Path Type=\"Lineto\" Value=\"172.0,100.0\">\n<Path Type=\"Lineto\" Value=\"172.0,172.0\">\n"
     "<Path Type=\"Close\">\n</Stroke>\n"},
    {"FilledCurveAndEvenOddFill",
     "newpath\n 170.0 150.0 moveto\n 170.0 161.043 161.043 170.0 150.0 170.0 curveto\nfill\n"
     "newpath\n 1 2 moveto\n 3 4 lineto\n 5 6 moveto\neofill\n",
     "<Fill>\n<Path Type=\"Moveto\" Value=\"170.0,150.0\">\n"
     "<Path Type=\"Curveto\" Value=\"170.0,161.043,161.043,170.0,150.0,170.0\">\n<Path Type=\"Close\">\n</Fill>\n"
     "<Fill>\n<Path Type=\"Moveto\" Value=\"1,2\">\n<Path Type=\"Lineto\" Value=\"3,4\">\n<Path Type=\"Close\">\n"
     "<Path Type=\"Moveto\" Value=\"5,6\">\n<Path Type=\"Close\">\n</Fill>\n"},
    // A fill closes each of its subpaths, the ones closed already once; a
    // stroke leaves them as drawn.
    {"FillClosesEverySubpathOnce",
     "newpath\n 0 0 moveto\n 4 0 lineto\n 2 3 lineto\n 10 0 moveto\n 14 0 lineto\n 12 3 lineto\n closepath\nfill\n"
     "newpath\n 0 0 moveto\n 4 0 lineto\n 2 3 lineto\nstroke\n",
     "<Fill>\n<Path Type=\"Moveto\" Value=\"0,0\">\n<Path Type=\"Lineto\" Value=\"4,0\">\n"
     "<Path Type=\"Lineto\" Value=\"2,3\">\n<Path Type=\"Close\">\n<Path Type=\"Moveto\" Value=\"10,0\">\n"
     "<Path Type=\"Lineto\" Value=\"14,0\">\n<Path Type=\"Lineto\" Value=\"12,3\">\n<Path Type=\"Close\">\n</Fill>\n"
     "<Stroke>\n<Path Type=\"Moveto\" Value=\"0,0\">\n<Path Type=\"Lineto\" Value=\"4,0\">\n"
     "<Path Type=\"Lineto\" Value=\"2,3\">\n</Stroke>\n"},
    // A segment after closepath starts a new subpath at the closed one's start.
    {"SegmentAfterClosepathStartsAtTheSubpathStart",
     "newpath\n 0 0 moveto\n 4 0 lineto\n 2 3 lineto\n closepath\n 0 -3 lineto\nstroke\n",
     "<Stroke>\n<Path Type=\"Moveto\" Value=\"0,0\">\n<Path Type=\"Lineto\" Value=\"4,0\">\n"
     "<Path Type=\"Lineto\" Value=\"2,3\">\n<Path Type=\"Close\">\n<Path Type=\"Moveto\" Value=\"0,0\">\n"
     "<Path Type=\"Lineto\" Value=\"0,-3\">\n</Stroke>\n"},
    {"UnpaintedPathIsDropped", "newpath\n 1 2 moveto\n 3 4 lineto\nnewpath\n 5 6 moveto\n 7 8 lineto\nstroke\n",
     "<Stroke>\n<Path Type=\"Moveto\" Value=\"5,6\">\n<Path Type=\"Lineto\" Value=\"7,8\">\n</Stroke>\n"},
    {"CommentsStringsAndPrologAreSkipped",
     "%!PS-Adobe-3.0\n/setPageSize { pop pop } def\n% 1 pathnumber\nsave %{\n 0.0 0.0 0.0 1.0 setcmykcolor\n"
     "(1 2 moveto) p2esetcolorname\n [ ] 0.0 setdash\nnewpath\n 1e-05 -2.5 moveto % 9 9 lineto\n 3 4 lineto\nstroke\n"
     "%%BoundingBox: 1 2 3 4\n",
     "<Stroke>\n<Path Type=\"Moveto\" Value=\"1e-05,-2.5\">\n<Path Type=\"Lineto\" Value=\"3,4\">\n</Stroke>\n"},
    {"OperatorWithTooFewOperandsIsSkipped",
     "newpath\n 1 moveto\n 1 2 3 4 5 curveto\n 1 2 moveto\n 3 4 lineto\nstroke\n",
     "<Stroke>\n<Path Type=\"Moveto\" Value=\"1,2\">\n<Path Type=\"Lineto\" Value=\"3,4\">\n</Stroke>\n"},
    // Each page turned as it is shown, on its page of the rotated size
    // (here 100 wide, 200 high): a quarter turn clockwise, half a turn, three
    // quarters; a page beyond the list is not turned.
    {"RotatedPagesTurnTheirPoints",
     "%%Page: 1 1\n 100 200 setPageSize\nnewpath\n 10 20 moveto\n 1 2 3 4 5 6 curveto\nstroke\n"
     "%%Page: 2 2\n 200 100 setPageSize\nnewpath\n 10 20 moveto\n 30.5 40 lineto\nstroke\n"
     "%%Page: 3 3\n 100 200 setPageSize\nnewpath\n 10 20 moveto\n 30 40 lineto\nstroke\n"
     "%%Page: 4 4\n 100 200 setPageSize\nnewpath\n 10 20 moveto\n 30 40 lineto\nstroke\n",
     "<Page Number=\"1\">\n<ExtraJobInfo PageSize=\"100,200\">\n<Stroke>\n<Path Type=\"Moveto\" Value=\"20,190\">\n"
     "<Path Type=\"Curveto\" Value=\"2,199,4,197,6,195\">\n</Stroke>\n"
     "<Page Number=\"2\">\n<ExtraJobInfo PageSize=\"200,100\">\n<Stroke>\n<Path Type=\"Moveto\" Value=\"190,80\">\n"
     "<Path Type=\"Lineto\" Value=\"169.5,60\">\n</Stroke>\n"
     "<Page Number=\"3\">\n<ExtraJobInfo PageSize=\"100,200\">\n<Stroke>\n<Path Type=\"Moveto\" Value=\"80,10\">\n"
     "<Path Type=\"Lineto\" Value=\"60,30\">\n</Stroke>\n"
     "<Page Number=\"4\">\n<ExtraJobInfo PageSize=\"100,200\">\n<Stroke>\n<Path Type=\"Moveto\" Value=\"10,20\">\n"
     "<Path Type=\"Lineto\" Value=\"30,40\">\n</Stroke>\n",
     {90, 180, 270}},
    {"CrLfLines", "%%Page: 2 2\r\nnewpath\r\n 1 2 moveto\r\n 3 4 lineto\r\nstroke\r\n",
     "<Page Number=\"2\">\n<Stroke>\n<Path Type=\"Moveto\" Value=\"1,2\">\n<Path Type=\"Lineto\" "
     "Value=\"3,4\">\n</Stroke>\n"},
};

INSTANTIATE_TEST_SUITE_P(Converter, FlatPostScript, testing::ValuesIn(kFlatCases),
                         [](const auto& info) { return std::string(info.param.name); });

// True once the process is gone or a zombie (killed, waiting to be reaped);
// false only when it outlives a minute, however busy the machine.
bool processEnds(pid_t pid)
{
    for (int i = 0; i < 3000; ++i) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/stat");
        std::string id, name, state;
        if (!(status >> id >> name >> state) || state == "Z") {
            return true;
        }
        usleep(20'000);
    }
    return false;
}

pid_t pidIn(const std::filesystem::path& file)
{
    pid_t pid = 0;
    std::ifstream(file) >> pid;
    return pid;
}

class ConverterRun : public testing::Test {
protected:
    void TearDown() override { SetPostScriptConverterProgram({}); }

    PsConvertRequest request()
    {
        PsConvertRequest r;
        r.input = folder / "in.eps";
        r.flatOutput = folder / "flat.ps";
        r.workFolder = folder / "work";
        std::filesystem::create_directory(r.workFolder);
        return r;
    }
    void writeScript(const std::string& name, const std::string& body)
    {
        std::ofstream(folder / name) << "#!/bin/sh\n" << body;
        std::filesystem::permissions(folder / name, std::filesystem::perms::owner_all);
    }

    TempDir folder;
};

TEST_F(ConverterRun, StandInGetsTheArgumentListAndItsOwnTemporaryFolder)
{
    // Each argument on a line of its own, and TMPDIR, show what a real
    // converter would be given: no shell ever sees the paths.
    writeScript("echo-args", "for a in \"$@\"; do echo \"$a\"; last=$a; done > \"$TMPDIR/args\"\n: > \"$last\"\n");
    SetPostScriptConverterProgram((folder / "echo-args").string());
    PsConvertRequest r = request();
    r.input = folder / "name with blanks; $(rm).eps";
    r.fontFolder = folder / "fonts";
    EXPECT_EQ(RunPostScriptConverter(r, {}), PsConvertOutcome::Converted);
    EXPECT_TRUE(std::filesystem::exists(r.flatOutput));
    std::ifstream args(folder / "work" / "args");
    std::string all((std::istreambuf_iterator<char>(args)), {});
    EXPECT_EQ(all, "-dt\n-psarg\n-dNEWPDF=false\n-psarg\n-r7200\n-psarg\n-dSAFER\n-psarg\n--permit-file-all=\"" +
                       r.workFolder.string() + "/\"\n-psarg\n-sFONTPATH=\"" + r.fontFolder.string() + "\"\n-f\nps\n" +
                       r.input.string() + "\n" + r.flatOutput.string() + "\n");
}

TEST_F(ConverterRun, NonZeroExitFailsAndFalseFromKeepGoingCancels)
{
    writeScript("fails", "exit 2\n");
    SetPostScriptConverterProgram((folder / "fails").string());
    std::string error;
    EXPECT_EQ(RunPostScriptConverter(request(), {}, &error), PsConvertOutcome::Failed);
    EXPECT_FALSE(error.empty());

    // The converter's own child (Ghostscript under pstoedit) goes with it.
    writeScript("slow", "sleep 60 &\necho $! > \"$TMPDIR/child\"\nwait\n");
    SetPostScriptConverterProgram((folder / "slow").string());
    int asked = 0;
    const PsConvertRequest r = request();
    EXPECT_EQ(
        RunPostScriptConverter(r, [&]() { return ++asked < 3 || !std::filesystem::exists(r.workFolder / "child"); }),
        PsConvertOutcome::Cancelled);
    EXPECT_GE(asked, 3);
    const pid_t child = pidIn(r.workFolder / "child");
    ASSERT_GT(child, 0);
    // Killed and reaped by its shell's parent's end: gone, or a zombie at most.
    EXPECT_TRUE(processEnds(child));
}

TEST_F(ConverterRun, TimeLimitStopsTheConverterAndItsChildWithAReason)
{
    // As a drawing that loops for ever: the converter's child never ends.
    writeScript("loops", "sleep 60 &\necho $! > \"$TMPDIR/child\"\nwait\n");
    SetPostScriptConverterProgram((folder / "loops").string());
    PsConvertRequest r = request();
    r.timeLimit = std::chrono::milliseconds(4000);
    std::string error;
    EXPECT_EQ(RunPostScriptConverter(r, {}, &error), PsConvertOutcome::TimedOut);
    EXPECT_EQ(error, "The conversion was stopped after 4 seconds.");
    const pid_t child = pidIn(r.workFolder / "child");
    ASSERT_GT(child, 0);
    EXPECT_TRUE(processEnds(child));
}

// However this program ends, the converter and its children end with it:
// here the program is killed outright while the converter runs.
TEST_F(ConverterRun, ConverterGroupEndsWhenTheProgramIsKilled)
{
    writeScript("slow", "sleep 60 &\necho $! > \"$TMPDIR/child\"\necho $$ > \"$TMPDIR/converter\"\nwait\n");
    SetPostScriptConverterProgram((folder / "slow").string());
    const PsConvertRequest r = request();
    // The dying program is a fork of this one, which shares the folders.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(RunPostScriptConverter(r,
                                       [&]() {
                                           if (std::filesystem::exists(r.workFolder / "converter")) {
                                               ::raise(SIGKILL);
                                           }
                                           return true;
                                       }),
                testing::KilledBySignal(SIGKILL), "");
    const pid_t child = pidIn(r.workFolder / "child");
    const pid_t converter = pidIn(r.workFolder / "converter");
    ASSERT_GT(child, 0);
    ASSERT_GT(converter, 0);
    EXPECT_TRUE(processEnds(converter));
    EXPECT_TRUE(processEnds(child));
}

TEST_F(ConverterRun, WorkFolderWithShellCharactersIsNeverGiven)
{
    writeScript("marks", ": > \"$TMPDIR/started\"\n");
    SetPostScriptConverterProgram((folder / "marks").string());
    for (const char* name : {"x$(touch y)z", "x`touch y`z", "a\"b", "tab\there", "new\nline"}) {
        PsConvertRequest r = request();
        r.workFolder = folder / name;
        std::filesystem::create_directory(r.workFolder);
        std::string error;
        EXPECT_EQ(RunPostScriptConverter(r, {}, &error), PsConvertOutcome::Failed) << name;
        EXPECT_FALSE(error.empty()) << name;
        EXPECT_FALSE(std::filesystem::exists(r.workFolder / "started")) << name;
    }
}

struct FolderCase {
    const char* name;
    const char* folder;
    bool safe;
};

class ConversionFolder : public testing::TestWithParam<FolderCase> {};

TEST_P(ConversionFolder, IsSafeOnlyWithoutShellCharacters)
{
    EXPECT_EQ(IsSafeConversionFolder(GetParam().folder), GetParam().safe);
}

const FolderCase kFolderCases[] = {
    {"Plain", "/tmp/psi-Ab12_x.y", true},
    {"PlusCommaEqualsAt", "/home/u/a+b,c=d@e", true},
    {"CommandSubstitution", "/tmp/x$(touch y)z", false},
    {"Backquote", "/tmp/x`id`z", false},
    {"Variable", "/tmp/$HOME", false},
    {"Blank", "/tmp/with blank", false},
    {"Quote", "/tmp/a\"b", false},
    {"Semicolon", "/tmp/a;b", false},
    {"NonAscii", "/tmp/\xc3\xa9t\xc3\xa9", false},
};

INSTANTIATE_TEST_SUITE_P(Names, ConversionFolder, testing::ValuesIn(kFolderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConversionBase, HostileTmpDirFallsBackToASafeFolder)
{
    TempDir folder;
    const std::filesystem::path hostile = folder / "x$(touch marker)y";
    std::filesystem::create_directory(hostile);
    const QByteArray old = qgetenv("TMPDIR");
    const bool had = qEnvironmentVariableIsSet("TMPDIR");
    qputenv("TMPDIR", hostile.string().c_str());
    const std::filesystem::path base = PostScriptWorkBase();
    if (had) {
        qputenv("TMPDIR", old);
    } else {
        qunsetenv("TMPDIR");
    }
    EXPECT_FALSE(base.empty());
    EXPECT_TRUE(IsSafeConversionFolder(base)) << base;
    EXPECT_NE(base, hostile);
}

// --- PDF page rotations Ghostscript refuses ---------------------------------------------------------------

struct RotationRepairCase {
    const char* name;
    std::string before;
    std::string after;  // empty: nothing to repair
};

class PdfRotationRepair : public testing::TestWithParam<RotationRepairCase> {};

// A value Ghostscript refuses becomes 0, padded so that every byte offset
// stays; sound values, references and longer names are left alone.
TEST_P(PdfRotationRepair, KeepsTheFilesLengthAndItsSoundValues)
{
    const RotationRepairCase& c = GetParam();
    std::string bytes = c.before;
    const bool repaired = RepairPdfPageRotations(bytes);
    EXPECT_EQ(repaired, !c.after.empty());
    EXPECT_EQ(bytes, c.after.empty() ? c.before : c.after);
    EXPECT_EQ(bytes.size(), c.before.size());
}

const RotationRepairCase kRotationRepairCases[] = {
    {"Name", "<< /Rotate /Ninety /Type /Page >>", "<< /Rotate 0       /Type /Page >>"},
    {"HugeReal", "<</Rotate 1e30>>", "<</Rotate 0   >>"},
    {"HugeInteger", "/Rotate 99999999999999999999\n", "/Rotate 0                   \n"},
    {"StringNextToTheKey", "/Rotate(90)/Type", "/Rotate 0  /Type"},
    {"ArrayAndBoolean", "/Rotate [90] /Rotate\ntrue>>", "/Rotate 0    /Rotate\n0   >>"},
    {"NestedString", "/Rotate (a(b)c) >>", "/Rotate 0       >>"},
    {"SoundValues", "/Rotate 90 /Rotate -270 /Rotate 90.0 /Rotate +180", ""},
    {"IndirectValue", "/Rotate 12 0 R >>", ""},
    {"LongerName", "/RotateBy /x /Rotated (y)", ""},
    {"NothingAfterTheKey", "<< /Rotate", ""},
};

INSTANTIATE_TEST_SUITE_P(Values, PdfRotationRepair, testing::ValuesIn(kRotationRepairCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConverterFailureReason, IsGhostscriptsErrorLineOrTheLastWords)
{
    const std::string ghostscript =
        "pstoedit: version 3.78 / DLL interface 108\nError: /undefined in Adobe_IllustratorA_AI3\n"
        "Operand stack:\n\nExecution stack:\n   %interp_exit   .runexec2\n"
        "GPL Ghostscript 10.00.0: Unrecoverable error\n";
    const std::string reason = ConverterFailureReason(ghostscript);
    EXPECT_EQ(reason.rfind("Ghostscript stopped with /undefined in Adobe_IllustratorA_AI3.", 0), 0u) << reason;
    EXPECT_NE(reason.find("procedure set"), std::string::npos) << reason;
    EXPECT_EQ(ConverterFailureReason("Error: /rangecheck in --cvi--\n"),
              "Ghostscript stopped with /rangecheck in --cvi--.");
    EXPECT_EQ(ConverterFailureReason("pstoedit: version 3.78\nno input file\n\n"), "no input file");
    EXPECT_EQ(ConverterFailureReason(""), "no reason was given.");
}

}  // namespace
