/*
 * Turns a DWG R2000 drawing into a DxfDrawing by writing its records out again as DXF text in
 * memory and handing that text to the DXF reader. The two public readers both run inside guarded,
 * which resets the result and reports the reason, and both end in readBytes, which drives the
 * steps: parse the records, build a Converter over them, read its text, add its counts. The
 * Converter's constructor sorts the records by where they are drawn; dxf() and skipped() then only
 * look at those maps, one writing what can be imported, the other counting what cannot. The maps
 * hold pointers into the records, so the records must outlive the Converter and stay unchanged.
 */
#include "platform/dwg_drawing.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <new>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "platform/dwg_records.h"
#include "platform/dxf_input.h"
#include "platform/text_encoding.h"

namespace {

constexpr double kRadiansToDegrees = 180.0 / std::numbers::pi;
// Larger files are refused before they are read into memory.
constexpr uintmax_t kMaxFileBytes = uintmax_t{1} << 30;
// Nested inserts deeper than the DXF path follows are not counted either.
constexpr int kMaxInsertDepth = 16;
constexpr const char* kOutOfMemory = "There is not enough memory to read the drawing.";

std::string upper(std::string text)
{
    // ASCII only, whatever the locale: names are UTF-8.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return text;
}

// A name from the file as one DXF value: UTF-8, on one line.
std::string dxfName(const std::string& stored)
{
    std::string name = cp1252ToUtf8(stored);
    // A DXF value ends at its line break, so a break inside a name would shift every code and
    // value after it: "A\nB" becomes "A_B". The cast matters where char is signed, since the bytes
    // of a multi-byte UTF-8 character would otherwise be negative and be replaced too.
    for (char& c : name) {
        if (static_cast<unsigned char>(c) < 0x20) {
            c = '_';
        }
    }
    return name;
}

// The drawing's entities as DXF groups, so that they take the very path a
// DXF copy of the drawing takes (object coordinate systems, block
// placements, curves within the tolerance, the expansion budget).
class DxfWriter {
public:
    std::string text;

    // A DXF group is two lines, the code and then the value. The other writers all end here, so
    // the text cannot lose that pairing as long as a value holds no line break.
    void group(int code, const std::string& value)
    {
        text += std::to_string(code);
        text += '\n';
        text += value;
        text += '\n';
    }
    void number(int code, double value)
    {
        // The shortest text that reads back as the same double.
        char digits[64];
        // to_chars ignores the locale, so the decimal sign stays a point. The shortest form of a
        // double needs at most 24 characters, which is why the result's error code is not looked
        // at.
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        group(code, std::string(digits, result.ptr));
    }
    void integer(int code, long long value) { group(code, std::to_string(value)); }
    // DXF spreads a point over three codes ten apart: point(11, p) writes 11, 21 and 31, and an
    // extrusion under 210 writes 210, 220 and 230.
    void point(int code, const DwgPoint3& p)
    {
        number(code, p.x);
        number(code + 10, p.y);
        number(code + 20, p.z);
    }
    // (0, 0, 1) is what DXF assumes when the groups are absent, so it is left out. The exact
    // comparison is enough, because the bit reader's short form yields exactly these values.
    void extrusion(const DwgPoint3& e)
    {
        if (e.x != 0 || e.y != 0 || e.z != 1) {
            point(210, e);
        }
    }
};

// Blocks are named after their handles, in hexadecimal: handle 31 gives "B1f". The BLOCK and the
// INSERTs that refer to it both call this, so they agree even when two blocks share a stored name.
std::string blockName(uint64_t handle)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, handle, 16);
    return "B" + std::string(digits, result.ptr);
}

