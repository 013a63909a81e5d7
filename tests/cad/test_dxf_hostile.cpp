// The smallest hostile DXF files, each imported in a child process under a
// time and a memory limit: every one must end within its time with a clear
// result, never hang or take the machine's memory.

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "cad/cad_engine.h"
#include "cad/cad_engine_entities.h"
#include "core/box2.h"
#include "design_test_support.h"
#include "machining/job_material.h"
#include "platform/services.h"
#include "support/bounded_child.h"
#include "support/dxf_text.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"

namespace {

constexpr int kChildSeconds = 60;
constexpr int kChildMegabytes = 1500;

// An ellipse of half axes 2 and 1 about (cx, cy).
std::string dxfEllipse(double cx, double cy)
{
    return dxfGroup(0, "ELLIPSE") + dxfGroup(8, "0") + dxfGroup(10, cx) + dxfGroup(20, cy) + dxfGroup(30, 0.0) +
           dxfGroup(11, 2.0) + dxfGroup(21, 0.0) + dxfGroup(31, 0.0) + dxfGroup(40, 0.5) + dxfGroup(41, 0.0) +
           dxfGroup(42, 6.283185307179586);
}

// An insert of a block, arrayed in columns and rows one unit apart.
std::string dxfArrayInsert(const std::string& block, double x, double y, int columns = 1, int rows = 1)
{
    std::string text = dxfGroup(0, "INSERT") + dxfGroup(8, "0") + dxfGroup(2, block) + dxfGroup(10, x) +
                       dxfGroup(20, y) + dxfGroup(30, 0.0);
    if (columns != 1 || rows != 1) {
        text += dxfGroup(70, columns) + dxfGroup(71, rows) + dxfGroup(44, 1.0) + dxfGroup(45, 1.0);
    }
    return text;
}

// A degree-1 spline from (0, 0) to (10, 5) whose counts are as given.
std::string dxfSpline(const std::string& knotCount, const std::string& controlCount, const std::string& fitCount)
{
    std::string text = dxfGroup(0, "SPLINE") + dxfGroup(8, "0") + dxfGroup(70, 8) + dxfGroup(71, 1) +
                       dxfGroup(72, knotCount) + dxfGroup(73, controlCount) + dxfGroup(74, fitCount);
    for (double knot : {0.0, 0.0, 1.0, 1.0}) {
        text += dxfGroup(40, knot);
    }
    return text + dxfGroup(10, 0.0) + dxfGroup(20, 0.0) + dxfGroup(30, 0.0) + dxfGroup(10, 10.0) +
           dxfGroup(20, 5.0) + dxfGroup(30, 0.0);
}

std::string dxfLeader(const std::string& vertexCount)
{
    return dxfGroup(0, "LEADER") + dxfGroup(8, "0") + dxfGroup(76, vertexCount) + dxfGroup(10, 0.0) +
           dxfGroup(20, 0.0) + dxfGroup(30, 0.0) + dxfGroup(10, 4.0) + dxfGroup(20, 4.0) + dxfGroup(30, 0.0);
}

std::string replaceAll(std::string text, char from, char to)
{
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

// Blocks B1 ... Bn, each inserting the one before twice; B0 is two ellipses.
std::string doublingBlocks(int levels)
{
    std::string ellipses;
    for (int k = 0; k < 32; ++k) {
        ellipses += dxfEllipse(0, 3 * k);
    }
    std::string blocks = dxfBlock("B0", ellipses);
    for (int k = 1; k <= levels; ++k) {
        const std::string inner = "B" + std::to_string(k - 1);
        blocks += dxfBlock("B" + std::to_string(k), dxfArrayInsert(inner, 0, 0) + dxfArrayInsert(inner, 1 << k, 0));
    }
    return blocks;
}

// Blocks T1 ... Tn, each inserting the one before ten times; T0 is a line.
std::string tenfoldBlocks(int levels)
{
    std::string blocks = dxfBlock("T0", dxfLine(0, 0, 1, 0));
    for (int k = 1; k <= levels; ++k) {
        std::string inserts;
        for (int i = 0; i < 10; ++i) {
            inserts += dxfArrayInsert("T" + std::to_string(k - 1), 2 * i, 0);
        }
        blocks += dxfBlock("T" + std::to_string(k), inserts);
    }
    return blocks;
}

struct HostileCase {
    const char* name;
    std::string bytes;
    bool imports;         // some objects come in
    int paths;            // and this many paths (-1: any number)
    const char* message;  // words the one message shown holds ("" for none shown)
};

std::vector<HostileCase> hostileCases()
{
    const std::string line = dxfLine(0, 0, 10, 0);
    // A LINE in binary DXF: one-byte codes, texts ending in NUL, doubles.
    std::string binaryLine("AutoCAD Binary DXF\r\n\x1a\0", 22);
    const auto bytes = [&](std::initializer_list<int> values) {
        for (int v : values) {
            binaryLine += static_cast<char>(v);
        }
    };
    const auto text = [&](int code, const std::string& value) {
        bytes({code});
        binaryLine += value;
        bytes({0});
    };
    text(0, "SECTION");
    text(2, "ENTITIES");
    text(0, "LINE");
    text(8, "0");
    for (int code : {10, 20, 30, 11, 21, 31}) {
        bytes({code, 0, 0, 0, 0, 0, 0, 0x24, 0x40});
    }
    text(0, "ENDSEC");
    text(0, "EOF");
    return {
        // dxflib's reader loops on a binary file; it is refused and said so.
        {"binary", binaryLine, false, 0, "binary DXF"},
        // A line past dxflib's buffer stopped its reader for ever.
        {"long line", dxfGroup(999, std::string(100000, 'x')) + dxfFile(line), true, 1, ""},
        // Old Mac line ends: the whole file is one line.
        {"carriage returns only", replaceAll(dxfFile(line), '\n', '\r'), false, 0, "Failed to open drawing"},
        // Declared counts far beyond the items present are not allocated.
        {"spline of 10^9 knots", dxfFile(dxfSpline("1000000000", "2", "0")), true, 1, ""},
        {"spline of 10^9 control and fit points", dxfFile(dxfSpline("4", "1000000000", "1000000000")), true, 1, ""},
        {"spline counts past 32 bits", dxfFile(dxfSpline("99999999999", "4294967298", "0")), true, 1, ""},
        {"lwpolyline of 5 x 10^8 vertices",
         dxfFile(dxfGroup(0, "LWPOLYLINE") + dxfGroup(8, "0") + dxfGroup(90, 500000000) + dxfGroup(70, 0) +
                 dxfGroup(10, 0.0) + dxfGroup(20, 0.0) + dxfGroup(10, 10.0) + dxfGroup(20, 0.0) + dxfGroup(10, 10.0) +
                 dxfGroup(20, 10.0)),
         true, 1, ""},
        {"leader of 10^9 vertices", dxfFile(dxfLeader("1000000000") + line), true, 1, "LEADER"},
        // A block that inserts itself in a large array: the inserts are left
        // out, and the import says it took in nothing.
        {"self insert", dxfFile(dxfArrayInsert("A", 0, 0), {}, dxfBlock("A", dxfArrayInsert("A", 5, 0, 30000, 30000))), false,
         0, "INSERT (of itself)"},
        // Arrays of arrays of ellipses: 10^8 of them.
        {"nested ellipse arrays",
         dxfFile(dxfArrayInsert("R", 0, 0, 100, 100), {},
                 dxfBlock("E", dxfEllipse(0, 0)) + dxfBlock("R", dxfArrayInsert("E", 0, 0, 1000, 1000))),
         false, 0, "8,000,000"},
        // Fifteen blocks that each insert the one before twice, down to one
        // of 32 ellipses: a million ellipses, each a dozen or more Bezier spans.
        {"doubling blocks", dxfFile(dxfArrayInsert("B15", 0, 0), {}, doublingBlocks(15)), false, 0, "8,000,000"},
        // Numbers at and past the ends of double: what cannot be placed is
        // left out and said so; the lines within range come in.
        {"edge numbers",
         dxfFile(dxfLine(-1e308, -1e308, 1e308, 1e308) + dxfCircle(0, 0, 1e308) + dxfArc(1e300, 0, 1e300, 0, 1e-300) +
                 dxfLine(0, 0, 1e-300, 0) + dxfLine(0, 0, 1e11, 0)),
         true, 1, "numbers out of range"},
        // dxflib reads "nan" and "inf" as 0: each such object is left out
        // and named rather than placed at a wrong point.
        {"numbers that are no numbers",
         dxfFile(dxfGroup(0, "LINE") + dxfGroup(8, "0") + dxfGroup(10, "nan") + dxfGroup(20, "0") + dxfGroup(11, "1") +
                 dxfGroup(21, "inf") + dxfGroup(0, "CIRCLE") + dxfGroup(8, "0") + dxfGroup(10, "0") +
                 dxfGroup(20, "0") + dxfGroup(40, "nan") + dxfGroup(0, "ARC") + dxfGroup(8, "0") + dxfGroup(40, "1") +
                 dxfGroup(50, "inf") + dxfGroup(51, "nan") + dxfGroup(0, "ELLIPSE") + dxfGroup(8, "0") +
                 dxfGroup(11, "1e308") + dxfGroup(21, "1e308") + dxfGroup(40, "nan") + dxfGroup(42, "inf")),
         false, 0, "1 ELLIPSE (not a number)"},
        {"insert of extreme scale and spacing",
         dxfFile(dxfGroup(0, "INSERT") + dxfGroup(8, "0") + dxfGroup(2, "S") + dxfGroup(41, "1e308") +
                     dxfGroup(42, "-1e-308") + dxfGroup(50, "1e308") + dxfGroup(70, 3) + dxfGroup(71, 3) +
                     dxfGroup(44, "1e308") + dxfGroup(45, "-1e308"),
                 {}, dxfBlock("S", dxfLine(0, 0, 1, 0) + dxfCircle(0, 0, 1) + dxfEllipse(0, 0))),
         false, 0, "numbers out of range"},
        // Ten levels of ten plain inserts: 10^10 lines.
        {"ten levels of ten inserts", dxfFile(dxfArrayInsert("T10", 0, 0), {}, tenfoldBlocks(10)), false, 0,
         "8,000,000"},
        // An array of an empty block, a billion places.
        {"empty block array", dxfFile(dxfArrayInsert("Z", 0, 0, 32767, 32767) + line, {}, dxfBlock("Z", "")), false, 0,
         "8,000,000"},
    };
}

// The child: imports the file HOSTILE_DXF names, writes its result to HOSTILE_RESULT.
TEST(DxfHostileChild, DISABLED_Import)
{
    const char* file = std::getenv("HOSTILE_DXF");
    const char* result = std::getenv("HOSTILE_RESULT");
    ASSERT_NE(file, nullptr);
    ASSERT_NE(result, nullptr);
    mcScopedJobServices job;
    RecordingMessageService messages;
    kxCadEngine engine;
    ScopedService<veCadEngineAccess> installed(&engine);
    DesignDocument doc;
    kxCadDrawingImporter importer(doc, engine);
    geBox2 box;
    const bool imported = importer.ImportCadEngineFile(file, &box, false, true);
    std::ofstream out(result, std::ios::binary);
    // Whatever comes in lies at finite places, or the material sized to it would not.
    const bool finite = box.IsEmpty() || (std::isfinite(box.minX) && std::isfinite(box.minY) &&
                                          std::isfinite(box.maxX) && std::isfinite(box.maxY));
    out << (imported ? 1 : 0) << "\n" << importer.ImportedPathCount() << "\n" << (finite ? 1 : 0) << "\n"
        << messages.shown.size() << "\n";
    for (const MessageRequest& shown : messages.shown) {
        out << shown.text << "\n";
    }
}

TEST(DxfHostile, SmallestHostileFilesEndInTimeWithAClearResult)
{
    TempDir folder;
    const std::vector<HostileCase> cases = hostileCases();
    struct Outcome {
        BoundedChildRun run;
        std::string result;
    };
    std::vector<std::future<Outcome>> running;
    std::vector<Outcome> outcomes;
    // A few children at once, no more than the cores this process may use:
    // each is a whole sanitizer process, and on a small machine more at once
    // would only stretch each one's time towards its limit.
    cpu_set_t usable;
    const size_t cores = sched_getaffinity(0, sizeof(usable), &usable) == 0 ? size_t(CPU_COUNT(&usable)) : 1;
    const size_t atOnce = std::clamp<size_t>(cores, 1, 4);
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::filesystem::path path = folder / ("case" + std::to_string(i) + ".dxf");
        const std::filesystem::path result = folder / ("case" + std::to_string(i) + ".txt");
        writeText(path, cases[i].bytes);
        running.push_back(std::async(std::launch::async, [path, result] {
            Outcome outcome;
            outcome.run = runBoundedChild("DxfHostileChild.DISABLED_Import",
                                          {"HOSTILE_DXF=" + path.string(), "HOSTILE_RESULT=" + result.string()},
                                          kChildSeconds, kChildMegabytes, result.string() + ".log");
            std::ifstream in(result, std::ios::binary);
            outcome.result.assign(std::istreambuf_iterator<char>(in), {});
            return outcome;
        }));
        if (running.size() == atOnce || i + 1 == cases.size()) {
            for (auto& r : running) {
                outcomes.push_back(r.get());
            }
            running.clear();
        }
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const HostileCase& c = cases[i];
        const Outcome& o = outcomes[i];
        SCOPED_TRACE(std::string(c.name) + " (" + std::to_string(o.run.seconds) + " s)");
        ASSERT_TRUE(o.run.exited && o.run.exitCode == 0)
            << o.run.describe() << "\n"
            << std::string(std::istreambuf_iterator<char>(
                               std::ifstream(folder / ("case" + std::to_string(i) + ".txt.log")).rdbuf()),
                           {});
        std::istringstream lines(o.result);
        int imported = -1, paths = -1, finite = -1, shown = -1;
        lines >> imported >> paths >> finite >> shown;
        std::string text((std::istreambuf_iterator<char>(lines)), {});
        EXPECT_EQ(finite, 1) << "paths " << paths;
        EXPECT_EQ(imported, c.imports ? 1 : 0) << text;
        if (c.paths >= 0) {
            EXPECT_EQ(paths, c.paths) << text;
        }
        if (std::string(c.message).empty()) {
            EXPECT_EQ(shown, 0) << text;
        } else {
            EXPECT_EQ(shown, 1) << text;
            EXPECT_NE(text.find(c.message), std::string::npos) << text;
        }
    }
}

}  // namespace
