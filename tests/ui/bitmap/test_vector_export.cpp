// The selected vectors written as EPS, Illustrator and DXF files, read back
// by other programs: Ghostscript measures the EPS, ezdxf reads the DXF.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/brantol_cad_doc.h"
#include "cad/cad_engine.h"
#include "cad/shape_builders.h"
#include "generated/command_ids.h"
#include "support/fake_gui_services.h"
#include "support/run_program.h"
#include "ui/doc/edit_test_support.h"

namespace {

// Binary mode keeps the carriage returns, which the line ending checks need. A file that cannot be
// opened gives an empty string.
std::string ReadAll(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Splits at CRLF only, so a lone line feed stays inside its line. A closing CRLF adds no empty
// line at the end: "a\r\n\r\nb\r\n" gives "a", "" and "b", and back() is the last line with text.
// Text after the last CRLF still becomes a line.
std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Operators stand at the end of a PostScript line, behind their numbers, so counting line ends
// counts operators. The length is tested first because size() - word.size() would wrap around for
// a line shorter than the word.
int CountLinesEndingWith(const std::vector<std::string>& lines, const std::string& word)
{
    int count = 0;
    for (const std::string& line : lines)
        if (line.size() >= word.size() && line.compare(line.size() - word.size(), word.size(), word) == 0)
            ++count;
    return count;
}

// A design in millimetres or inches with shapes on its active layer, all selected.
struct ExportDesign {
    // The fatal assertions of gtest cannot be used in a constructor, so a refused material is
    // reported and the test goes on.
    explicit ExportDesign(bool metric)
    {
        EXPECT_TRUE(design.material.Set(metric, 100, 100, 10, mcXYOriginBottomLeft, {0, 0}, mcZOriginTop));
    }
    // The object goes on the active layer and into the selection, since the exporters write what
    // is selected. The unique_ptr gives up the object before the layer gets it, and the returned
    // pointer is for looking only.
    kxCadObject* add(std::unique_ptr<kxCadObject> object)
    {
        kxCadObject* raw = object.release();
        design.active()->AddObject(raw);
        design.doc->GetSelection().AddObject(raw);
        return raw;
    }
    EditDesign design;
};

}  // namespace

TEST(VectorExport, EpsOfASquareHasItsBoxCornersAndCrlfLines)
{
    TempDir folder;
    struct Case {
        const char* name;
        bool metric;
        double side;
        const char* box;
        const char* corner;
    };
    // PostScript counts in points, 72 to the inch: 10 mm is 10 * 72 / 25.4 = 28.34645669, and 1
    // inch is 72. The box line carries eight decimals and the path coordinates six.
    const Case cases[] = {
        {"10 mm", true, 10.0, "%%BoundingBox: 0.00000000 0.00000000 28.34645669 28.34645669",
         "28.346457 28.346457 lineto"},
        {"1 inch", false, 1.0, "%%BoundingBox: 0.00000000 0.00000000 72.00000000 72.00000000",
         "72.000000 72.000000 lineto"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportDesign exporting(c.metric);
        exporting.add(CreateCadRectangle(c.side, c.side, {0, 0}, 0.0));
        const std::filesystem::path file = folder / (std::string(c.name) + ".eps");
        ASSERT_TRUE(exporting.design.doc->ExportSelectionToEpsFile(file.string()));
        const std::string text = ReadAll(file);
        const std::vector<std::string> lines = LinesOf(text);
        ASSERT_GE(lines.size(), 12u);
        EXPECT_EQ(lines[0], "%!PS-Adobe-3.0 EPSF-3.0");
        EXPECT_EQ(lines[1], c.box);
        EXPECT_EQ(lines[2], "%%Creator: Drovia Pro");
        // rfind with position 0 tests how the line starts; the rest is the time of the run and
        // cannot be compared.
        EXPECT_EQ(lines[4].rfind("%%CreationDate: ", 0), 0u);
        EXPECT_EQ(lines[10], "");
        EXPECT_EQ(lines[11], "0.000000 0.000000 moveto");
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.corner), lines.end());
        // The moveto gives the first corner and each side has its own lineto, the one back to the
        // start included.
        EXPECT_EQ(CountLinesEndingWith(lines, "lineto"), 4);
        EXPECT_EQ(lines.back(), "stroke");
        // Every line ends in CRLF, and no bare line feed hides anywhere.
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
        size_t bare = 0;
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
                ++bare;
        EXPECT_EQ(bare, 0u);
        // Exporting is no edit, so the design must not ask to be saved afterwards.
        EXPECT_FALSE(exporting.design.doc->IsModified());
    }
}

