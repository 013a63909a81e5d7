#pragma once
// The sibling products' files as tests write them: a ".z3k" model file, a
// ".z3n" toolpath file and a ".pqw" photo-carving file, each from a
// description whose defaults make a small valid file, so that a case names
// only what it changes. The layouts are the readers' tables; every number
// goes through our own archive and compound file.

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QBuffer>
#include <QImage>

#include "core/contour.h"
#include "core/contour_group.h"
#include "core/parameter_list.h"
#include "machining/material_block.h"
#include "machining/move_block_builder.h"
#include "machining/tool_shapes.h"
#include "machining/toolpath.h"
#include "platform/archive.h"
#include "platform/compound_file.h"
#include "support/shape_builders.h"
#include "support/tool_builders.h"
#include "view3d/drawable_relief.h"

namespace sibling {

inline std::unique_ptr<vdContourGroup> boundary(double x, double y, double size)
{
    auto group = std::make_unique<vdContourGroup>(true);
    group->AddContour(testshape::drawnSquare(x, y, size));
    return group;
}

// A toolpath that cuts once around a square at the depth: home, cut start,
// rapid above the corner, plunge, four feeds, retract, cut end, end record.
inline std::unique_ptr<mcToolpath> squareToolpath(const std::string& name, double x, double y, double size,
                                                  double depth, std::unique_ptr<mcTool> tool = nullptr)
{
    if (!tool) {
        tool = testtool::endMill(6.0);
    }
    auto toolpath = std::make_unique<mcToolpath>(name, std::move(tool), mcToolpathPosData(), nullptr);
    const float safe = 5.0f;
    const float z = float(-depth);
    const auto fx = float(x);
    const auto fy = float(y);
    const auto fs = float(size);
    std::vector<uint8_t> block = mcBuildMoveBlock([&](uint8_t* buffer) {
        mcMoveBlockBuilder b(*toolpath, buffer);
        b.Point(mcRecordStart, {0, 0, 20, 0});
        b.Marker(mcRecordCutStart);
        b.Move(mcRecordRapid, {fx, fy, safe, 0});
        b.Move(mcRecordPlunge, {fx, fy, z, 0});
        b.Move(mcRecordFeed, {fx + fs, fy, z, 0});
        b.Move(mcRecordFeed, {fx + fs, fy + fs, z, 0});
        b.Move(mcRecordFeed, {fx, fy + fs, z, 0});
        b.Move(mcRecordFeed, {fx, fy, z, 0});
        b.Move(mcRecordRetract, {fx, fy, safe, 0});
        b.Marker(mcRecordCutEnd);
        b.Point(mcRecordEnd, {0, 0, 20, 0});
        return b.Offset();
    });
    toolpath->SetMoves(std::move(block));
    return toolpath;
}

// A relief of columns x rows cells over width x height whose cell (x, y)
// takes height(x, y) (rlfEmptyHeight for an empty cell).
inline std::unique_ptr<rlfDrawableRelief> relief(int columns, int rows, float width, float height,
                                                 const std::function<float(int, int)>& heightAt)
{
    auto made = std::make_unique<rlfDrawableRelief>(columns, rows, width, height);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            made->SetHeightAt(x, y, heightAt(x, y));
        }
    }
    made->InvalidateZRange();
    return made;
}

inline mcMaterialBlock material(bool inMM, int32_t zOrigin = 0, double thickness = 19.0, double width = 200.0,
                                double height = 100.0)
{
    mcMaterialBlock block;
    block.Set(inMM, width, height, thickness, 0, {0.0, 0.0}, zOrigin);
    return block;
}

// Writes one stream of the current storage through an archive.
inline bool writeStream(CompoundFile& file, const std::string& name, const std::function<void(Archive&)>& write)
{
    OleStreamFile stream;
    if (!file.createStream(name, stream)) {
        return false;
    }
    Archive archive(stream, Archive::Mode::Store);
    write(archive);
    stream.Close();
    return true;
}

