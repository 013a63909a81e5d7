#pragma once
// The compound-file wrapper the document and the sibling-file readers use:
// a root storage and a stack of open sub-storages whose top is current.
// Every operation reports failure by its result only.

#include <string>

#include "platform/archive.h"
#include "platform/compound_file.h"

// The operations are virtual so that a test can watch the order of a write.
class utSSFile {
public:
    utSSFile() = default;
    virtual ~utSSFile();
    utSSFile(const utSSFile&) = delete;
    utSSFile& operator=(const utSSFile&) = delete;

    // Close first (also when the new open fails), then open an existing file
    // for reading, or create (replace) one for writing. The mode flags are
    // those of structured storage; reading and writing follow the call.
    virtual bool Open(const std::string& path, uint32_t mode = STGM_READ | STGM_SHARE_EXCLUSIVE);
    virtual bool Create(const std::string& path, uint32_t mode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE);

    // Opens a sub-storage of the current storage and makes it current.
    virtual bool OpenStorage(const std::string& name, uint32_t mode = STGM_READ | STGM_SHARE_EXCLUSIVE);
    // Creates a sub-storage; with push it becomes current, otherwise it is
    // left empty.
    virtual bool CreateStorage(const std::string& name, bool push = true,
                       uint32_t mode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE);
    // Returns to the parent storage; false (and nothing happens) at the root.
    virtual bool CloseStorage();

    // Attach a stream of the current storage to the caller's stream file,
    // which the caller reads or writes through an archive and closes.
    virtual bool OpenStream(const std::string& name, OleStreamFile& stream, uint32_t mode = STGM_READ | STGM_SHARE_EXCLUSIVE);
    virtual bool CreateStream(const std::string& name, OleStreamFile& stream,
                      uint32_t mode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE);

    // Releases every storage down to the root; a created file is written
    // then. Succeeds on a closed wrapper too. False only when writing a
    // created file failed.
    virtual bool Close();
    // Gives up a created file: nothing is written, the file that was there
    // stays as it was. A file opened for reading just closes.
    virtual void Abandon();

    bool IsOpen() const { return m_open; }
    // Why the last Create or Close failed, in the system's words; empty when
    // nothing failed or the system gave no reason.
    const std::string& GetLastError() const { return m_file.lastError(); }
    const std::string& GetPath() const { return m_path; }
    // Storages on the stack (the root counts); 0 when closed.
    size_t GetDepth() const { return m_file.depth(); }
    // The children of the current storage of a file opened for reading.
    std::vector<CompoundEntry> ListCurrentStorage() const { return m_file.list(); }

private:
    bool m_open = false;
    std::string m_path;
    CompoundFile m_file;
};

// Opens a stream of the file's current storage and hands its archive to
// read; false (read not called) when the storage has no such stream.
// Archive errors go to the caller.
template <typename Read>
bool utReadStream(utSSFile& file, const char* name, Read&& read)
{
    OleStreamFile stream;
    if (!file.OpenStream(name, stream)) {
        return false;
    }
    Archive archive(stream, Archive::Mode::Load);
    read(archive);
    stream.Close();
    return true;
}

// True when the file is a compound file; false for any other file and for a
// path that does not exist.
bool utIsStorageFile(const std::string& path);
