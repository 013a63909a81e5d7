/*
 * Walks the storages of a compound model file in a fixed order and brings the results of its first
 * machining section into the open design. ImportZ3kFile constructs an ioZ3kDataReader, whose
 * constructor runs Read; readSections then opens each storage and passes it to a virtual hook. The
 * overridden hooks fill the reader's members, and ImportZ3kFile takes these over only after the
 * whole read has succeeded and the material check has passed. Failures inside the walk go through
 * fail, and exceptions from the archives are caught in Read and end there too, so the file is
 * closed on every path.
 */
#include "app/sibling_z3k_file.h"

#include "app/brantol_cad_doc.h"
#include "app/doc_file_commands.h"

#include <exception>
#include <new>
#include <utility>

#include "core/contour_group.h"
#include "core/parameter_list.h"
#include "generated/string_ids.h"
#include "machining/material_block.h"
#include "machining/toolpath.h"
#include "platform/archive.h"
#include "platform/message_service.h"
#include "platform/string_table.h"
#include "view3d/drawable_relief.h"

namespace {

// Any number outside the five kinds, 0 and negative ones included, gets the internal error text,
// so ReportError has a text for every int.
StringId kindText(int kind)
{
    switch (kind) {
    case ioZ3kFile::kOpenForReading:
        return IDS_FAILED_TO_OPEN_FILE_FOR_READING;
    case ioZ3kFile::kOpenForWriting:
        return IDS_FAILED_TO_OPEN_FILE_FOR_WRITING;
    case ioZ3kFile::kInvalidVersion:
        return IDS_INVALID_FILE_VERSION;
    case ioZ3kFile::kWritingData:
        return IDS_ERROR_WRITING_FILE_DATA;
    case ioZ3kFile::kReadingData:
        return IDS_ERROR_READING_FILE_DATA;
    default:
        return IDS_SIBLING_INTERNAL_ERROR;
    }
}

// The version every stream of a machining section starts with.
constexpr int32_t kSectionStreamVersion = 1;

}  // namespace

// Defined here and not in the header because destroying m_header needs the full utParameterList
// type, which the header only declares.
ioZ3kFile::~ioZ3kFile() = default;

// Only the answers of CheckHeader and ReadMachiningData can stop the read. The walk ignores what
// the other hooks return, so an override of those has to keep its own note of a failure.
bool ioZ3kFile::CheckHeader(int32_t, const utParameterList&) { return false; }
bool ioZ3kFile::ReadRelief(utSSFile&, int32_t, int32_t, uint8_t) { return true; }
bool ioZ3kFile::ReadTriangleModel(utSSFile&, int32_t, int32_t) { return true; }
bool ioZ3kFile::ReadMachiningData(utSSFile&, int32_t, int32_t) { return true; }
bool ioZ3kFile::ReadRotaryMachiningData(utSSFile&, int32_t, int32_t) { return true; }
bool ioZ3kFile::TakeDefaultData(std::unique_ptr<PersistentObject>) { return true; }
bool ioZ3kFile::ReadMaterialData(utSSFile&) { return true; }
bool ioZ3kFile::ReadApplicationData(utSSFile&) { return true; }

// Prints m_path, which Read sets. Kind 5 with code 600 gives the reading error text, the path and
// "[600]".
void ioZ3kFile::ReportError(int kind, int code)
{
    const std::string text =
        appString(kindText(kind)) + "\r\n\r\n" + m_path + "\r\n[" + std::to_string(code) + "]";
    showPlainMessage(text, MB_OK);
}

void ioZ3kFile::CloseFile()
{
    m_file.Close();
    m_header.reset();
}

// Always answers false, so a caller can report, close and leave in one return statement. It closes
// the whole file, which is why the failing branches do not close their nested storages first.
bool ioZ3kFile::fail(int kind, int code)
{
    ReportError(kind, code);
    CloseFile();
    return false;
}