// A storage with one empty stream, where a reader only looks for the storage.
inline bool writeMarkerStorage(CompoundFile& file, const std::string& name)
{
    if (!file.createStorage(name, true)) {
        return false;
    }
    const bool written = writeStream(file, "Marker", [](Archive& archive) { archive << int32_t(0); });
    file.closeStorage();
    return written;
}

// --- ".z3k" -------------------------------------------------------------------

struct Z3kFile {
    bool version = true;
    bool header = true;  // false: the null tag instead of the header list
    bool applicationData = true;
    std::optional<mcMaterialBlock> material = sibling::material(true);
    bool machining = true;
    int32_t machiningVersion = 1;
    int32_t count = 1;
    // Stream version of a machining stream, by name (1 when absent).
    std::map<std::string, int32_t> streamVersions;
    std::unique_ptr<rlfDrawableRelief> relief;
    std::unique_ptr<vdContourGroup> boundary;
    // Stream name ("Roughing_0", "Finishing_0", "CutOut_0") and toolpath.
    std::vector<std::pair<std::string, std::unique_ptr<mcToolpath>>> toolpaths;
    std::optional<int32_t> sideLast = 0;  // nullopt: no "MachiningSideInfo"
    // "ModelData" sub-storages whose info streams are left out.
    bool reliefDataWithoutInfo = false;
    // A "DefaultData" object (the class is never used).
    bool defaultData = true;

    bool write(const std::string& path) const
    {
        CompoundFile file;
        if (!file.create(path)) {
            return false;
        }
        if (version) {
            utParameterList list;
            list.SetString("Product", "Ostrek");
            writeStream(file, "Version", [&](Archive& archive) {
                archive << int32_t(3);
                archive.WriteObject(header ? &list : nullptr);
            });
        }
        if (material) {
            file.createStorage("MaterialData", true);
            writeStream(file, "MaterialBlock", [&](Archive& archive) {
                archive << int32_t(1);
                archive.WriteObject(&*material);
            });
            file.closeStorage();
        }
        if (reliefDataWithoutInfo) {
            file.createStorage("ModelData", true);
            writeMarkerStorage(file, "ReliefData");
            file.closeStorage();
        } else {
            file.createStorage("ModelData", true);
            file.createStorage("ReliefData", true);
            writeStream(file, "ReliefInfo", [](Archive& archive) { archive << int32_t(1) << int32_t(2) << uint8_t(1); });
            file.closeStorage();
            file.closeStorage();
        }
        if (machining) {
            file.createStorage("MachiningData", true);
            writeStream(file, "MachiningDataInfo", [&](Archive& archive) { archive << machiningVersion << count; });
            for (int section = 0; section < std::max(count, 1); ++section) {
                file.createStorage("MachiningData_" + std::to_string(section), true);
                writeSection(file, section);
                file.closeStorage();
            }
            file.closeStorage();
        }
        if (defaultData) {
            file.createStorage("ClassData", true);
            utParameterList defaults;
            writeStream(file, "DefaultData", [&](Archive& archive) {
                archive << int32_t(1);
                archive.WriteObject(&defaults);
            });
            file.closeStorage();
        }
        if (applicationData) {
            writeMarkerStorage(file, "ApplicationData");
        }
        return file.close();
    }

private:
    int32_t versionOf(const std::string& name) const
    {
        const auto found = streamVersions.find(name);
        return found == streamVersions.end() ? 1 : found->second;
    }

