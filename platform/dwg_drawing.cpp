#include "platform/dwg_drawing.h"

#include <cpl_error.h>
#include <gdal.h>
#include <ogr_api.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <mutex>
#include <numbers>
#include <optional>
#include <vector>

#include "platform/dwg_records.h"
#include "platform/dxf_input.h"
#include "platform/text_encoding.h"

namespace {

constexpr double kRadiansToDegrees = 180.0 / std::numbers::pi;
// Files beyond this are read by the driver only (their curves' records are
// not looked for).
constexpr uintmax_t kMaxRecordFileBytes = uintmax_t{1} << 30;
// Ellipses are flattened to this share of their major radius.
constexpr double kRelativeFlattening = 1e-4;
constexpr int kMaxEllipsePoints = 4096;

struct Point2 {
    double x = 0;
    double y = 0;
};

// The points of a feature's line or circular string; none for other geometries.
std::vector<Point2> pointsOf(OGRGeometryH geometry)
{
    std::vector<Point2> points;
    if (geometry == nullptr) {
        return points;
    }
    const OGRwkbGeometryType type = wkbFlatten(OGR_G_GetGeometryType(geometry));
    if (type != wkbLineString && type != wkbCircularString) {
        return points;
    }
    const int count = OGR_G_GetPointCount(geometry);
    for (int i = 0; i < count; ++i) {
        double x = 0, y = 0, z = 0;
        OGR_G_GetPoint(geometry, i, &x, &y, &z);
        if (!std::isfinite(x) || !std::isfinite(y)) {
            return {};
        }
        points.push_back({x, y});
    }
    return points;
}

bool near(const Point2& p, double x, double y, double tolerance)
{
    return std::fabs(p.x - x) <= tolerance && std::fabs(p.y - y) <= tolerance;
}

// How an entity's extrusion turns its own coordinates into the drawing's:
// not at all (up), mirrored in x (straight down), or tilted out of the
// plane, which a flat design cannot hold.
enum class Facing { Up, Down, Tilted };

Facing facingOf(const DwgPoint3& normal)
{
    const double flat = std::hypot(normal.x, normal.y);
    if (normal.z != 0 && flat <= 1e-9 * std::fabs(normal.z)) {
        return normal.z > 0 ? Facing::Up : Facing::Down;
    }
    return Facing::Tilted;
}

std::string upper(std::string text)
{
    // ASCII only, whatever the locale: names are UTF-8.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return text;
}

// The drawing's own name for a kind of the driver ("CADText" is "TEXT").
std::string kindName(const std::string& driverKind)
{
    std::string name = driverKind.rfind("CAD", 0) == 0 ? driverKind.substr(3) : driverKind;
    if (name == "Face3D") {
        return "3DFACE";
    }
    return name.empty() ? std::string("UNKNOWN") : upper(name);
}

// The records of the file's curves not yet given to a feature.
struct RecordPool {
    DwgCurveRecords records;
    std::vector<bool> arcUsed, circleUsed, ellipseUsed, polylineUsed;