TEST(VectorExport, ACircleIsFourCurvesAndGhostscriptAgreesWithTheBox)
{
    TempDir folder;
    ExportDesign exporting(true);
    // 40 is the diameter and (30, 25) the centre, so the circle spans 10 to 50 mm across and 5 to
    // 45 mm upwards. The checks below use the left edge, 10, and the top edge, 45.
    exporting.add(CreateCadCircle(40.0, {30, 25}));
    const std::filesystem::path file = folder / "circle.eps";
    ASSERT_TRUE(exporting.design.doc->ExportSelectionToEpsFile(file.string()));
    const std::vector<std::string> lines = LinesOf(ReadAll(file));
    EXPECT_EQ(CountLinesEndingWith(lines, "moveto"), 1);
    EXPECT_EQ(CountLinesEndingWith(lines, "curveto"), 4);
    EXPECT_EQ(CountLinesEndingWith(lines, "stroke"), 1);

    double box[4] = {};
    // In a scanf format two percent signs match one, hence four for the two in the file. The
    // numbers stand in the order left, bottom, right, top, so box[3] is the top edge.
    ASSERT_EQ(std::sscanf(lines[1].c_str(), "%%%%BoundingBox: %lf %lf %lf %lf", &box[0], &box[1], &box[2], &box[3]), 4)
        << lines[1];
    const double mm = 72.0 / 25.4;
    EXPECT_NEAR(box[0], 10 * mm, 1e-6);
    EXPECT_NEAR(box[3], 45 * mm, 1e-6);
    // Ghostscript's measure of what the file draws (a stroke of width 1 adds half a point each side).
    const std::string measured =
        runProgram({"/usr/bin/gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=bbox", file.string(), "-c",
                    "showpage"},
                   true)
            .output;
    const size_t at = measured.find("%%HiResBoundingBox:");
    ASSERT_NE(at, std::string::npos) << measured;
    double hires[4] = {};
    ASSERT_EQ(std::sscanf(measured.c_str() + at, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &hires[0], &hires[1],
                          &hires[2], &hires[3]),
              4);
    // Half a point is the stroke's share on each side; the remaining 0.05 leaves room for the
    // precision of the measurement.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(hires[i], box[i], 0.55) << i;
}

TEST(VectorExport, IllustratorFileCarriesItsProcedureSetsAndTrailer)
{
    TempDir folder;
    ExportDesign exporting(true);
    exporting.add(CreateCadRectangle(10, 5, {1, 2}, 0.0));
    exporting.add(CreateCadCircle(4.0, {20, 20}));
    const std::filesystem::path file = folder / "shapes.ai";
    ASSERT_TRUE(exporting.design.doc->ExportSelectionToAiFile(file.string()));
    const std::vector<std::string> lines = LinesOf(ReadAll(file));
    // This guards the fixed line numbers up to 30 and the step back of eight lines for the
    // trailer.
    ASSERT_GT(lines.size(), 40u);
    EXPECT_EQ(lines[0], "%!PS-Adobe-3.0");
    EXPECT_EQ(lines[1], "%%Creator: Adobe Illustrator(TM) 3.2");
    EXPECT_EQ(lines[4].rfind("%%BoundingBox: ", 0), 0u);
    EXPECT_EQ(lines[9], "%%+ procset Adobe_Illustrator_AI3 1.0 1");
    EXPECT_EQ(lines[12], "%%PageOrigin:0 0");
    EXPECT_EQ(lines[29], "0 J 0 j 1 w 4 M []0 d");
    // The path starts at the rectangle's lower left corner (1, 2) mm: 1 * 72 / 25.4 = 2.834646 and
    // 2 * 72 / 25.4 = 5.669291.
    EXPECT_EQ(lines[30], "2.834646 5.669291 m");
    // Two contours give two starts and two strokes, the rectangle four lines and the circle four
    // curves. The blank in front of the letter keeps out words that merely end in it; S stands
    // alone on its line and has no blank to match.
    EXPECT_EQ(CountLinesEndingWith(lines, " m"), 2);
    EXPECT_EQ(CountLinesEndingWith(lines, " L"), 4);
    EXPECT_EQ(CountLinesEndingWith(lines, " c"), 4);
    EXPECT_EQ(CountLinesEndingWith(lines, "S"), 2);
    const std::vector<std::string> trailer(lines.end() - 8, lines.end());
    EXPECT_EQ(trailer, (std::vector<std::string>{"%%PageTrailer", "gsave annotatepage grestore showpage", "%%Trailer",
                                                 "Adobe_Illustrator_AI3 /terminate get exec",
                                                 "Adobe_customcolor /terminate get exec",
                                                 "Adobe_cshow /terminate get exec",
                                                 "Adobe_packedarray /terminate get exec", "%%EOF"}));
}