    void writeSection(CompoundFile& file, int section) const
    {
        if (section > 0) {
            // Later sections carry toolpaths of their own, never read.
            auto extra = squareToolpath("Section " + std::to_string(section), 0, 0, 5, 1);
            writeStream(file, "Roughing_0", [&](Archive& archive) {
                archive << int32_t(1);
                archive.WriteObject(extra.get());
            });
            return;
        }
        if (relief) {
            writeStream(file, "Relief", [&](Archive& archive) {
                archive << versionOf("Relief");
                archive.WriteObject(relief.get());
            });
        }
        if (boundary) {
            writeStream(file, "Boundary", [&](Archive& archive) {
                archive << versionOf("Boundary");
                archive.WriteObject(boundary.get());
            });
        }
        for (const auto& entry : toolpaths) {
            writeStream(file, entry.first, [&](Archive& archive) {
                archive << versionOf(entry.first);
                archive.WriteObject(entry.second.get());
            });
        }
        if (sideLast) {
            writeStream(file, "MachiningSideInfo", [&](Archive& archive) {
                archive << versionOf("MachiningSideInfo") << std::string("Top") << int32_t(0) << int32_t(1) << *sideLast;
            });
        }
    }
};

// --- ".z3n" -------------------------------------------------------------------

// The heights block of "ViewData": two floats and a 16-bit code per cell,
// compressed with zlib; code 0 is an empty cell.
inline std::vector<uint8_t> heightsBlock(float lowest, float range, const std::vector<uint16_t>& codes)
{
    std::vector<uint8_t> plain(8 + 2 * codes.size());
    std::memcpy(plain.data(), &lowest, 4);
    std::memcpy(plain.data() + 4, &range, 4);
    for (size_t i = 0; i < codes.size(); ++i) {
        plain[8 + 2 * i] = uint8_t(codes[i] & 0xFF);
        plain[9 + 2 * i] = uint8_t(codes[i] >> 8);
    }
    uLongf size = compressBound(uLong(plain.size()));
    std::vector<uint8_t> packed(size);
    compress(packed.data(), &size, plain.data(), uLong(plain.size()));
    packed.resize(size);
    return packed;
}

struct Z3nFile {
    mcMaterialBlock material = sibling::material(true);
    int32_t positionVersion = 1;
    bool versionData = true;
    int32_t blockVersion = 1;
    int32_t layout = 1;
    int32_t units = -1;
    int32_t columns = 4;
    int32_t rows = 3;
    float width = 40.0f;
    float height = 30.0f;
    gePoint3 origin{10.0, 20.0, 0.0};
    // The cells' codes, row by row (empty: all 1); null: no "ReliefData".
    std::optional<std::vector<uint16_t>> codes = std::vector<uint16_t>{};
    float lowest = 0.0f;
    float range = 6.5f;
    std::unique_ptr<vdContourGroup> boundary;
    bool vectorData = true;
    bool toolpathData = true;
    // Null entries are written as the null tag.
    std::vector<std::unique_ptr<mcToolpath>> toolpaths;
    // A count written larger than the objects that follow (a cut-short stream).
    std::optional<int32_t> countOverride;

    bool write(const std::string& path) const
    {
        CompoundFile file;
        if (!file.create(path)) {
            return false;
        }
        file.createStorage("PositionData", true);
        writeStream(file, "Position", [&](Archive& archive) {
            archive << positionVersion;
            const_cast<mcMaterialBlock&>(material).Serialize(archive);
            archive << uint8_t(1) << 2.5;
        });
        file.closeStorage();
        if (versionData) {
            file.createStorage("VersionData", true);
            writeStream(file, "Version", [&](Archive& archive) {
                archive << blockVersion << std::string("Pemrod") << int32_t(7) << int32_t(8) << std::string("a")
                        << std::string("b") << uint8_t(1) << layout << int32_t(0) << int32_t(0) << columns << rows
                        << units << width << height << float(origin.x) << float(origin.y) << float(origin.z);
            });
            file.closeStorage();
        }
        if (codes) {
            std::vector<uint16_t> cells = *codes;
            if (cells.empty()) {
                cells.assign(size_t(columns) * size_t(rows), 1);
            }
            const std::vector<uint8_t> block = heightsBlock(lowest, range, cells);
            file.createStorage("ReliefData", true);
            writeStream(file, "ViewData", [&](Archive& archive) {
                archive << int32_t(block.size());
                archive.Write(block.data(), block.size());
            });
            file.closeStorage();
        }
        if (vectorData) {
            file.createStorage("VectorData", true);
            writeStream(file, "Boundary", [&](Archive& archive) {
                archive << int32_t(1);
                archive.WriteObject(boundary.get());
            });
            file.closeStorage();
        }
        if (toolpathData) {
            file.createStorage("ToolpathData", true);
            writeStream(file, "Toolpath", [&](Archive& archive) {
                archive << countOverride.value_or(int32_t(toolpaths.size()));
                for (const auto& toolpath : toolpaths) {
                    archive.WriteObject(toolpath.get());
                }
            });
            file.closeStorage();
        }
        return file.close();
    }
};

