/*
 * Writes one file of each sibling kind and compares its storages and streams with a fixed list
 * obtained from a separate Python process. Reading with a foreign library keeps the file writers
 * from being checked only by the program's own compound file code. The comparison covers names and
 * nesting, not what the streams contain.
 */
#include <gtest/gtest.h>

#include "sibling_test_support.h"
#include "support/run_program.h"

namespace sibling {
namespace {

// The storages and streams of a compound file as an outside reader lists them.
std::string listing(const std::string& file)
{
    // Needs python3 at this path with the olefile module installed. The file name is passed as an
    // argument, not pasted into the script, so its characters need no escaping.
    const ProgramRun run = runProgram({"/usr/bin/python3", "-c",
                                       "import olefile,sys\nf=olefile.OleFileIO(sys.argv[1])\n"
                                       "print(sorted('/'.join(e) for e in f.listdir(streams=True, storages=True)))",
                                       file},
                                      true);
    // On failure the output is still returned, so the caller's comparison fails too and shows the
    // text.
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return run.output;
}

using SiblingFiles = SiblingDesign;

// The files the reader tests write hold the storages and streams of the
// layouts, as another program reads them.
TEST_F(SiblingFiles, TheTestFilesHoldTheLayoutsStreams)
{
    Z3kFile z3k;
    // Relief and boundary are null by default and their streams would then be left out, so both
    // are set to get the full list.
    z3k.relief = relief(2, 2, 1.0f, 1.0f, [](int, int) { return 1.0f; });
    z3k.boundary = boundary(0, 0, 1);
    z3k.toolpaths.emplace_back("Roughing_0", squareToolpath("R", 0, 0, 1, 1));
    z3k.toolpaths.emplace_back("Finishing_0", squareToolpath("F", 0, 0, 1, 1));
    z3k.toolpaths.emplace_back("CutOut_0", squareToolpath("C", 0, 0, 1, 1));
    ASSERT_TRUE(z3k.write(path("a.z3k")));
    // Sorting is by character code, which puts "MachiningDataInfo" before "MachiningData_0"
    // because "I" comes before "_".
    EXPECT_EQ(listing(path("a.z3k")),
              "['ApplicationData', 'ApplicationData/Marker', 'ClassData', 'ClassData/DefaultData', 'MachiningData', "
              "'MachiningData/MachiningDataInfo', 'MachiningData/MachiningData_0', "
              "'MachiningData/MachiningData_0/Boundary', 'MachiningData/MachiningData_0/CutOut_0', "
              "'MachiningData/MachiningData_0/Finishing_0', 'MachiningData/MachiningData_0/MachiningSideInfo', "
              "'MachiningData/MachiningData_0/Relief', 'MachiningData/MachiningData_0/Roughing_0', 'MaterialData', "
              "'MaterialData/MaterialBlock', 'ModelData', 'ModelData/ReliefData', 'ModelData/ReliefData/ReliefInfo', "
              "'Version']\n");

    Z3nFile z3n;
    z3n.boundary = boundary(0, 0, 1);
    ASSERT_TRUE(z3n.write(path("b.z3n")));
    // "Toolpath" is listed although no toolpath was added: the stream is written with a count of
    // 0.
    EXPECT_EQ(listing(path("b.z3n")),
              "['PositionData', 'PositionData/Position', 'ReliefData', 'ReliefData/ViewData', 'ToolpathData', "
              "'ToolpathData/Toolpath', 'VectorData', 'VectorData/Boundary', 'VersionData', 'VersionData/Version']\n");

    // The defaults are enough here, since a null mask, an empty picture and a null toolpath still
    // get their streams.
    PqwFile pqw;
    ASSERT_TRUE(pqw.write(path("c.pqw")));
    EXPECT_EQ(listing(path("c.pqw")),
              "['ImageData', 'ImageData/Image', 'LumetraData', 'LumetraData/Data', 'LumetraData/MaterialSize', "
              "'LumetraData/Simulation', 'LumetraData/ToolpathParameters', 'LumetraData/Tools', 'ReliefData', "
              "'ReliefData/ImageRelief', 'ToolpathData', 'ToolpathData/Toolpath']\n");
}

}  // namespace
}  // namespace sibling