TEST(VectorExport, AFailedWriteShowsTheMessageAndLeavesNoFile)
{
    TempDir folder;
    // A folder that is a plain file: no user, root included, can write under it.
    std::ofstream(folder / "plain") << "x";
    const std::string target = (folder / "plain" / "out.eps").string();
    ScriptedFileDialogs dialogs;
    // The design's own EPS and AI writers, as the program's.
    struct DesignWriters : BrantolCadDocExport {
        // Kinds other than Eps go to the Illustrator writer, which is enough for the two commands
        // run below.
        bool ExportSelection(BrantolCadDoc& doc, VectorExportKind kind, const std::string& path) override
        {
            return kind == VectorExportKind::Eps ? doc.ExportSelectionToEpsFile(path)
                                                 : doc.ExportSelectionToAiFile(path);
        }
    } writers;
    // The design is given a pointer to the writers, so they are declared first and outlive it.
    EditDesign design(&writers);
    // Something has to be selected: with an empty selection the export would fail for want of
    // shapes and not because of the path.
    design.select({design.add(testshape::drawnSquare(0, 0, 10))});
    for (CommandId command : {ID_EXPORT_EPS, ID_EXPORT_AI}) {
        dialogs.answers = {target};
        // Clearing the list makes the count of one below belong to this command alone.
        design.messages.shown.clear();
        EXPECT_TRUE(design.run(command));
        ASSERT_EQ(design.messages.shown.size(), 1u);
        EXPECT_NE(design.messages.lastText().find("Export Failed"), std::string::npos);
        EXPECT_NE(design.messages.lastText().find(target), std::string::npos);
    }
    // The folder is listed whole, so a temporary file left under another name would be noticed
    // too.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"plain"});

    // A good export over an existing file replaces it whole.
    const std::filesystem::path good = folder / "good.eps";
    // The old content is closed and on disk at the end of this statement; the first line read back
    // must then be the new header.
    std::ofstream(good) << "old";
    EXPECT_TRUE(design.doc->ExportSelectionToEpsFile(good.string()));
    EXPECT_EQ(LinesOf(ReadAll(good)).front(), "%!PS-Adobe-3.0 EPSF-3.0");
    EXPECT_FALSE(std::filesystem::exists(good.string() + ".partial"));
}