// The cubic B-spline through a spline's fit points at chord-length
// parameters, as the writing program makes it when it keeps only those: at
// an end with a tangent, leaving along it at unit speed; at an end without,
// not bending there (no second derivative). Its control points (weight 1)
// and knots; false when the points give no curve.
bool interpolateFitPoints(const DwgEntityRecord& spline, std::vector<std::array<double, 4>>& control,
                          std::vector<double>& knots)
{
    std::vector<DwgPoint3> q;
    for (const DwgPoint3& p : spline.fit) {
        // Repeated neighbours are dropped because a chord of length zero would give two equal
        // parameters, and the end conditions below divide by parameter differences. A later return
        // to an earlier point is kept, so a curve may still close on itself.
        if (q.empty() || std::hypot(p.x - q.back().x, p.y - q.back().y, p.z - q.back().z) > 0) {
            q.push_back(p);
        }
    }
    if (q.size() < 2) {
        return false;
    }
    const size_t m = q.size() - 1;
    std::vector<double> t(m + 1, 0.0);
    for (size_t k = 1; k <= m; ++k) {
        // Each parameter is the distance travelled so far along the chords. Fit points (0,0,0),
        // (3,4,0), (3,10,0) give t = 0, 5, 11.
        t[k] = t[k - 1] + std::hypot(q[k].x - q[k - 1].x, q[k].y - q[k - 1].y, q[k].z - q[k - 1].z);
    }
    if (!std::isfinite(t[m])) {
        return false;
    }
    // A clamped cubic knot vector: four times the start, the inner parameters once each, four
    // times the end. The example above gives 0,0,0,0,5,11,11,11,11, which is m + 7 = 9 knots for m
    // + 3 = 5 control points, the number a cubic needs. With two fit points the inner range is
    // empty.
    knots.assign(4, 0.0);
    knots.insert(knots.end(), t.begin() + 1, t.end() - 1);
    knots.insert(knots.end(), 4, t[m]);
    const std::vector<double>& U = knots;
    // One row per control point P0..PN, each touching its neighbours only:
    // the first fit point, the start condition, the inner fit points, the
    // end condition and the last fit point.
    const size_t n = m + 3;
    std::vector<double> a(n, 0.0), b(n, 0.0), c(n, 0.0);
    std::vector<std::array<double, 3>> d(n, {0, 0, 0});
    const auto unit = [](const DwgPoint3& v) {
        const double size = std::hypot(v.x, v.y, v.z);
        return size > 0 && std::isfinite(size) ? std::array<double, 3>{v.x / size, v.y / size, v.z / size}
                                               : std::array<double, 3>{0, 0, 0};
    };
    const auto given = [](const std::array<double, 3>& v) { return v[0] != 0 || v[1] != 0 || v[2] != 0; };
    // A clamped curve starts at its first control point, so this row simply fixes P0; the last row
    // does the same for the last fit point.
    b[0] = 1;
    d[0] = {q[0].x, q[0].y, q[0].z};
    const std::array<double, 3> startTangent = unit(spline.startTangent);
    // The derivative at the start is 3 (P1 - P0) / (U[4] - U[1]), so a unit tangent T asks for P1
    // - P0 = (U[4] - U[1]) / 3 * T. With a first chord of 5 and T = (1,0,0), P1 lies 5/3 to the
    // right of P0. A zero tangent counts as not given.
    if (given(startTangent)) {
        a[1] = -1;
        b[1] = 1;
        for (int i = 0; i < 3; ++i) {
            d[1][i] = (U[4] - U[1]) / 3 * startTangent[i];
        }
    } else {
        // The second derivative vanishes at the start when (P1 - P0) / (U[4] - U[1]) equals (P2 -
        // P1) / (U[5] - U[2]); the three coefficients are that equation with everything on one
        // side, so d stays 0. For two fit points without tangents this and its mirror at the end
        // space the four control points evenly on a straight line.
        a[1] = 1 / (U[4] - U[1]);
        c[1] = 1 / (U[5] - U[2]);
        b[1] = -(a[1] + c[1]);
    }
    for (size_t k = 1; k < m; ++k) {
        // The cubic basis functions k..k+3 at t[k], the start of span k+3.
        const size_t span = k + 3;
        double basis[4] = {1, 0, 0, 0}, left[4] = {}, right[4] = {};
        // The Cox-de Boor recurrence, raising the degree from 0 to 3 in place. At t[1] = 5 of the
        // example the values come out as 36/121, 60/121, 25/121 and 0, which sum to 1.
        for (int j = 1; j <= 3; ++j) {
            left[j] = t[k] - U[span + 1 - j];
            right[j] = U[span + j] - t[k];
            double saved = 0;
            for (int r = 0; r < j; ++r) {
                const double temp = basis[r] / (right[r + 1] + left[j - r]);
                basis[r] = saved + right[r + 1] * temp;
                saved = left[j - r] * temp;
            }
            basis[j] = saved;
        }
        // The fourth value is 0 because t[k] is the very start of its span (left[1] is 0). That
        // leaves three unknowns, P[k] to P[k+2], and keeps the system tridiagonal.
        a[k + 1] = basis[0];
        b[k + 1] = basis[1];
        c[k + 1] = basis[2];
        d[k + 1] = {q[k].x, q[k].y, q[k].z};
    }
    const size_t last = n - 1;
    const std::array<double, 3> endTangent = unit(spline.endTangent);
    if (given(endTangent)) {
        // The mirror of the start: P[last] - P[last-1] = (U[last+3] - U[last]) / 3 * T, where T
        // points along the direction of travel, hence -1 on the earlier point and +1 on the last.
        b[last - 1] = -1;
        c[last - 1] = 1;
        for (int i = 0; i < 3; ++i) {
            d[last - 1][i] = (U[last + 3] - U[last]) / 3 * endTangent[i];
        }
    } else {
        a[last - 1] = 1 / (U[last + 2] - U[last - 1]);
        c[last - 1] = 1 / (U[last + 3] - U[last]);
        b[last - 1] = -(a[last - 1] + c[last - 1]);
    }
    b[last] = 1;
    d[last] = {q[m].x, q[m].y, q[m].z};
    // The tridiagonal system, forwards then back.
    for (size_t i = 1; i < n; ++i) {
        // Subtracting this multiple of the row above cancels a[i]. The array a is not cleared,
        // since nothing reads that entry again, and c stays as it was for the way back.
        const double factor = a[i] / b[i - 1];
        b[i] -= factor * c[i - 1];
        for (int k = 0; k < 3; ++k) {
            d[i][k] -= factor * d[i - 1][k];
        }
    }
    control.assign(n, {0, 0, 0, 1});
    // From the last row up, each control point needs only the one after it, which is already
    // solved. The index is unsigned, so the test comes before the decrement.
    for (size_t i = n; i-- > 0;) {
        for (int k = 0; k < 3; ++k) {
            const double next = i + 1 < n ? control[i + 1][static_cast<size_t>(k)] : 0.0;
            control[i][static_cast<size_t>(k)] = (d[i][k] - c[i] * next) / b[i];
        }
    }
    return std::all_of(control.begin(), control.end(), [](const std::array<double, 4>& p) {
        return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
    });
}