// A false answer does not mean that block is untouched: the material is copied early, and a later
// section can still fail.
bool ioZ3kFile::Read(const std::string& path, mcMaterialBlock* block)
{
    // Set before opening, because the box for a failed open already shows it.
    m_path = path;
    if (!m_file.Open(path, STGM_READ | STGM_SHARE_EXCLUSIVE)) {
        return fail(kOpenForReading, kCodeOpen);
    }
    bool read = false;
    try {
        read = readSections(block);
    } catch (const std::exception&) {
        // Archive, text-exception and allocation failures alike.
        return fail(kReadingData, kCodeException);
    }
    // On a false answer fail has closed the file already, so only success needs closing here.
    if (read) {
        CloseFile();
    }
    return read;
}

// Each failure has shown its box and closed the file when this answers false.
bool ioZ3kFile::readSections(mcMaterialBlock* block)
{
    int32_t headerVersion = 0;
    const bool hasVersion = utReadStream(m_file, "Version", [&](Archive& archive) {
        archive >> headerVersion;
        m_header.reset(archive.ReadOwnedObjectAs<utParameterList>());
    });
    if (!hasVersion) {
        return fail(kReadingData, kCodeNoVersion);
    }
    // A missing "Version" stream gives code 300 above; a stream without a header object, or with
    // one the hook refuses, gives 200 here.
    if (!m_header || !CheckHeader(headerVersion, *m_header)) {
        return fail(kInvalidVersion, kCodeHeader);
    }

    // Without a block the storage is not even opened, and ReadMaterialData is not called either.
    // When the stream is missing or holds no object, the caller's block keeps its values.
    if (block != nullptr && m_file.OpenStorage("MaterialData")) {
        utReadStream(m_file, "MaterialBlock", [&](Archive& archive) {
            int32_t version = 0;
            archive >> version;
            std::unique_ptr<mcMaterialBlock> material(archive.ReadOwnedObjectAs<mcMaterialBlock>());
            if (material) {
                *block = *material;
            }
        });
        ReadMaterialData(m_file);
        m_file.CloseStorage();
    }

    // The relief and triangle storages lie inside this one, so each open needs its own close to
    // get back to the parent before the next open. Either may be absent, but one that is present
    // must have its info stream.
    if (m_file.OpenStorage("ModelData")) {
        if (m_file.OpenStorage("ReliefData")) {
            int32_t first = 0;
            int32_t second = 0;
            uint8_t flag = 0;
            if (!utReadStream(m_file, "ReliefInfo", [&](Archive& archive) { archive >> first >> second >> flag; })) {
                return fail(kReadingData, kCodeNoReliefInfo);
            }
            ReadRelief(m_file, first, second, flag);
            m_file.CloseStorage();
        }
        if (m_file.OpenStorage("TriangleModelData")) {
            int32_t first = 0;
            int32_t second = 0;
            if (!utReadStream(m_file, "TriangleModelInfo", [&](Archive& archive) { archive >> first >> second; })) {
                return fail(kReadingData, kCodeNoTriangleModelInfo);
            }
            ReadTriangleModel(m_file, first, second);
            m_file.CloseStorage();
        }
        m_file.CloseStorage();
    }

    if (m_file.OpenStorage("MachiningData")) {
        int32_t version = 0;
        int32_t count = 0;
        // A missing info stream merely skips the section; the read fails only when the hook itself
        // refuses.
        if (utReadStream(m_file, "MachiningDataInfo", [&](Archive& archive) { archive >> version >> count; }) &&
            !ReadMachiningData(m_file, version, count)) {
            return fail(kReadingData, kCodeMachiningData);
        }
        m_file.CloseStorage();
    }

    if (m_file.OpenStorage("RotaryMachiningData")) {
        int32_t first = 0;
        int32_t second = 0;
        if (utReadStream(m_file, "RotaryMachiningDataInfo", [&](Archive& archive) { archive >> first >> second; })) {
            ReadRotaryMachiningData(m_file, first, second);
        }
        m_file.CloseStorage();
    }

    if (m_file.OpenStorage("ClassData")) {
        std::unique_ptr<PersistentObject> defaults;
        const bool hasDefaults = utReadStream(m_file, "DefaultData", [&](Archive& archive) {
            int32_t version = 0;
            archive >> version;
            defaults.reset(archive.ReadOwnedObject(nullptr));
        });
        if (hasDefaults) {
            TakeDefaultData(std::move(defaults));
        }
        m_file.CloseStorage();
    }

    // The one storage that a file must have. It comes last, so a reader's members may already be
    // filled when its absence fails the read.
    if (!m_file.OpenStorage("ApplicationData")) {
        return fail(kReadingData, kCodeNoApplicationData);
    }
    ReadApplicationData(m_file);
    m_file.CloseStorage();
    return true;
}