    void reset()
    {
        arcUsed.assign(records.arcs.size(), false);
        circleUsed.assign(records.circles.size(), false);
        ellipseUsed.assign(records.ellipses.size(), false);
        polylineUsed.assign(records.polylines.size(), false);
    }
};

// The driver puts an arc's ends at its angles in radians read as degrees
// (and the middle point between those): the record whose angles give the
// same points is the arc's.
std::optional<DwgArcRecord> takeArc(RecordPool& pool, const std::vector<Point2>& points)
{
    if (points.size() != 3) {
        return std::nullopt;
    }
    for (size_t i = 0; i < pool.records.arcs.size(); ++i) {
        const DwgArcRecord& arc = pool.records.arcs[i];
        if (pool.arcUsed[i]) {
            continue;
        }
        const double tolerance = 1e-9 * (1 + std::fabs(arc.centre.x) + std::fabs(arc.centre.y) + arc.radius);
        const double start = arc.startAngle * kRadiansToDegrees;
        const double end = arc.endAngle * kRadiansToDegrees;
        if (near(points[0], arc.centre.x + arc.radius * std::cos(start), arc.centre.y + arc.radius * std::sin(start),
                 tolerance) &&
            near(points[2], arc.centre.x + arc.radius * std::cos(end), arc.centre.y + arc.radius * std::sin(end),
                 tolerance)) {
            pool.arcUsed[i] = true;
            return arc;
        }
    }
    return std::nullopt;
}

// The driver's circle runs through its leftmost, top and rightmost points.
std::optional<DwgCircleRecord> takeCircle(RecordPool& pool, const std::vector<Point2>& points)
{
    if (points.size() != 5) {
        return std::nullopt;
    }
    for (size_t i = 0; i < pool.records.circles.size(); ++i) {
        const DwgCircleRecord& circle = pool.records.circles[i];
        if (pool.circleUsed[i]) {
            continue;
        }
        const double tolerance = 1e-9 * (1 + std::fabs(circle.centre.x) + std::fabs(circle.centre.y) + circle.radius);
        if (near(points[0], circle.centre.x - circle.radius, circle.centre.y, tolerance) &&
            near(points[2], circle.centre.x + circle.radius, circle.centre.y, tolerance)) {
            pool.circleUsed[i] = true;
            return circle;
        }
    }
    return std::nullopt;
}

// The driver's polyline starts at the first vertex and ends at the last one
// or, closed with bulges, back at the first.
std::optional<DwgPolylineRecord> takePolyline(RecordPool& pool, const std::vector<Point2>& points)
{
    if (points.size() < 2) {
        return std::nullopt;
    }
    for (size_t i = 0; i < pool.records.polylines.size(); ++i) {
        const DwgPolylineRecord& polyline = pool.records.polylines[i];
        if (pool.polylineUsed[i]) {
            continue;
        }
        const DwgPolylineVertex& first = polyline.vertices.front();
        const DwgPolylineVertex& last = polyline.vertices.back();
        const double tolerance = 1e-7 * (1 + std::fabs(first.x) + std::fabs(first.y));
        if (near(points.front(), first.x, first.y, tolerance) &&
            (near(points.back(), last.x, last.y, tolerance) || near(points.back(), first.x, first.y, tolerance))) {
            pool.polylineUsed[i] = true;
            return polyline;
        }
    }
    return std::nullopt;
}

// The driver's ellipse is flattened: the record on whose ellipse its first,
// middle and last points lie is the ellipse's.
std::optional<DwgEllipseRecord> takeEllipse(RecordPool& pool, const std::vector<Point2>& points)
{
    if (points.size() < 3) {
        return std::nullopt;
    }
    for (size_t i = 0; i < pool.records.ellipses.size(); ++i) {
        const DwgEllipseRecord& ellipse = pool.records.ellipses[i];
        if (pool.ellipseUsed[i]) {
            continue;
        }
        const double mx = ellipse.majorAxis.x, my = ellipse.majorAxis.y;
        const double major2 = mx * mx + my * my;
        if (!(major2 > 0) || !(ellipse.ratio > 0)) {
            continue;
        }
        bool onIt = true;
        for (const Point2& p : {points.front(), points[points.size() / 2], points.back()}) {
            const double dx = p.x - ellipse.centre.x, dy = p.y - ellipse.centre.y;
            const double u = (dx * mx + dy * my) / major2;
            const double v = (dy * mx - dx * my) / (major2 * ellipse.ratio);
            onIt = onIt && std::fabs(u * u + v * v - 1) < 1e-6;
        }
        if (onIt) {
            pool.ellipseUsed[i] = true;
            return ellipse;
        }
    }
    return std::nullopt;
}

DxfEntity polylineOf(const std::vector<Point2>& points)
{
    DxfEntity entity;
    entity.kind = DxfEntityKind::Polyline;
    for (const Point2& p : points) {
        entity.vertices.push_back({p.x, p.y, 0, 0});
    }
    return entity;
}

std::optional<DxfEntity> polylineOf(const DwgPolylineRecord& record)
{
    const Facing facing = facingOf(record.extrusion);
    if (facing == Facing::Tilted) {
        return std::nullopt;
    }
    const double mirror = facing == Facing::Down ? -1.0 : 1.0;
    DxfEntity entity;
    entity.kind = DxfEntityKind::Polyline;
    entity.closed = record.closed;
    for (const DwgPolylineVertex& v : record.vertices) {
        entity.vertices.push_back({mirror * v.x, v.y, record.elevation, mirror * v.bulge});
    }
    return entity;
}

std::optional<DxfEntity> arcOf(const DwgArcRecord& record)
{
    const Facing facing = facingOf(record.extrusion);
    if (facing == Facing::Tilted) {
        return std::nullopt;
    }
    DxfEntity entity;
    entity.kind = DxfEntityKind::Arc;
    entity.radius = record.radius;
    entity.centreY = record.centre.y;
    entity.centreZ = record.centre.z;
    if (facing == Facing::Up) {
        entity.centreX = record.centre.x;
        entity.startAngle = record.startAngle * kRadiansToDegrees;
        entity.endAngle = record.endAngle * kRadiansToDegrees;
    } else {
        // Seen from below, x runs the other way and anticlockwise turns
        // clockwise: the arc from 180 - end to 180 - start.
        entity.centreX = -record.centre.x;
        entity.startAngle = 180 - record.endAngle * kRadiansToDegrees;
        entity.endAngle = 180 - record.startAngle * kRadiansToDegrees;
    }
    return entity;
}

std::optional<DxfEntity> circleOf(const DwgCircleRecord& record)
{
    const Facing facing = facingOf(record.extrusion);
    if (facing == Facing::Tilted) {
        return std::nullopt;
    }
    DxfEntity entity;
    entity.kind = DxfEntityKind::Circle;
    entity.centreX = facing == Facing::Down ? -record.centre.x : record.centre.x;
    entity.centreY = record.centre.y;
    entity.centreZ = record.centre.z;
    entity.radius = record.radius;
    return entity;
}

std::optional<DxfEntity> ellipseOf(const DwgEllipseRecord& record)
{
    const Facing facing = facingOf(record.extrusion);
    const double mx = record.majorAxis.x, my = record.majorAxis.y;
    const double major = std::hypot(mx, my);
    if (facing == Facing::Tilted || !(major > 0) || !(record.ratio > 0) || !std::isfinite(major)) {
        return std::nullopt;
    }
    // The minor axis is the normal times the major one, so it turns
    // anticlockwise from the major axis seen from above, clockwise from below.
    const double turn = facing == Facing::Up ? 1.0 : -1.0;
    const double nx = -turn * my * record.ratio, ny = turn * mx * record.ratio;
    double sweep = record.endParameter - record.startParameter;
    while (sweep <= 0) {
        sweep += 2 * std::numbers::pi;
    }
    sweep = std::min(sweep, 2 * std::numbers::pi);
    const double step = 2 * std::acos(std::clamp(1 - kRelativeFlattening, -1.0, 1.0));
    const int count = std::clamp(static_cast<int>(std::ceil(sweep / step)), 8, kMaxEllipsePoints);
    std::vector<DxfPathPoint> points;
    for (int i = 0; i <= count; ++i) {
        const double t = record.startParameter + sweep * i / count;
        points.push_back({record.centre.x + mx * std::cos(t) + nx * std::sin(t),
                          record.centre.y + my * std::cos(t) + ny * std::sin(t)});
    }
    if (std::fabs(sweep - 2 * std::numbers::pi) < 1e-12) {
        points.back() = points.front();
    }
    DxfEntity entity;
    entity.kind = DxfEntityKind::Path;
    entity.paths.push_back(std::move(points));
    return entity;
}

// One feature of the driver into the layer, or counted as skipped.
void addFeature(OGRFeatureH feature, RecordPool& pool, DxfLayer& layer, ImportReport& skipped)
{
    const int field = OGR_F_GetFieldIndex(feature, "cadgeom_type");
    const std::string kind = field >= 0 ? OGR_F_GetFieldAsString(feature, field) : std::string();
    const std::vector<Point2> points = pointsOf(OGR_F_GetGeometryRef(feature));
    std::optional<DxfEntity> entity;
    if (kind == "CADLine" || kind == "CADPolyline3D") {
        if (points.size() >= 2) {
            entity = polylineOf(points);
        }
    } else if (kind == "CADCircle") {
        if (const auto record = takeCircle(pool, points)) {
            entity = circleOf(*record);
        }
    } else if (kind == "CADArc") {
        // The driver's own arc has the wrong ends: without its record it is left out.
        if (const auto record = takeArc(pool, points)) {
            entity = arcOf(*record);
        }
    } else if (kind == "CADLWPolyline") {
        if (const auto record = takePolyline(pool, points)) {
            entity = polylineOf(*record);
        }
    } else if (kind == "CADEllipse") {
        if (const auto record = takeEllipse(pool, points)) {
            entity = ellipseOf(*record);
        }
    }
    // Splines (the driver gives their control points only), texts, points,
    // faces and the rest are not read.
    if (entity) {
        layer.entities.push_back(std::move(*entity));
    } else {
        skipped.skip(kindName(kind));
    }
}

// The layers' colours and states from their records, matched by name.
void applyLayerStates(const std::vector<DwgLayerRecord>& records, DxfDrawing& drawing)
{
    for (const DwgLayerRecord& record : records) {
        const std::string name = cp1252ToUtf8(record.name);
        for (DxfLayer& layer : drawing.layers) {
            if (upper(layer.name) != upper(name)) {
                continue;
            }
            if (record.colourIndex >= 1 && record.colourIndex <= 255) {
                layer.colour = DxfIndexColour(record.colourIndex);
            }
            layer.visible = !record.frozen && !record.off;
            layer.locked = record.locked;
        }
    }
}

void registerDrivers()
{
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

bool readFileBytes(const std::filesystem::path& path, std::vector<uint8_t>& bytes)
{
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxRecordFileBytes) {
        return false;
    }
    std::ifstream stream(path, std::ios::binary);
    bytes.resize(static_cast<size_t>(size));
    return static_cast<bool>(stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)));
}