// Where each record belongs, and what the DXF path is given of it.
class Converter {
public:
    explicit Converter(const DwgRecords& records) : m_records(records)
    {
        // emplace keeps the first entry for a handle, so a later record with the same handle does
        // not replace it in these lookups.
        for (const DwgLayerRecord& layer : records.layers) {
            m_layerNames.emplace(layer.handle, dxfName(layer.name));
        }
        for (const DwgBlockRecord& block : records.blocks) {
            m_blocks.emplace(block.handle, &block);
        }
        for (const DwgEntityRecord& entity : records.entities) {
            m_entities.emplace(entity.handle, &entity);
        }
        // A pass of its own, after the maps are complete: place() looks up owners, and an entity's
        // owner may come later in the records than the entity itself.
        for (const DwgEntityRecord& entity : records.entities) {
            place(entity);
        }
    }

    // The DXF text of the layers, the blocks and model space.
    std::string dxf() const
    {
        DxfWriter out;
        out.group(0, "SECTION");
        out.group(2, "TABLES");
        out.group(0, "TABLE");
        out.group(2, "LAYER");
        // Layer "0" at least, so the text always holds a drawing.
        std::vector<DwgLayerRecord> layers = m_records.layers;
        if (layers.empty()) {
            layers.emplace_back().name = "0";
        }
        out.integer(70, static_cast<long long>(layers.size()));
        for (const DwgLayerRecord& layer : layers) {
            // Only 1 to 255 are real colour indexes; others, such as 0 or 256, become 7. The value
            // must not be 0, because its sign carries the off state below: an off layer of colour
            // 3 is written as -3, and 0 has no negative.
            const int colour = layer.colourIndex >= 1 && layer.colourIndex <= 255 ? layer.colourIndex : 7;
            out.group(0, "LAYER");
            out.group(2, dxfName(layer.name));
            // DXF marks a locked layer with 4, where the DWG record uses 8. A layer both frozen
            // and locked is written as 5.
            out.integer(70, (layer.frozen ? 1 : 0) | (layer.locked ? 4 : 0));
            out.integer(62, layer.off ? -colour : colour);
            out.group(6, "CONTINUOUS");
        }
        out.group(0, "ENDTAB");
        out.group(0, "ENDSEC");
        out.group(0, "SECTION");
        out.group(2, "BLOCKS");
        // Only blocks with at least one importable entity appear here, because m_members gets a
        // key when place() adds an entity. write() relies on the same map when it decides whether
        // to place an insert.
        for (const auto& [handle, members] : m_members) {
            const auto block = m_blocks.find(handle);
            if (handle == 0 || block == m_blocks.end()) {
                continue;
            }
            const std::string name = blockName(handle);
            out.group(0, "BLOCK");
            out.group(8, "0");
            out.group(2, name);
            out.integer(70, 0);
            out.point(10, block->second->base);
            out.group(3, name);
            for (const DwgEntityRecord* entity : members) {
                write(out, *entity);
            }
            out.group(0, "ENDBLK");
            out.group(8, "0");
        }
        out.group(0, "ENDSEC");
        out.group(0, "SECTION");
        out.group(2, "ENTITIES");
        if (const auto model = m_members.find(0); model != m_members.end()) {
            for (const DwgEntityRecord* entity : model->second) {
                write(out, *entity);
            }
        }
        out.group(0, "ENDSEC");
        out.group(0, "EOF");
        return out.text;
    }