TEST(VectorExport, NothingToExportGivesFalseAndNoFile)
{
    TempDir folder;
    kxCadEngine engine;
    ExportDesign exporting(true);
    const std::string eps = (folder / "none.eps").string();
    const std::string dxf = (folder / "none.dxf").string();
    EXPECT_FALSE(exporting.design.doc->ExportSelectionToEpsFile(eps)) << "empty selection";
    // Only an object on a hidden layer selected.
    kxCadLayer* hidden = exporting.design.addLayer("Hidden");
    // The square is selected while its layer is still visible and the layer is hidden afterwards,
    // so the selection is made in the ordinary way and only visibility stands against the export.
    kxCadObject* square = exporting.design.add(testshape::drawnSquare(0, 0, 5), hidden);
    exporting.design.select({square});
    hidden->SetVisible(false);
    EXPECT_FALSE(exporting.design.doc->ExportSelectionToEpsFile(eps));
    EXPECT_FALSE(exporting.design.doc->ExportSelectionToAiFile(eps));
    EXPECT_FALSE(exporting.design.doc->WriteDxfFile(dxf, 0.0, engine));
    EXPECT_FALSE(exporting.design.doc->ExportSelectionToEpsFile(""));
    // An empty folder rules out both target names and also any temporary file.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(VectorExport, DxfHoldsOnePolylinePerContourThatEzdxfReads)
{
    TempDir folder;
    kxCadEngine engine;
    ExportDesign exporting(true);
    exporting.add(CreateCadRectangle(20, 10, {0, 0}, 0.0));
    exporting.add(CreateCadCircle(10.0, {50, 50}));
    // The ellipse is placed by the lower left corner of its box, unlike the circle, which is
    // placed by its centre. 40 x 20 at (100, 0) has its centre at (120, 10) and half axes of 20
    // and 10, the numbers the script below measures with.
    exporting.add(CreateCadEllipse(40.0, 20.0, {100, 0}));
    const std::filesystem::path file = folder / "shapes.dxf";
    ASSERT_TRUE(exporting.design.doc->WriteDxfFile(file.string(), 0.0, engine));

    // For each polyline: its closed flag, vertex count, first and last vertex
    // and the bulges; for the ellipse, how far its vertices stray from the curve.
    static const char kScript[] =
        "import sys, math, ezdxf\n"
        "doc = ezdxf.readfile(sys.argv[1])\n"
        "print(doc.dxfversion)\n"
        "for e in doc.modelspace():\n"
        "    pts = list(e.get_points('xyb'))\n"
        "    first, last = pts[0], pts[-1]\n"
        "    line = [e.dxftype(), str(e.closed), str(len(pts)), '%.6f,%.6f' % first[:2], '%.6f,%.6f' % last[:2]]\n"
        "    line += ['%.8f' % p[2] for p in pts[:4]]\n"
        "    if len(pts) > 20:\n"
        "        worst = max(abs(((x - 120) / 20) ** 2 + ((y - 10) / 10) ** 2 - 1) for x, y, b in pts)\n"
        "        line.append('ellipse-off %.6f' % worst)\n"
        "    print(' '.join(line))\n";
    const std::string output = runProgram({"/usr/bin/python3", "-c", kScript, file.string()}, true).output;
    std::istringstream in(output);
    std::string version;
    std::getline(in, version);
    EXPECT_EQ(version, "AC1015") << output;
    std::vector<std::string> polylines;
    for (std::string line; std::getline(in, line);)
        polylines.push_back(line);
    // One line for each contour, in the order the shapes were added; the checks below pick them by
    // index.
    ASSERT_EQ(polylines.size(), 3u) << output;
    // The rectangle is closed by repeating its first vertex, so it has five vertices and its
    // closed flag is False. Bulges of zero mean straight sides.
    EXPECT_EQ(polylines[0], "LWPOLYLINE False 5 0.000000,0.000000 0.000000,0.000000 0.00000000 0.00000000 "
                            "0.00000000 0.00000000");
    std::istringstream circle(polylines[1]);
    std::string type, closed, first, last;
    int count = 0;
    circle >> type >> closed >> count >> first >> last;
    EXPECT_EQ(closed, "False");
    EXPECT_EQ(count, 5);
    EXPECT_EQ(first, last);
    // A bulge is the tangent of a quarter of the arc's angle. Four arcs of 90 degrees give
    // tan(22.5°) = 0.41421356 each; the sign only tells the direction, so it is dropped.
    for (int i = 0; i < 4; ++i) {
        double bulge = 0.0;
        circle >> bulge;
        EXPECT_NEAR(std::fabs(bulge), 0.41421356, 1e-8) << i;
    }
    // An ellipse of Bezier quarters: many short lines, each vertex on the
    // curve (the flattening's error lies between the vertices).
    const size_t off = polylines[2].find("ellipse-off ");
    ASSERT_NE(off, std::string::npos) << polylines[2];
    // The 12 skips the length of "ellipse-off ". The number is how far the ellipse equation misses
    // 1, not a distance. Bezier quarters only approximate an ellipse, so the limit is small but
    // not zero.
    EXPECT_LT(std::stod(polylines[2].substr(off + 12)), 0.005);
    EXPECT_FALSE(exporting.design.doc->IsModified());
    EXPECT_EQ(exporting.design.selected().size(), 3u);
}
