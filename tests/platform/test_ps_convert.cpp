// The converter's flat PostScript turned into tagged path text, and the
// converter run itself.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/ps_convert.h"
#include "tests/support/temp_dir.h"

namespace {

struct FlatCase {
    const char* name;
    const char* flat;
    const char* tagged;
};

class FlatPostScript : public testing::TestWithParam<FlatCase> {};

TEST_P(FlatPostScript, BecomesTaggedText)
{
    std::istringstream flat(GetParam().flat);
    std::ostringstream tagged;
    FlatPostScriptToTaggedText(flat, tagged);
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
     "<Path Type=\"Curveto\" Value=\"170.0,161.043,161.043,170.0,150.0,170.0\">\n</Fill>\n"
     "<Fill>\n<Path Type=\"Moveto\" Value=\"1,2\">\n<Path Type=\"Lineto\" Value=\"3,4\">\n"
     "<Path Type=\"Moveto\" Value=\"5,6\">\n</Fill>\n"},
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
    {"CrLfLines", "%%Page: 2 2\r\nnewpath\r\n 1 2 moveto\r\n 3 4 lineto\r\nstroke\r\n",
     "<Page Number=\"2\">\n<Stroke>\n<Path Type=\"Moveto\" Value=\"1,2\">\n<Path Type=\"Lineto\" "
     "Value=\"3,4\">\n</Stroke>\n"},
};

INSTANTIATE_TEST_SUITE_P(Converter, FlatPostScript, testing::ValuesIn(kFlatCases),
                         [](const auto& info) { return std::string(info.param.name); });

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
    pid_t child = 0;
    std::ifstream(r.workFolder / "child") >> child;
    ASSERT_GT(child, 0);
    // Killed and reaped by its shell's parent's end: gone, or a zombie at most.
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
        std::ifstream status("/proc/" + std::to_string(child) + "/stat");
        std::string pid, name, state;
        gone = !(status >> pid >> name >> state) || state == "Z";
        if (!gone) {
            usleep(20'000);
        }
    }
    EXPECT_TRUE(gone);
}

}  // namespace
