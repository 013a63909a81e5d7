/*
 * Checks the repair of DXF bytes that comes before dxflib parses them. The tests build small
 * drawings as text and let PrepareDxfBytes change the string in place. They then look at the
 * repair counts, at the changed bytes, or at what a reader makes of them. The reader is handed the
 * string only after the repair, since a declared count that disagrees with the items would
 * otherwise reach dxflib. The last test follows a read through a DxfReadWatch, which reports
 * progress and can stop it.
 */
#include <gtest/gtest.h>

#include <string>

#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include "platform/dxf_drawing.h"
#include "platform/dxf_input.h"
#include "support/dxf_text.h"

namespace {

// The count is passed as text, so it can disagree with the number of vertices written, hold blanks
// or exceed an integer. Vertex i lies at (1 + i, 2i): with two vertices these are (1, 0) and (2,
// 2). No x is 0, so a vertex filled in at the origin is told apart from a real one.
std::string lwPolyline(const std::string& count, int vertices)
{
    std::string text = dxfGroup(0, "LWPOLYLINE") + dxfGroup(8, "0") + dxfGroup(90, count) + dxfGroup(70, 0);
    for (int i = 0; i < vertices; ++i) {
        text += dxfGroup(10, 1.0 + i) + dxfGroup(20, 2.0 * i);
    }
    return text;
}

TEST(DxfInput, DeclaredCountsBecomeTheItemsTheirEntityHolds)
{
    struct Case {
        const char* name;
        std::string entities;
        // Counts rewritten in the whole file, not just in the first entity.
        size_t corrected;
        size_t vertices;  // of the one polyline read
    };
    // 4294967299 is 2^32 + 3: cut to 32 bits it would equal the true count 3, yet it has to be
    // reported as corrected. In the last case the 9 becomes 2 while the 3 already fits, so one
    // correction is expected for two entities.
    const Case cases[] = {
        {"true count", lwPolyline("3", 3), 0, 3},
        {"count of 5 x 10^8", lwPolyline("500000000", 3), 1, 3},
        {"count past 32 bits", lwPolyline("4294967299", 3), 1, 3},
        {"count with blanks and a sign", lwPolyline("  +700 ", 2), 1, 2},
        // Below the items, dxflib would write the last ones over each other.
        {"count below the items", lwPolyline("2", 3), 1, 3},
        // The count of the next entity is checked against its own items.
        {"counts of two entities", lwPolyline("9", 2) + lwPolyline("3", 3), 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, because the repair rewrites the string.
        std::string bytes = dxfFile(c.entities);
        DxfInputRepairs repairs;
        std::string error;
        ASSERT_TRUE(PrepareDxfBytes(bytes, &repairs, &error)) << error;
        EXPECT_EQ(repairs.correctedCounts, c.corrected);
        EXPECT_EQ(repairs.cutLines, 0u);
        DxfDrawing drawing;
        ASSERT_TRUE(ReadDxfText(bytes, drawing, &error)) << error;
        ASSERT_FALSE(drawing.layers.empty());
        // Checked before index 0 is used below; indexing an empty vector is undefined.
        ASSERT_FALSE(drawing.layers[0].entities.empty());
        const DxfEntity& first = drawing.layers[0].entities[0];
        ASSERT_EQ(first.vertices.size(), c.vertices);
        // The vertices are the file's own, none made up at the origin.
        for (size_t i = 0; i < first.vertices.size(); ++i) {
            EXPECT_EQ(first.vertices[i].x, 1.0 + static_cast<double>(i));
        }
    }
}

// A spline declares three counts: knots (72), control points (73) and fit points (74). Here they
// say 10^9, 10^9 and 7, while the entity holds four 40 groups, two 10 groups and no fit point, so
// three corrections are due. Four knots suit degree 1 with two control points: 2 + 1 + 1.
TEST(DxfInput, SplineCountsBecomeEachItsOwnItems)
{
    std::string bytes = dxfFile(dxfGroup(0, "SPLINE") + dxfGroup(8, "0") + dxfGroup(70, 8) + dxfGroup(71, 1) +
                                dxfGroup(72, "1000000000") + dxfGroup(73, "1000000000") + dxfGroup(74, "7") +
                                dxfGroup(40, 0.0) + dxfGroup(40, 0.0) + dxfGroup(40, 1.0) + dxfGroup(40, 1.0) +
                                dxfGroup(10, 0.0) + dxfGroup(20, 0.0) + dxfGroup(10, 10.0) + dxfGroup(20, 5.0));
    DxfInputRepairs repairs;
    ASSERT_TRUE(PrepareDxfBytes(bytes, &repairs, nullptr));
    EXPECT_EQ(repairs.correctedCounts, 3u);
    // The leading newline makes 72 match as a whole line. The codes and their order stay as they
    // were; just the value lines change to 4, 2 and 0.
    EXPECT_NE(bytes.find("\n72\n4\n73\n2\n74\n0\n"), std::string::npos) << bytes;
}

// The knots dxflib hands over.
struct KnotCounter : DL_CreationAdapter {
    size_t knots = 0;
    // The adapter has empty bodies for the other callbacks, so nothing but knots is counted.
    void addKnot(const DL_KnotData&) override { ++knots; }
};

TEST(DxfInput, CountsAreCheckedOnTheLinesAsDxflibReadsThem)
{
    // A spline declaring 10^5 knots and holding 4, its kind or its count's
    // code written in ways that dxflib still reads as a spline's count.
    struct Case {
        const char* name;
        std::string kind;
        std::string countCode;
    };
    // The lengths are given because a string built from a plain literal ends at its first NUL:
    // SPLINE and four NULs make 10, 72 with a NUL and LINE makes 7. 4294967368 is 2^32 + 72, which
    // becomes 72 again when cut to 32 bits.
    const Case cases[] = {
        {"as written", "SPLINE", "72"},
        {"NULs after the kind", std::string("SPLINE\0\0\0\0", 10), "72"},
        {"a code past 32 bits", "SPLINE", "4294967368"},
        {"a code after 40 zeros", "SPLINE", std::string(40, '0') + "72"},
        {"a NUL and text after the code", "SPLINE", std::string("72\0LINE", 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The code of the count is joined in as raw text, so that its line is spelled just as the
        // case gives it.
        std::string bytes = dxfFile(dxfGroup(0, c.kind) + dxfGroup(8, "0") + dxfGroup(70, 8) + dxfGroup(71, 1) +
                                    c.countCode + "\n100000\n" + dxfGroup(40, 0.0) + dxfGroup(40, 0.0) +
                                    dxfGroup(40, 1.0) + dxfGroup(40, 1.0) + dxfGroup(10, 0.0) + dxfGroup(20, 0.0) +
                                    dxfGroup(10, 10.0) + dxfGroup(20, 5.0));
        ASSERT_TRUE(PrepareDxfBytes(bytes, nullptr, nullptr));
        EXPECT_EQ(bytes.find('\0'), std::string::npos);
        // dxflib is driven directly here, without ReadDxfText, so the callbacks it makes are
        // counted themselves.
        DxfByteStream stream(bytes, nullptr);
        DL_Dxf dxf;
        KnotCounter counter;
        dxf.in(stream, &counter);
        // Four 40 groups are in the file; the declared 100000 must not show.
        EXPECT_EQ(counter.knots, 4u);
    }
}

TEST(DxfInput, LinesPastTheReadersBufferAreCutAndBinaryFilesRefused)
{
    std::string bytes = dxfGroup(999, std::string(5000, 'x')) + dxfFile(dxfLine(0, 0, 3, 4));
    DxfInputRepairs repairs;
    ASSERT_TRUE(PrepareDxfBytes(bytes, &repairs, nullptr));
    EXPECT_EQ(repairs.cutLines, 1u);
    EXPECT_EQ(bytes.find('\n', 4), 4 + kDxfMaxLineLength);
    DxfDrawing drawing;
    ASSERT_TRUE(ReadDxfText(bytes, drawing, nullptr));
    ASSERT_EQ(drawing.layers.size(), 1u);
    // The line entity is still read after the cut, so codes and values have stayed in step.
    EXPECT_EQ(drawing.layers[0].entities.size(), 1u);

    // The signature takes 22 bytes: 18 characters, CR LF, 0x1A and a NUL. A zero group code,
    // SECTION and its closing NUL make 31. The length must be given, as the literal holds NULs.
    std::string binary("AutoCAD Binary DXF\r\n\x1a\0\0SECTION\0", 31);
    std::string error;
    EXPECT_FALSE(PrepareDxfBytes(binary, nullptr, &error));
    EXPECT_NE(error.find("binary DXF"), std::string::npos);
}

TEST(DxfInput, AWatchSeesTheBytesReadAndStopsTheRead)
{
    std::string entities;
    for (int i = 0; i < 20000; ++i) {
        entities += dxfLine(i, 0, i, 1);
    }
    std::string bytes = dxfFile(entities);
    ASSERT_TRUE(PrepareDxfBytes(bytes, nullptr, nullptr));
    DxfReadWatch watch;
    DxfDrawing drawing;
    ASSERT_TRUE(ReadDxfText(bytes, drawing, nullptr, &watch));
    EXPECT_EQ(watch.totalBytes.load(), bytes.size());
    EXPECT_EQ(watch.bytesRead.load(), bytes.size());
    EXPECT_EQ(drawing.layers.at(0).entities.size(), 20000u);

    DxfReadWatch stopped;
    // Set before the read begins, so the reader has to notice it on its own way through the bytes.
    stopped.stop = true;
    std::string error;
    // The drawing still holds the 20000 lines of the finished read. A stopped read must clear
    // them, or the caller would take old content for the new file's.
    EXPECT_FALSE(ReadDxfText(bytes, drawing, &error, &stopped));
    EXPECT_LT(stopped.bytesRead.load(), bytes.size());
    EXPECT_TRUE(drawing.layers.empty());
    EXPECT_NE(error.find("cancelled"), std::string::npos);
}

}  // namespace
