// The engine's two debug text files: its input sites, and the regions and
// Delaunay triangles of a point diagram. Never requested by the program.

#include <cstdio>
#include <string>

#include "offset/voronoi_engine.h"
#include "offset/voronoi_region_walk.h"
#include "offset/voronoi_text.h"

namespace {

// Owns the open file for one dump and closes it when the writer returns or throws. A null name
// counts as a failed open. Copying is deleted because two owners would close the same handle.
class TextFile {
public:
    explicit TextFile(const char* fileName) : m_file(fileName ? std::fopen(fileName, "w") : nullptr)
    {
        if (m_file == nullptr)
            RaiseGeometryAbort();
    }
    ~TextFile() { std::fclose(m_file); }
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    void write(const std::string& text) { std::fputs(text.c_str(), m_file); }

private:
    std::FILE* m_file;
};

std::string engineValue(double value)
{
    return vdFixed(value, 16, 20);
}

// Undoes the engine's scaling: with scale 0.5 and offset 10, an engine x of 1 is written as 12.
std::string inputX(double x)
{
    return vdFixed(x / vdEngine.scale + vdEngine.offsetX, 6);
}

std::string inputY(double y)
{
    return vdFixed(y / vdEngine.scale + vdEngine.offsetY, 6);
}

// The two points at each end of the array are not input: with 10 points, sites 2 to 7 are. The
// kind is tested too, since a segment or arc number can fall in the same range.
bool isInputPoint(int32_t site, int32_t kind)
{
    return kind == vdSitePoint && site >= 2 && site <= vdEngine.points.count - 3;
}

}  // namespace

// Each record opens with a line giving its type: 2 for a point, 0 for a segment, 1 for an arc.
// Coordinates are the engine's own, with the scaling left in.
void vdWriteInput(const char* fileName)
{
    const vdEngineState& e = vdEngine;
    TextFile file(fileName);
    for (int32_t i = 2; i <= e.points.count - 3; ++i)
        file.write("2\n" + engineValue(e.points[i].x) + " " + engineValue(e.points[i].y) + "\n");
    // Segments and arcs hold indexes of their end points; the coordinates are written out instead,
    // so a record can be read without the point list.
    for (int32_t i = 0; i < e.segments.count; ++i) {
        const vdPointSite& p = e.points[e.segments[i].start];
        const vdPointSite& q = e.points[e.segments[i].end];
        file.write("0\n" + engineValue(p.x) + " " + engineValue(p.y) + "  " + engineValue(q.x) + " " +
                   engineValue(q.y) + "\n");
    }
    for (int32_t i = 0; i < e.arcs.count; ++i) {
        const vdArcSite& arc = e.arcs[i];
        const vdPointSite& p = e.points[arc.start];
        const vdPointSite& q = e.points[arc.end];
        file.write("1\n" + engineValue(p.x) + " " + engineValue(p.y) + "  " + engineValue(q.x) + " " +
                   engineValue(q.y) + "  " + engineValue(arc.cx) + " " + engineValue(arc.cy) + "\n");
    }
}

void vdWriteDiagram(const char* fileName)
{
    const vdEngineState& e = vdEngine;
    TextFile file(fileName);
    // Below four points the count is 0 rather than negative.
    file.write(std::to_string(e.points.count >= 4 ? e.points.count - 4 : 0) + "\n");
    for (int32_t i = 2; i <= e.points.count - 3; ++i)
        if (!e.points[i].duplicate)
            file.write(inputX(e.points[i].x) + " " + inputY(e.points[i].y) + "\n");
    for (int32_t i = 2; i <= e.points.count - 3; ++i) {
        if (e.points[i].duplicate)
            continue;
        // Points are numbered by index less 2, here as in the labels and triangles below, so a
        // skipped duplicate leaves a gap in the numbers.
        file.write("\nVoronoi polygon of pnt " + std::to_string(i - 2) + ":\n");
        vdWalkRegion(e.points[i].incidentEdge, i, vdSitePoint, [&](int32_t edge, int32_t node) {
            const vdNode& record = e.nodes[node];
            // Returning leaves out this node only; the walk goes on to the next.
            if (record.degreeTwo)
                return;
            const vdSiteRef other = vdOtherSide(e.edges[edge], i, vdSitePoint);
            // The label names the region across the edge, or is -1 where that is not an input
            // point's.
            const int32_t label = isInputPoint(other.site, other.kind) ? other.site - 2 : -1;
            file.write(inputX(record.x) + " " + inputY(record.y) + " " + std::to_string(label) + "\n");
        });
    }
    file.write("\nDelaunay triangles:\n");
    // A triangle is the dual of a node where three regions meet, so nodes with another number of
    // sites give none.
    for (int32_t n = 0; n < e.nodes.count; ++n) {
        const vdNode& node = e.nodes[n];
        if (node.status == vdNodeRemoved || node.status == 5 || node.degreeTwo)
            continue;
        vdSiteRef sites[3];
        if (vdSitesAroundNode(n, sites) != 3)
            continue;
        // One bounding point, segment or arc among the three drops the triangle. Sites 2, 5 and 7
        // are written as 0 3 5.
        bool allInput = true;
        for (const vdSiteRef& site : sites)
            allInput = allInput && isInputPoint(site.site, site.kind);
        if (allInput)
            file.write(std::to_string(sites[0].site - 2) + " " + std::to_string(sites[1].site - 2) + " " +
                       std::to_string(sites[2].site - 2) + "\n");
    }
}