bool failWith(std::string* error, std::string why)
{
    if (error != nullptr) {
        *error = std::move(why);
    }
    return false;
}

}  // namespace

std::string DwgVersionWord(const std::filesystem::path& dwg)
{
    std::ifstream stream(dwg, std::ios::binary);
    char word[6] = {};
    if (!stream.read(word, sizeof word)) {
        return {};
    }
    return std::string(word, sizeof word);
}

bool ReadDwgFile(const std::filesystem::path& dwg, DxfDrawing& drawing, std::string* error, DxfReadWatch* watch)
{
    drawing = DxfDrawing{};
    if (DwgVersionWord(dwg) != "AC1015") {
        return failWith(error, "Only DWG files of version R2000 (AC1015) can be read.");
    }
    registerDrivers();
    // The driver's messages are taken here, not printed.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    CPLErrorReset();
    const char* const drivers[] = {"CAD", nullptr};
    GDALDatasetH dataset =
        GDALOpenEx(dwg.string().c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr);
    if (dataset == nullptr) {
        const std::string reason = CPLGetLastErrorMsg();
        CPLPopErrorHandler();
        return failWith(error, "GDAL cannot read the drawing" + (reason.empty() ? std::string(".") : ": " + reason));
    }
    RecordPool pool;
    std::vector<uint8_t> bytes;
    if (readFileBytes(dwg, bytes)) {
        ReadDwgCurveRecords(bytes, pool.records);
    }
    pool.reset();
    const int layers = GDALDatasetGetLayerCount(dataset);
    if (watch != nullptr) {
        // The driver knows its features' number without reading them.
        uint64_t total = 0;
        for (int i = 0; i < layers; ++i) {
            if (OGRLayerH source = GDALDatasetGetLayer(dataset, i)) {
                total += static_cast<uint64_t>(std::max<GIntBig>(0, OGR_L_GetFeatureCount(source, FALSE)));
            }
        }
        watch->totalBytes = total;
        watch->bytesRead = 0;
    }
    bool stopped = false;
    for (int i = 0; i < layers && !stopped; ++i) {
        OGRLayerH source = GDALDatasetGetLayer(dataset, i);
        if (source == nullptr) {
            continue;
        }
        DxfLayer& layer = drawing.layerNamed(OGR_L_GetName(source));
        OGR_L_ResetReading(source);
        while (OGRFeatureH feature = OGR_L_GetNextFeature(source)) {
            addFeature(feature, pool, layer, drawing.skipped);
            OGR_F_Destroy(feature);
            if (watch != nullptr) {
                ++watch->bytesRead;
                if (watch->stop) {
                    stopped = true;
                    break;
                }
            }
        }
    }
    GDALClose(dataset);
    CPLPopErrorHandler();
    if (stopped) {
        drawing = DxfDrawing{};
        return failWith(error, "The reading was stopped.");
    }
    applyLayerStates(pool.records.layers, drawing);
    return true;
}