    // What is not imported: model space's own, each block's once for each
    // of its placements (as the DXF path places them), and paper space's.
    ImportReport skipped() const
    {
        ImportReport report = m_paperSpace;
        std::vector<uint64_t> open;
        uint64_t steps = 0;
        // The walk starts in model space, placed once. The open chain and the step count are
        // shared by the whole recursion.
        count(0, 1, 0, open, steps, report);
        return report;
    }

private:
    // Kept apart from block handles by being 0. dxf() and skipped() use the literal 0 for it, so
    // the values must change together.
    static constexpr uint64_t kModelSpace = 0;

    // This list must match the cases of write(). A kind added here alone would go to m_members, be
    // written as nothing and not be counted as skipped either.
    bool importable(const DwgEntityRecord& e) const
    {
        switch (e.kind) {
        case DwgEntityKind::Line:
        case DwgEntityKind::Arc:
        case DwgEntityKind::Circle:
        case DwgEntityKind::Ellipse:
        case DwgEntityKind::LightweightPolyline:
        case DwgEntityKind::Polyline2D:
        case DwgEntityKind::Polyline3D:
        case DwgEntityKind::Spline:
        case DwgEntityKind::Insert:
            return true;
        default:
            return false;
        }
    }

    // The space or block an entity is drawn in: 0 for model space, a block
    // header's handle, or nothing for paper space and entities whose owner
    // is unknown.
    enum class Where { Model, Paper, Block, Nowhere };
    // The entity's own space mark decides first; only an owned entity is judged by its owner. The
    // block argument is set only together with Where::Block, so callers give it its default
    // beforehand. The depth allows a single step from an attribute to its insert, which ends the
    // recursion whatever the owners say.
    Where whereOf(const DwgEntityRecord& e, uint64_t& block, int depth = 0) const
    {
        if (e.space == DwgSpace::Model) {
            return Where::Model;
        }
        if (e.space == DwgSpace::Paper) {
            return Where::Paper;
        }
        if (const auto header = m_blocks.find(e.owner); header != m_blocks.end()) {
            const std::string name = upper(header->second->name);
            if (name == "*MODEL_SPACE") {
                return Where::Model;
            }
            // A prefix test, because a drawing may have several paper spaces: "*Paper_Space0"
            // counts as well. Model space has to match in full.
            if (name.rfind("*PAPER_SPACE", 0) == 0) {
                return Where::Paper;
            }
            block = e.owner;
            return Where::Block;
        }
        // An attribute lies where its insert does.
        if (const auto owner = m_entities.find(e.owner);
            depth == 0 && owner != m_entities.end() && owner->second->kind == DwgEntityKind::Insert) {
            return whereOf(*owner->second, block, depth + 1);
        }
        return Where::Nowhere;
    }

