// DWG R2000 drawings through GDAL and the curve records: real drawings
// (LibreDWG's test data, kept beside the checkout) give each entity as its
// writer reported it (their EXPECTED.txt), and damaged files end cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "platform/dwg_drawing.h"
#include "platform/dwg_records.h"
#include "tests/support/temp_dir.h"
#include "support/file_contents.h"

namespace {

std::filesystem::path drawingFile(const std::string& name)
{
    return std::filesystem::path(BRANTOL_SHARED_DATA) / "dwg-r2000" / name;
}

// The real drawings are not ours to ship: they are read beside the checkout,
// and a checkout without them skips what needs them, saying where it looked.
#define SKIP_WITHOUT_REAL_DRAWINGS()                                                          \
    if (!std::filesystem::is_directory(drawingFile("")))                                       \
    GTEST_SKIP() << "no real R2000 drawings at " << drawingFile("")

constexpr double kDegrees = 180 / std::numbers::pi;
// EXPECTED.txt gives six significant digits.
constexpr double kWritten = 5e-4;

// Twice the signed area of a closed point run.
double twiceArea(const std::vector<DxfPathPoint>& points)
{
    double sum = 0;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        sum += points[i].x * points[i + 1].y - points[i + 1].x * points[i].y;
    }
    return sum;
}

struct DrawingCase {
    const char* file;
    std::function<void(const DxfEntity&)> check;
};

class RealDrawing : public testing::TestWithParam<DrawingCase> {};

// Each single-entity drawing reads as one entity on layer "0", nothing skipped.
TEST_P(RealDrawing, GivesItsEntityAsWritten)
{
    SKIP_WITHOUT_REAL_DRAWINGS();
    const std::filesystem::path file = drawingFile(GetParam().file);
    ASSERT_TRUE(std::filesystem::exists(file)) << file << " (BRANTOL_SHARED_DATA)";
    DxfDrawing drawing;
    std::string error;
    ASSERT_TRUE(ReadDwgFile(file, drawing, &error)) << error;
    EXPECT_TRUE(drawing.skipped.isEmpty());
    ASSERT_EQ(drawing.layers.size(), 1u);
    EXPECT_EQ(drawing.layers[0].name, "0");
    EXPECT_TRUE(drawing.layers[0].visible);
    EXPECT_FALSE(drawing.layers[0].locked);
    ASSERT_EQ(drawing.layers[0].entities.size(), 1u);
    GetParam().check(drawing.layers[0].entities[0]);
}

