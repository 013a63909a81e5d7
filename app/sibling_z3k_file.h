#pragma once
// The model files (".z3k") of the sibling 3D-machining product: an OLE
// compound file of sections, read here only for the machining results of
// its first machining section (the relief, the boundary of the machined
// area and up to three toolpaths).
//
// ioZ3kFile walks the sections and hands each to a hook; every hook reads
// nothing in this class, and CheckHeader refuses every file, so only a
// reader that overrides it reads anything. ioZ3kDataReader is that reader.
// A failure shows the reader's error box (a kind text, the path and a code)
// and the whole read gives false.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ss_file.h"

class mcMaterialBlock;
class mcToolpath;
class PersistentObject;
class rlfDrawableRelief;
class utParameterList;
class vdContourGroup;

class ioZ3kFile {
public:
    // The kinds of the error box, each with its text; a kind above the last
    // says "Internal Error".
    enum ErrorKind : int {
        kOpenForReading = 1,
        kOpenForWriting = 2,
        kInvalidVersion = 3,
        kWritingData = 4,
        kReadingData = 5,
    };
    // The codes of the error box: where the read stopped.
    enum ErrorCode : int {
        kCodeException = 1,
        kCodeOpen = 100,
        kCodeHeader = 200,
        kCodeNoVersion = 300,
        kCodeNoReliefInfo = 600,
        kCodeNoTriangleModelInfo = 800,
        kCodeMachiningData = 1200,
        kCodeNoApplicationData = 1800,
    };

    ioZ3kFile() = default;
    virtual ~ioZ3kFile();
    ioZ3kFile(const ioZ3kFile&) = delete;
    ioZ3kFile& operator=(const ioZ3kFile&) = delete;

    // Reads the file section by section through the hooks; the material
    // block read, when the file has one and block is given, is copied into
    // block. False after the error box; the file is closed either way.
    bool Read(const std::string& path, mcMaterialBlock* block);

    // The hooks, in the order Read calls them. CheckHeader refuses here;
    // the others read nothing and agree.
    virtual bool CheckHeader(int32_t headerVersion, const utParameterList& header);
    virtual bool ReadRelief(utSSFile& file, int32_t first, int32_t second, uint8_t flag);
    virtual bool ReadTriangleModel(utSSFile& file, int32_t first, int32_t second);
    // The current storage is "MachiningData".
    virtual bool ReadMachiningData(utSSFile& file, int32_t version, int32_t count);
    virtual bool ReadRotaryMachiningData(utSSFile& file, int32_t first, int32_t second);
    // Takes the "DefaultData" object over; deletes it here.
    virtual bool TakeDefaultData(std::unique_ptr<PersistentObject> object);
    virtual bool ReadMaterialData(utSSFile& file);
    virtual bool ReadApplicationData(utSSFile& file);
    // The error box: the kind's text, a blank line, the path and "[code]",
    // in the framework's OK box.
    virtual void ReportError(int kind, int code);

    // Closes the compound file and drops the header list.
    void CloseFile();

    const std::string& GetPath() const { return m_path; }

private:
    bool fail(int kind, int code);
    bool readSections(mcMaterialBlock* block);

    std::string m_path;
    utSSFile m_file;
    std::unique_ptr<utParameterList> m_header;
};

// Reads a whole model file at construction for its first machining
// section: the relief, the boundary, and the toolpaths of "Roughing_0",
// "Finishing_0" and "CutOut_0" in that order. What the caller takes is
// no longer the reader's.
class ioZ3kDataReader : public ioZ3kFile {
public:
    // Machining sections a file may have; only the first is read.
    static constexpr int32_t kMaxSections = 4;

    // block, when given, receives the file's material block.
    ioZ3kDataReader(const std::string& path, mcMaterialBlock* block);
    ~ioZ3kDataReader() override;

    bool CheckHeader(int32_t headerVersion, const utParameterList& header) override;
    bool ReadMachiningData(utSSFile& file, int32_t version, int32_t count) override;

    bool Failed() const { return m_failed; }
    const std::vector<std::unique_ptr<mcToolpath>>& Toolpaths() const { return m_toolpaths; }
    std::vector<std::unique_ptr<mcToolpath>> TakeToolpaths() { return std::move(m_toolpaths); }
    const rlfDrawableRelief* Relief() const { return m_relief.get(); }
    std::unique_ptr<rlfDrawableRelief> TakeRelief() { return std::move(m_relief); }
    const vdContourGroup* Boundary() const { return m_boundary.get(); }
    std::unique_ptr<vdContourGroup> TakeBoundary() { return std::move(m_boundary); }
    int32_t SideValue() const { return m_side; }

private:
    bool readMachiningSection(utSSFile& file);

    std::vector<std::unique_ptr<mcToolpath>> m_toolpaths;
    std::unique_ptr<rlfDrawableRelief> m_relief;
    std::unique_ptr<vdContourGroup> m_boundary;
    int32_t m_side = 0;
    bool m_failed = true;
};