    void place(const DwgEntityRecord& e)
    {
        if (e.kind == DwgEntityKind::Part) {
            return;
        }
        // Vertices are grouped by their polyline's handle in record order, which is the order
        // write() gives them. They are not counted as objects of their own.
        if (e.kind == DwgEntityKind::Vertex) {
            if (const auto owner = m_entities.find(e.owner); owner != m_entities.end()) {
                m_vertices[e.owner].push_back(&e);
            }
            return;
        }
        uint64_t block = kModelSpace;
        const Where where = whereOf(e, block);
        if (where == Where::Nowhere) {
            return;
        }
        if (where == Where::Paper) {
            // A viewport shows model space; it is no object of its own.
            if (e.name != "VIEWPORT") {
                // A kind test, so that an arrayed insert, whose name is MINSERT, is counted
                // together with the plain ones.
                m_paperSpace.skipInPaperSpace(e.kind == DwgEntityKind::Insert ? "INSERT" : e.name);
            }
            return;
        }
        if (where == Where::Block && e.name == "ATTDEF") {
            // A block's attribute definitions show as their inserts' attributes.
            return;
        }
        if (importable(e)) {
            m_members[block].push_back(&e);
            // Inserts are listed twice: among the members to be written, and here so that count()
            // can follow the nesting without going through all entities.
            if (e.kind == DwgEntityKind::Insert) {
                m_inserts[block].push_back(&e);
            }
        } else {
            m_skipped[block].skip(e.name);
        }
    }

    // The argument times is how often this block is placed in all, multiplied along the chain. If
    // model space holds a 3 by 2 array of block A, and A holds one insert of block B, then A and B
    // are both counted 6 times.
    void count(uint64_t block, uint64_t times, int depth, std::vector<uint64_t>& open, uint64_t& steps,
               ImportReport& report) const
    {
        if (const auto own = m_skipped.find(block); own != m_skipped.end()) {
            report.merge(own->second, times);
        }
        const auto inserts = m_inserts.find(block);
        if (inserts == m_inserts.end() || depth >= kMaxInsertDepth) {
            return;
        }
        // The chain of blocks being walked. A block found in it contains itself and is passed
        // over; one that is merely used twice side by side is walked twice, as it is popped in
        // between.
        open.push_back(block);
        for (const DwgEntityRecord* insert : inserts->second) {
            // The DXF path's budget bounds the placements; this bounds the walk.
            if (++steps > kDxfExpansionBudget) {
                // Leaves the loop rather than the function, so that the push above still gets its
                // pop.
                break;
            }
            if (m_blocks.count(insert->block) == 0 ||
                std::find(open.begin(), open.end(), insert->block) != open.end()) {
                continue;
            }
            // A count of 0 stands for a single column or row. The product is therefore at least 1,
            // which the division in the next step needs.
            const uint64_t placements = static_cast<uint64_t>(std::max(1, insert->columns)) *
                                        static_cast<uint64_t>(std::max(1, insert->rows));
            // Nested arrays multiply quickly, so the product stops at the largest 64-bit value
            // instead of wrapping round to a small count.
            const uint64_t next = times > std::numeric_limits<uint64_t>::max() / placements
                                      ? std::numeric_limits<uint64_t>::max()
                                      : times * placements;
            count(insert->block, next, depth + 1, open, steps, report);
        }
        open.pop_back();
    }