const DrawingCase kDrawingCases[] = {
    {"Arc.dwg",
     [](const DxfEntity& e) {
         ASSERT_EQ(e.kind, DxfEntityKind::Arc);
         EXPECT_NEAR(e.centreX, -18.1933, kWritten);
         EXPECT_NEAR(e.centreY, 6.68652, kWritten);
         EXPECT_NEAR(e.radius, 8.2931, kWritten);
         EXPECT_NEAR(e.startAngle, 2.00242 * kDegrees, 0.01);
         EXPECT_NEAR(e.endAngle, 1.51876 * kDegrees, 0.01);
         // Anticlockwise from start to end: 332 degrees, not the 28 between them.
         double sweep = e.endAngle - e.startAngle;
         while (sweep <= 0) {
             sweep += 360;
         }
         EXPECT_NEAR(sweep, 360 - (2.00242 - 1.51876) * kDegrees, 0.01);
     }},
    {"circle.dwg",
     [](const DxfEntity& e) {
         ASSERT_EQ(e.kind, DxfEntityKind::Circle);
         EXPECT_NEAR(e.centreX, 23.4493, kWritten);
         EXPECT_NEAR(e.centreY, -1.09239, kWritten);
         EXPECT_NEAR(e.radius, 13.5304, kWritten);
         EXPECT_NEAR(std::numbers::pi * e.radius * e.radius, 575.138, 0.01);
         EXPECT_NEAR(2 * std::numbers::pi * e.radius, 85.0141, 0.001);
     }},
    {"Ellipse.dwg",
     [](const DxfEntity& e) {
         ASSERT_EQ(e.kind, DxfEntityKind::Path);
         ASSERT_EQ(e.paths.size(), 1u);
         const std::vector<DxfPathPoint>& points = e.paths[0];
         ASSERT_GE(points.size(), 9u);
         EXPECT_EQ(points.front().x, points.back().x);
         EXPECT_EQ(points.front().y, points.back().y);
         // Every point between the minor and the major radius from the
         // centre, both reached, and the area of the whole ellipse.
         double nearest = 1e300, farthest = 0;
         for (const DxfPathPoint& p : points) {
             const double d = std::hypot(p.x - 11.1433, p.y - 9.5374);
             nearest = std::min(nearest, d);
             farthest = std::max(farthest, d);
         }
         EXPECT_NEAR(farthest, 11.8799, kWritten + 11.8799 * 1e-4);
         EXPECT_NEAR(nearest, 3.99294, kWritten + 11.8799 * 1e-4);
         EXPECT_NEAR(std::fabs(twiceArea(points)) / 2, std::numbers::pi * 11.8799 * 3.99294, 0.05);
     }},
    {"Line.dwg",
     [](const DxfEntity& e) {
         ASSERT_EQ(e.kind, DxfEntityKind::Polyline);
         EXPECT_FALSE(e.closed);
         ASSERT_EQ(e.vertices.size(), 2u);
         EXPECT_NEAR(e.vertices[0].x, 21.6078, kWritten);
         EXPECT_NEAR(e.vertices[0].y, 2.81192, kWritten);
         EXPECT_NEAR(e.vertices[1].x, 11.0307, kWritten);
         EXPECT_NEAR(e.vertices[1].y, 16.6375, kWritten);
     }},
    {"Polygon.dwg",
     [](const DxfEntity& e) {
         ASSERT_EQ(e.kind, DxfEntityKind::Polyline);
         EXPECT_TRUE(e.closed);
         ASSERT_EQ(e.vertices.size(), 10u);
         const double written[3][2] = {{28.9217, 8.88171}, {30.6459, 5.29844}, {34.1471, 3.41302}};
         for (int i = 0; i < 3; ++i) {
             EXPECT_NEAR(e.vertices[i].x, written[i][0], kWritten) << i;
             EXPECT_NEAR(e.vertices[i].y, written[i][1], kWritten) << i;
         }
         for (const DxfVertex& v : e.vertices) {
             EXPECT_EQ(v.bulge, 0);
         }
     }},
    {"Donut.dwg",
     [](const DxfEntity& e) {
         // A closed two-vertex polyline with bulges 1: a full ring.
         ASSERT_EQ(e.kind, DxfEntityKind::Polyline);
         EXPECT_TRUE(e.closed);
         ASSERT_EQ(e.vertices.size(), 2u);
         EXPECT_NEAR(e.vertices[0].x, 23.3461, kWritten);
         EXPECT_NEAR(e.vertices[0].y, 3.11167, kWritten);
         EXPECT_NEAR(e.vertices[1].x, 28.3461, kWritten);
         EXPECT_NEAR(e.vertices[1].y, 3.11167, kWritten);
         EXPECT_EQ(e.vertices[0].bulge, 1);
         EXPECT_EQ(e.vertices[1].bulge, 1);
     }},
};

