#pragma once
// The bytes of a DXF file made safe for dxflib before it reads them.
//
// dxflib trusts its input: a line longer than its line buffer stops its
// reader for ever (the stream fails without reaching its end), and a count a
// file declares (an LWPOLYLINE's vertices, a SPLINE's knots, control and fit
// points, a LEADER's vertices) is allocated and filled as given, so a few
// bytes can ask for gigabytes. Here a binary DXF is refused, over-long lines
// and lines holding a NUL (dxflib sees nothing past it) are cut to what
// dxflib takes, and every declared count is set to the items its entity
// really holds, its lines read as dxflib reads them (a count below them would
// make dxflib write the extra items over the last one). The result is handed
// to dxflib through a stream that reports how far it has read and can be
// stopped.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <streambuf>
#include <string>

// What a read of DXF bytes shares with the thread that watches it: the bytes
// read so far (of total) and a request to stop, after which the reader sees
// the end of its input.
struct DxfReadWatch {
    std::atomic<uint64_t> bytesRead{0};
    std::atomic<uint64_t> totalBytes{0};
    std::atomic<bool> stop{false};
    // The expansion of block inserts, in its budget's units: the least it
    // costs, counted from the block tree before anything is built, and what
    // building has spent so far.
    std::atomic<uint64_t> expansionCounted{0};
    std::atomic<uint64_t> expansionBuilt{0};
};

struct DxfInputRepairs {
    size_t cutLines = 0;       // lines longer than dxflib's buffer or holding a NUL, cut to what it sees
    size_t correctedCounts = 0;  // declared counts other than the items present
};

// The longest line, without its line end, that dxflib's reader takes whole.
constexpr size_t kDxfMaxLineLength = 1022;

// Checks and repairs DXF bytes in place; false with a reason for a file no
// repair makes readable (a binary DXF).
bool PrepareDxfBytes(std::string& bytes, DxfInputRepairs* repairs, std::string* error);

// Reads a whole file and prepares its bytes; false with a reason when it
// cannot be read or is refused.
bool ReadDxfBytes(const std::filesystem::path& path, std::string& bytes, DxfInputRepairs* repairs,
                  std::string* error);

// An input stream over bytes held elsewhere, handed out in slices so a
// watcher sees the progress and can stop the read between slices.
class DxfByteStream : public std::istream {
public:
    DxfByteStream(const std::string& bytes, DxfReadWatch* watch);

    // The bytes handed to the reader so far.
    uint64_t position() const { return m_buffer.position(); }

private:
    class Buffer : public std::streambuf {
    public:
        Buffer(const std::string& bytes, DxfReadWatch* watch);
        uint64_t position() const { return static_cast<uint64_t>(gptr() - m_begin); }

    protected:
        int_type underflow() override;
        pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
        pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

    private:
        void showFrom(size_t position);

        char* m_begin;
        size_t m_size;
        DxfReadWatch* m_watch;
    };
    Buffer m_buffer;
};