    // The names went through dxfName just as in the layer table, so both spellings agree. An
    // unknown layer handle falls back to "0".
    std::string layerOf(const DwgEntityRecord& e) const
    {
        const auto found = m_layerNames.find(e.layer);
        return found != m_layerNames.end() ? found->second : std::string("0");
    }

    void write(DxfWriter& out, const DwgEntityRecord& e) const
    {
        const std::string layer = layerOf(e);
        const auto start = [&](const char* kind) {
            out.group(0, kind);
            out.group(8, layer);
        };
        switch (e.kind) {
        case DwgEntityKind::Line:
            start("LINE");
            out.point(10, e.point);
            out.point(11, e.end);
            break;
        case DwgEntityKind::Arc:
        case DwgEntityKind::Circle:
            start(e.kind == DwgEntityKind::Arc ? "ARC" : "CIRCLE");
            out.point(10, e.point);
            out.number(40, e.radius);
            if (e.kind == DwgEntityKind::Arc) {
                // DXF gives an ARC's angles in degrees, while the record holds radians: pi/2 is
                // written as 90. An ELLIPSE keeps its start and end parameters in radians, so they
                // are written unchanged.
                out.number(50, e.startAngle * kRadiansToDegrees);
                out.number(51, e.endAngle * kRadiansToDegrees);
            }
            out.extrusion(e.extrusion);
            break;
        case DwgEntityKind::Ellipse:
            start("ELLIPSE");
            out.point(10, e.point);
            out.point(11, e.majorAxis);
            out.extrusion(e.extrusion);
            out.number(40, e.ratio);
            out.number(41, e.startAngle);
            out.number(42, e.endAngle);
            break;
        case DwgEntityKind::LightweightPolyline:
            start("LWPOLYLINE");
            out.integer(90, static_cast<long long>(e.vertices.size()));
            out.integer(70, e.closed ? 1 : 0);
            out.number(38, e.elevation);
            for (const DwgPolylineVertex& v : e.vertices) {
                out.number(10, v.x);
                out.number(20, v.y);
                // The groups of a vertex are told apart by order alone: a bulge belongs to the
                // last 10/20 pair before it. A missing one means 0, a straight segment.
                if (v.bulge != 0) {
                    out.number(42, v.bulge);
                }
            }
            out.extrusion(e.extrusion);
            break;
        case DwgEntityKind::Polyline2D:
        case DwgEntityKind::Polyline3D: {
            const bool is3D = e.kind == DwgEntityKind::Polyline3D;
            start("POLYLINE");
            out.integer(66, 1);
            // This point is no vertex; DXF uses only its z, as the elevation of a 2D polyline.
            // Vertices follow as records of their own until SEQEND, which is what the 66 group
            // announces.
            out.point(10, {0, 0, is3D ? 0 : e.elevation});
            out.integer(70, e.flags);
            out.extrusion(e.extrusion);
            if (const auto vertices = m_vertices.find(e.handle); vertices != m_vertices.end()) {
                for (const DwgEntityRecord* v : vertices->second) {
                    out.group(0, "VERTEX");
                    out.group(8, layer);
                    out.point(10, v->point);
                    if (v->bulge != 0) {
                        out.number(42, v->bulge);
                    }
                    // 32 marks the vertex of a 3D polyline in DXF; a 2D one keeps the flags it was
                    // stored with.
                    out.integer(70, is3D ? 32 : v->flags);
                }
            }
            out.group(0, "SEQEND");
            out.group(8, layer);
            break;
        }
        case DwgEntityKind::Spline: {
            // A spline kept by its fit points alone gets the control points
            // its writer gives its DXF copy.
            std::vector<std::array<double, 4>> control = e.control;
            std::vector<double> knots = e.knots;
            if (control.empty() && !interpolateFitPoints(e, control, knots)) {
                knots.clear();
            }
            start("SPLINE");
            out.integer(70, (e.closed ? 1 : 0) | (e.periodic ? 2 : 0) | (e.rational ? 4 : 0));
            out.integer(71, e.degree);
            // The counts come from the local vectors, not from the record, so they match the
            // groups written below also when the control points were computed here.
            out.integer(72, static_cast<long long>(knots.size()));
            out.integer(73, static_cast<long long>(control.size()));
            out.integer(74, static_cast<long long>(e.fit.size()));
            if (!e.fit.empty()) {
                out.point(12, e.startTangent);
                out.point(13, e.endTangent);
            }
            for (const double knot : knots) {
                out.number(40, knot);
            }
            for (const auto& c : control) {
                out.point(10, {c[0], c[1], c[2]});
                out.number(41, c[3]);
            }
            for (const DwgPoint3& p : e.fit) {
                out.point(11, p);
            }
            break;
        }
        case DwgEntityKind::Insert:
            // dxf() writes a BLOCK only for handles in m_members, so this insert would name a
            // block that the text does not define. count() follows m_inserts instead and still
            // reaches it.
            if (m_members.count(e.block) == 0) {
                // A block with nothing to place (what it holds is counted).
                break;
            }
            start("INSERT");
            out.group(2, blockName(e.block));
            out.point(10, e.point);
            out.number(41, e.scale.x);
            out.number(42, e.scale.y);
            out.number(43, e.scale.z);
            out.number(50, e.rotation * kRadiansToDegrees);
            // Array groups are written only for a real array. In 5 columns by 0 rows the 0 is
            // raised to 1, the same reading count() uses.
            if (e.columns > 1 || e.rows > 1) {
                out.integer(70, std::max(1, e.columns));
                out.integer(71, std::max(1, e.rows));
                out.number(44, e.columnSpacing);
                out.number(45, e.rowSpacing);
            }
            out.extrusion(e.extrusion);
            break;
        default:
            break;
        }
    }