// --- ".pqw" -------------------------------------------------------------------

// A picture file of the format ("BMP", "PNG", "JPG", "GIF", "TIFF").
inline std::vector<uint8_t> pictureBytes(const QImage& picture, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return {bytes.begin(), bytes.end()};
}

struct PqwFile {
    mcMaterialBlock material = sibling::material(true);
    std::unique_ptr<rlfDrawableRelief> mask;
    std::vector<uint8_t> picture;
    int32_t pictureFormat = 0;
    std::unique_ptr<mcToolpath> toolpath;
    bool toolpathData = true;
    // A needed stream of "LumetraData" left out.
    std::string missing;

    bool write(const std::string& path) const
    {
        CompoundFile file;
        if (!file.create(path)) {
            return false;
        }
        file.createStorage("LumetraData", true);
        for (const char* name : {"Data", "Simulation", "ToolpathParameters", "Tools"}) {
            if (missing != name) {
                writeStream(file, name, [](Archive& archive) { archive << int32_t(1); });
            }
        }
        if (missing != "MaterialSize") {
            writeStream(file, "MaterialSize",
                        [&](Archive& archive) { const_cast<mcMaterialBlock&>(material).Serialize(archive); });
        }
        file.closeStorage();
        file.createStorage("ReliefData", true);
        writeStream(file, "ImageRelief", [&](Archive& archive) { archive.WriteObject(mask.get()); });
        file.closeStorage();
        file.createStorage("ImageData", true);
        writeStream(file, "Image", [&](Archive& archive) {
            archive << pictureFormat << int32_t(picture.size());
            archive.Write(picture.data(), picture.size());
        });
        file.closeStorage();
        if (toolpathData) {
            file.createStorage("ToolpathData", true);
            writeStream(file, "Toolpath", [&](Archive& archive) {
                archive << int32_t(1);
                archive.WriteObject(toolpath.get());
            });
            file.closeStorage();
        }
        return file.close();
    }
};

// --- Small valid files ---------------------------------------------------------

// A small valid file of each kind: a relief, a boundary and a toolpath in a
// model file; a boundary and a toolpath in a toolpath file; a mask, a
// picture and a toolpath in a photo-carving file. False when it could not
// be written.
inline bool writeSmallModel(const std::string& path)
{
    Z3kFile z3k;
    z3k.relief = relief(20, 18, 10.0f, 9.0f, [](int x, int y) { return float((x * y) % 7); });
    z3k.boundary = boundary(0, 0, 10);
    z3k.toolpaths.emplace_back("Roughing_0", squareToolpath("Roughing", 1, 1, 5, 1));
    return z3k.write(path);
}

inline bool writeSmallToolpaths(const std::string& path)
{
    Z3nFile z3n;
    z3n.boundary = boundary(10, 20, 40);
    z3n.toolpaths.push_back(squareToolpath("Profile", 10, 20, 40, 6));
    return z3n.write(path);
}

inline bool writeSmallPhoto(const std::string& path)
{
    PqwFile pqw;
    pqw.mask = relief(3, 2, 3.0f, 2.0f, [](int, int) { return 0.0f; });
    QImage picture(3, 2, QImage::Format_RGB888);
    picture.fill(Qt::gray);
    pqw.picture = pictureBytes(picture, "BMP");
    pqw.toolpath = squareToolpath("Photo", 1, 1, 5, 1);
    return pqw.write(path);
}

}  // namespace sibling
