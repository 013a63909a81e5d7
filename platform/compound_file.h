#pragma once
// OLE compound files (structured storage) on libgsf: a root storage with
// sub-storages and streams, the format of the design file. A CompoundFile is
// opened for reading or created for writing (libgsf cannot change a file in
// place); a stack of open storages has the current one on top.
//
// Names follow the format's rules: at most 31 UTF-16 units, none of
// "/ \ : !", compared without regard to case. Paths hold at most 259
// characters. A created file is written to a temporary file next to the
// target and renamed over it when the root is closed, so a failed save
// leaves the old file as it was.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/archive.h"

// Access mode flags of structured storage, passed through by the callers.
inline constexpr uint32_t STGM_READ = 0x00000000;
inline constexpr uint32_t STGM_WRITE = 0x00000001;
inline constexpr uint32_t STGM_READWRITE = 0x00000002;
inline constexpr uint32_t STGM_SHARE_DENY_NONE = 0x00000040;
inline constexpr uint32_t STGM_SHARE_DENY_READ = 0x00000030;
inline constexpr uint32_t STGM_SHARE_DENY_WRITE = 0x00000020;
inline constexpr uint32_t STGM_SHARE_EXCLUSIVE = 0x00000010;
inline constexpr uint32_t STGM_DIRECT = 0x00000000;
inline constexpr uint32_t STGM_TRANSACTED = 0x00010000;
inline constexpr uint32_t STGM_CREATE = 0x00001000;

class CompoundFile;

// One stream of a compound file, read or written through an archive (the
// framework's OLE stream file). Reading knows its length; writing appends.
class OleStreamFile : public ByteStream {
public:
    OleStreamFile();
    ~OleStreamFile() override;
    OleStreamFile(const OleStreamFile&) = delete;
    OleStreamFile& operator=(const OleStreamFile&) = delete;

    size_t read(void* buffer, size_t size) override;
    void write(const void* buffer, size_t size) override;
    std::optional<uint64_t> remaining() const override;

    bool isOpen() const;
    // Total length of a stream opened for reading; bytes written so far otherwise.
    uint64_t GetLength() const;
    // Finishes the stream (a written stream is complete only once closed).
    void Close();

private:
    friend class CompoundFile;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// A child of the current storage, as listed.
struct CompoundEntry {
    std::string name;
    bool isStorage = false;
    uint64_t size = 0;  // streams only
};

class CompoundFile {
public:
    CompoundFile();
    ~CompoundFile();  // closes
    CompoundFile(const CompoundFile&) = delete;
    CompoundFile& operator=(const CompoundFile&) = delete;

    // Close first, then open or create; false (and closed) on failure.
    bool open(const std::string& path);
    bool create(const std::string& path);
    // Writes a created file (renaming it into place) and releases everything.
    // False when a created file could not be written.
    bool close();
    // Drops a created file unwritten: the temporary file goes and whatever
    // the path held before stays as it was. Reading: as close.
    void abandon();

    bool isOpen() const;
    // Why the last create or close failed, in the system's words ("Permission
    // denied"); empty when it gave none or nothing failed.
    const std::string& lastError() const;
    // Number of storages on the stack: 1 for the root alone, 0 when closed.
    size_t depth() const;

    bool openStorage(const std::string& name);
    // Creates a sub-storage; with push it becomes current, else it stays empty.
    bool createStorage(const std::string& name, bool push);
    // Pops the current storage; false at the root.
    bool closeStorage();

    bool openStream(const std::string& name, OleStreamFile& stream);
    bool createStream(const std::string& name, OleStreamFile& stream);

    // The children of the current storage (reading only), in file order.
    std::vector<CompoundEntry> list() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// True when the file starts with the compound-file header.
bool isCompoundFile(const std::string& path);

// Whether a name may name a storage or stream.
bool isValidCompoundName(const std::string& name);