    const DwgRecords& m_records;
    std::unordered_map<uint64_t, std::string> m_layerNames;
    std::unordered_map<uint64_t, const DwgBlockRecord*> m_blocks;
    std::unordered_map<uint64_t, const DwgEntityRecord*> m_entities;
    // By the block's handle, model space under 0, in the order of the map.
    std::map<uint64_t, std::vector<const DwgEntityRecord*>> m_members;
    std::map<uint64_t, std::vector<const DwgEntityRecord*>> m_inserts;
    std::map<uint64_t, ImportReport> m_skipped;
    // By the owning polyline's handle, not by block.
    std::unordered_map<uint64_t, std::vector<const DwgEntityRecord*>> m_vertices;
    ImportReport m_paperSpace;
};

bool readFileBytes(const std::filesystem::path& path, std::vector<uint8_t>& bytes, std::string& why)
{
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        why = "The file cannot be read.";
        return false;
    }
    if (size > kMaxFileBytes) {
        why = "The drawing is too large to import.";
        return false;
    }
    std::ifstream stream(path, std::ios::binary);
    // The size is at most 2^30 here, so the cast loses nothing.
    bytes.resize(static_cast<size_t>(size));
    if (!stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        why = "The file cannot be read.";
        return false;
    }
    return true;
}