INSTANTIATE_TEST_SUITE_P(LibreDwgTestData, RealDrawing, testing::ValuesIn(kDrawingCases),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

// Entities on two layers come on two layers; the text is counted, not lost.
TEST(DwgDrawing, TwoLayersAndASkippedText)
{
    SKIP_WITHOUT_REAL_DRAWINGS();
    DxfDrawing drawing;
    std::string error;
    ASSERT_TRUE(ReadDwgFile(drawingFile("sample_2000.dwg"), drawing, &error)) << error;
    ASSERT_EQ(drawing.layers.size(), 2u);
    EXPECT_EQ(drawing.layers[0].name, "0");
    EXPECT_EQ(drawing.layers[1].name, "Tavolo 1");
    // Their colours from their records: white, and yellow (index 2), the
    // colour GDAL gives the layer's entities drawn by layer.
    EXPECT_EQ(drawing.layers[0].colour, DxfIndexColour(7));
    EXPECT_EQ(drawing.layers[1].colour, DxfIndexColour(2));
    EXPECT_EQ(drawing.layers[1].colour, 0x0000FFFFu);
    for (const DxfLayer& layer : drawing.layers) {
        EXPECT_TRUE(layer.visible) << layer.name;
        EXPECT_FALSE(layer.locked) << layer.name;
    }
    EXPECT_EQ(drawing.layers[0].entities.size(), 2u);
    int circles = 0, closed = 0, open = 0;
    for (const DxfLayer& layer : drawing.layers) {
        for (const DxfEntity& e : layer.entities) {
            circles += e.kind == DxfEntityKind::Circle ? 1 : 0;
            if (e.kind == DxfEntityKind::Polyline) {
                (e.closed ? closed : open) += 1;
            }
        }
    }
    EXPECT_EQ(circles, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(open, 3);
    EXPECT_EQ(drawing.skipped.skipped(), (std::map<std::string, uint64_t>{{"TEXT", 1}}));
}

// The records themselves, as the file holds them (the writer's values).
TEST(DwgRecords, AreReadFromTheObjectMap)
{
    SKIP_WITHOUT_REAL_DRAWINGS();
    DwgCurveRecords arc;
    ASSERT_TRUE(ReadDwgCurveRecords(testfile::readBytes(drawingFile("Arc.dwg")), arc));
    ASSERT_EQ(arc.arcs.size(), 1u);
    EXPECT_NEAR(arc.arcs[0].startAngle, 2.00242, 1e-5);
    EXPECT_NEAR(arc.arcs[0].endAngle, 1.51876, 1e-5);
    EXPECT_EQ(arc.arcs[0].extrusion.z, 1);
    EXPECT_EQ(arc.damaged, 0u);

    ASSERT_EQ(arc.layers.size(), 1u);
    EXPECT_EQ(arc.layers[0].name, "0");
    EXPECT_EQ(arc.layers[0].colourIndex, 7);
    EXPECT_FALSE(arc.layers[0].frozen || arc.layers[0].off || arc.layers[0].locked);

    DwgCurveRecords ellipse;
    ASSERT_TRUE(ReadDwgCurveRecords(testfile::readBytes(drawingFile("Ellipse.dwg")), ellipse));
    ASSERT_EQ(ellipse.ellipses.size(), 1u);
    const DwgEllipseRecord& e = ellipse.ellipses[0];
    EXPECT_NEAR(std::hypot(e.majorAxis.x, e.majorAxis.y), 11.8799, kWritten);
    EXPECT_NEAR(std::hypot(e.majorAxis.x, e.majorAxis.y) * e.ratio, 3.99294, kWritten);
    EXPECT_EQ(e.startParameter, 0);
    EXPECT_NEAR(e.endParameter, 6.28319, 1e-5);
}

// Cut-off and scrambled copies of a real drawing either read or fail with a
// reason; nothing reads outside the file (the sanitizers watch).
TEST(DwgDrawing, DamagedFilesEndCleanly)
{
    SKIP_WITHOUT_REAL_DRAWINGS();
    TempDir folder;
    for (const char* name : {"Arc.dwg", "Donut.dwg", "Polygon.dwg", "sample_2000.dwg"}) {
        const std::vector<uint8_t> bytes = testfile::readBytes(drawingFile(name));
        ASSERT_FALSE(bytes.empty()) << name;
        std::vector<std::vector<uint8_t>> damaged;
        for (const double share : {0.1, 0.5, 0.9, 0.99}) {
            damaged.emplace_back(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() * share));
        }
        // Every 97th byte inverted, and a run of 0xFF over the object map's start.
        std::vector<uint8_t> flipped = bytes;
        for (size_t i = 0x19; i < flipped.size(); i += 97) {
            flipped[i] = static_cast<uint8_t>(~flipped[i]);
        }
        damaged.push_back(flipped);
        std::vector<uint8_t> smeared = bytes;
        const size_t map = smeared[0x19 + 2 * 9 + 1] | (smeared[0x19 + 2 * 9 + 2] << 8) |
                           (smeared[0x19 + 2 * 9 + 3] << 16);
        for (size_t i = map + 2; i < std::min(map + 64, smeared.size()); ++i) {
            smeared[i] = 0xFF;
        }
        damaged.push_back(smeared);
        // Forty copies with a few bytes set at random (a fixed sequence, so a
        // fault found here is found again).
        uint32_t state = 54321;
        const auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return state >> 8;
        };
        for (int copy = 0; copy < 40; ++copy) {
            std::vector<uint8_t> scrambled = bytes;
            for (uint32_t n = 1 + next() % 24; n > 0; --n) {
                scrambled[0x19 + next() % (scrambled.size() - 0x19)] = static_cast<uint8_t>(next());
            }
            damaged.push_back(std::move(scrambled));
        }
        for (size_t i = 0; i < damaged.size(); ++i) {
            DwgCurveRecords records;
            ReadDwgCurveRecords(damaged[i], records);
            const std::filesystem::path path = folder / ("damaged" + std::to_string(i) + ".dwg");
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(damaged[i].data()), static_cast<std::streamsize>(damaged[i].size()));
            DxfDrawing drawing;
            std::string error;
            if (!ReadDwgFile(path, drawing, &error)) {
                EXPECT_FALSE(error.empty()) << name << " " << i;
                EXPECT_TRUE(drawing.layers.empty()) << name << " " << i;
            }
        }
    }
}

