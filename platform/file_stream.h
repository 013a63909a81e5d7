#pragma once
// Archives on plain files. Reading knows the file's length, so lengths and
// counts in the data are checked against it. Writing is safe: the bytes go
// to a temporary file in the target's folder, and commit() renames it over
// the target, so a failed save never destroys the file that was there.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/archive.h"

class FileStream : public ByteStream {
public:
    FileStream() = default;
    ~FileStream() override;  // discards an uncommitted write
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // Opens an existing file for reading; false when it cannot be read.
    bool open(const std::filesystem::path& path);
    // Starts writing a file that replaces path on commit(); false when the
    // temporary file cannot be made.
    bool create(const std::filesystem::path& path);
    // Flushes the written bytes and renames them over the target. False
    // (and the target untouched) on any failure.
    bool commit();
    // Closes a read, or throws away a write that was not committed.
    void close();

    bool isOpen() const { return m_file != nullptr; }

    size_t read(void* buffer, size_t size) override;
    void write(const void* buffer, size_t size) override;
    std::optional<uint64_t> remaining() const override;

private:
    std::FILE* m_file = nullptr;
    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    uint64_t m_size = 0;
    uint64_t m_position = 0;
    bool m_writing = false;
    bool m_failed = false;
};