bool readBytes(const std::vector<uint8_t>& bytes, DxfDrawing& drawing, std::string& why, double tolerance,
               uint64_t expansionBudget, DxfReadWatch* watch)
{
    DwgRecords records;
    if (!ReadDwgRecords(bytes, records, &why)) {
        return false;
    }
    // ReadDwgRecords is not given the watch, so a stop asked for while it ran is noticed here,
    // before the text is built.
    if (watch != nullptr && watch->stop) {
        why = "The import was cancelled.";
        return false;
    }
    if (records.layers.empty() && records.entities.empty()) {
        why = "The file is no DWG drawing that can be read: it holds no layers and no objects.";
        return false;
    }
    const Converter converter(records);
    std::string text = converter.dxf();
    if (!PrepareDxfBytes(text, nullptr, &why) ||
        !ReadDxfText(text, drawing, &why, watch, expansionBudget, tolerance)) {
        // The text always holds a drawing: dxflib gave up when memory ran
        // out (it stops at any exception).
        if (why == "The file holds no DXF drawing.") {
            why = kOutOfMemory;
        }
        return false;
    }
    // Added only after ReadDxfText has succeeded, on top of what that reading may have counted
    // itself.
    drawing.skipped.merge(converter.skipped());
    // These are records that could not be followed far enough to tell where they lie. A damaged
    // entity whose place is known has already been counted there, under its own name.
    if (records.damaged > 0) {
        drawing.skipped.skip("damaged DWG record", records.damaged);
    }
    return true;
}

// Runs a reading; whatever fails leaves the drawing empty and says why.
template <typename Reading>
bool guarded(DxfDrawing& drawing, std::string* error, Reading reading)
{
    drawing = DxfDrawing{};
    std::string why;
    bool read = false;
    // Only running out of memory is turned into a message; other exceptions pass through. When the
    // handler runs, the records and text built inside the reading have been released, which leaves
    // room for the message.
    try {
        read = reading(why);
    } catch (const std::bad_alloc&) {
        why = kOutOfMemory;
        read = false;
    }
    if (!read) {
        // A reading that failed part way may have filled some of the drawing, so it is emptied
        // again.
        drawing = DxfDrawing{};
        if (error != nullptr) {
            *error = why;
        }
    }
    return read;
}

double usableTolerance(double tolerance)
{
    // NaN fails the first comparison and infinity the second, so both get the default, as do 0 and
    // negative values.
    return tolerance > 0 && std::isfinite(tolerance) ? tolerance : kDxfDefaultTolerance;
}

}  // namespace

std::string DwgVersionWord(const std::filesystem::path& dwg)
{
    std::ifstream stream(dwg, std::ios::binary);
    char word[6] = {};
    if (!stream.read(word, sizeof word)) {
        return {};
    }
    // The six characters have no terminating zero, so the length is passed explicitly.
    return std::string(word, sizeof word);
}

bool ReadDwgFile(const std::filesystem::path& dwg, DxfDrawing& drawing, std::string* error, DxfReadWatch* watch,
                 double tolerance)
{
    return guarded(drawing, error, [&](std::string& why) {
        // Six bytes are enough to refuse another version, before up to a gigabyte is loaded.
        if (DwgVersionWord(dwg) != "AC1015") {
            why = "Only DWG files of version R2000 (AC1015) can be read.";
            return false;
        }
        std::vector<uint8_t> bytes;
        return readFileBytes(dwg, bytes, why) &&
               readBytes(bytes, drawing, why, usableTolerance(tolerance), kDxfExpansionBudget, watch);
    });
}

bool ReadDwgBytes(const std::vector<uint8_t>& bytes, DxfDrawing& drawing, std::string* error, double tolerance,
                  uint64_t expansionBudget)
{
    // No version check is needed here, since ReadDwgRecords makes the same one on the bytes.
    // Without a watch this reading cannot be stopped from outside.
    return guarded(drawing, error, [&](std::string& why) {
        return readBytes(bytes, drawing, why, usableTolerance(tolerance), expansionBudget, nullptr);
    });
}