// Counts a record declares beyond its bytes are damage, not allocations.
TEST(DwgRecords, HugeDeclaredCountsAreDamage)
{
    SKIP_WITHOUT_REAL_DRAWINGS();
    std::vector<uint8_t> bytes = testfile::readBytes(drawingFile("Polygon.dwg"));
    DwgCurveRecords records;
    ASSERT_TRUE(ReadDwgCurveRecords(bytes, records));
    ASSERT_EQ(records.polylines.size(), 1u);
    EXPECT_TRUE(records.polylines[0].closed);
    EXPECT_EQ(records.polylines[0].vertices.size(), 10u);

    const std::vector<uint8_t> notDwg = {'A', 'C', '1', '0', '1', '8', 0, 0};
    EXPECT_FALSE(ReadDwgCurveRecords(notDwg, records));
    std::vector<uint8_t> header(0x19, 0);
    std::copy_n("AC1015", 6, header.begin());
    header[0x15] = 0xFF;  // 255 locators, none there
    EXPECT_FALSE(ReadDwgCurveRecords(header, records));
}

TEST(DwgDrawing, OtherVersionsAndNonDrawingsGiveAReason)
{
    TempDir folder;
    std::ofstream(folder / "r2004.dwg", std::ios::binary) << "AC1018" << std::string(100, '\0');
    std::ofstream(folder / "zeros.dwg", std::ios::binary) << "AC1015" << std::string(200, '\0');
    DxfDrawing drawing;
    std::string error;
    EXPECT_FALSE(ReadDwgFile(folder / "r2004.dwg", drawing, &error));
    EXPECT_EQ(error, "Only DWG files of version R2000 (AC1015) can be read.");
    EXPECT_FALSE(ReadDwgFile(folder / "zeros.dwg", drawing, &error));
    EXPECT_EQ(error.rfind("GDAL cannot read the drawing", 0), 0u) << error;
    EXPECT_TRUE(drawing.layers.empty());
}

}  // namespace