ioZ3kDataReader::ioZ3kDataReader(const std::string& path, mcMaterialBlock* block)
{
    // Called in the constructor's body, where the members are ready and virtual calls reach this
    // class's overrides. A class derived from this one would not get its own hooks called from
    // here.
    m_failed = !Read(path, block);
}

ioZ3kDataReader::~ioZ3kDataReader() = default;

// Any header passes, so the header error remains only for a file whose header object is missing.
bool ioZ3kDataReader::CheckHeader(int32_t, const utParameterList&) { return true; }

// A false answer ends the whole read with code 1200. A count of 0 is accepted and leaves the
// reader empty, 1 to 4 read section 0 alone, and 5 or more is refused.
bool ioZ3kDataReader::ReadMachiningData(utSSFile& file, int32_t version, int32_t count)
{
    if (version != 1) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    if (count < 0 || count > kMaxSections) {
        return false;
    }
    if (!file.OpenStorage("MachiningData_0")) {
        return false;
    }
    // The result is held until the storage is closed, so that the caller is back in
    // "MachiningData" on success and on failure.
    const bool read = readMachiningSection(file);
    file.CloseStorage();
    return read;
}

// Reads six streams in a fixed order and stops at the first whose version is not 1. A stream that
// is absent counts as accepted and leaves its member empty.
bool ioZ3kDataReader::readMachiningSection(utSSFile& file)
{
    // Shared by all calls of section and never reset, so one foreign version makes the whole chain
    // below false.
    bool laterVersion = false;
    // Reads a stream's version and, when it is ours, its content.
    auto section = [&](const char* name, auto&& content) {
        utReadStream(file, name, [&](Archive& archive) {
            int32_t version = 0;
            archive >> version;
            if (version != kSectionStreamVersion) {
                laterVersion = true;
                return;
            }
            content(archive);
        });
        return !laterVersion;
    };
    auto toolpath = [&](Archive& archive) {
        std::unique_ptr<mcToolpath> read(archive.ReadOwnedObjectAs<mcToolpath>());
        if (read) {
            m_toolpaths.push_back(std::move(read));
        }
    };
    // Kept apart from laterVersion because a side whose last number is not 0 refuses the section
    // without the message about a later version.
    bool sideRefused = false;
    const bool allOurs =
        section("Relief", [&](Archive& archive) { m_relief.reset(archive.ReadOwnedObjectAs<rlfDrawableRelief>()); }) &&
        section("Boundary", [&](Archive& archive) { m_boundary.reset(archive.ReadOwnedObjectAs<vdContourGroup>()); }) &&
        section("Roughing_0", toolpath) && section("Finishing_0", toolpath) && section("CutOut_0", toolpath) &&
        section("MachiningSideInfo", [&](Archive& archive) {
            std::string sideName;
            int32_t dropped = 0;
            int32_t last = 0;
            archive >> sideName >> dropped >> m_side >> last;
            sideRefused = last != 0;
        });
    if (!allOurs) {
        showPlainMessage(appString(IDS_UNSUPPORTED_LATER_VERSION), MB_OK);
        return false;
    }
    return !sideRefused;
}

// A file without toolpaths is refused even when it holds a relief or a boundary. The material is
// compared only after the full read, but nothing has reached the design by then.
bool BrantolCadDoc::ImportZ3kFile(const std::string& path)
{
    if (path.empty() || FileKindOf(path) != ".z3k") {
        return false;
    }
    mcMaterialBlock material;
    ioZ3kDataReader reader(path, &material);
    if (reader.Failed() || reader.Toolpaths().empty()) {
        return false;
    }
    if (!CheckImportedMaterial(material)) {
        return false;
    }
    // Needs a named vector, since AddImportedToolpaths takes it by reference and empties it.
    std::vector<std::unique_ptr<mcToolpath>> toolpaths = reader.TakeToolpaths();
    return AddImportedToolpaths(path, reader.TakeRelief(), material.InMM(), reader.TakeBoundary(), toolpaths);
}
