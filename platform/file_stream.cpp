/*
 * Backs an archive with one plain file at a time, open either for reading or for writing. A read
 * takes the file's size in open() and counts its position, from which remaining() tells what is
 * left. A write runs create(), then write() as often as needed, then commit(); until commit()
 * renames them, the bytes live in a temporary file, which close(), and so the destructor, removes.
 */
#include "platform/file_stream.h"

#include <fcntl.h>
#include <unistd.h>

FileStream::~FileStream()
{
    close();
}

bool FileStream::open(const std::filesystem::path& path)
{
    close();
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    m_file = std::fopen(path.c_str(), "rb");
    if (m_file == nullptr) {
        return false;
    }
    m_size = std::filesystem::file_size(path, error);
    if (error) {
        close();
        return false;
    }
    m_position = 0;
    m_writing = false;
    return true;
}

bool FileStream::create(const std::filesystem::path& path)
{
    close();
    // Saving through a symbolic link saves over the file it points to, in
    // that file's folder; renaming over the link would replace it.
    std::filesystem::path target = path;
    std::error_code error;
    // Follows links by hand, a relative one from the folder of the link that holds it: /a/link to
    // ../b/x gives /a/../b/x. The limit of 40 ends a loop of links, which the check below then
    // refuses. A dangling link leads to its missing target, and that is the file created.
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(std::filesystem::symlink_status(target, error));
         ++hops) {
        std::filesystem::path next = std::filesystem::read_symlink(target, error);
        if (error)
            return false;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(target, error)))
        return false;
    std::filesystem::path folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkstemp writes the name it chose into pattern, so pattern names the real file from here on.
    int descriptor = mkstemp(pattern.data());
    if (descriptor < 0) {
        return false;
    }
    m_file = fdopen(descriptor, "wb");
    if (m_file == nullptr) {
        ::close(descriptor);
        std::filesystem::remove(pattern);
        return false;
    }
    m_target = target;
    m_temporary = pattern;
    m_writing = true;
    m_failed = false;
    m_size = 0;
    return true;
}

bool FileStream::commit()
{
    if (m_file == nullptr || !m_writing) {
        return false;
    }
    bool ok = !m_failed && std::fflush(m_file) == 0 && fsync(fileno(m_file)) == 0;
    // fclose stands first so that the file is closed even after an earlier failure.
    ok = std::fclose(m_file) == 0 && ok;
    m_file = nullptr;
    if (ok) {
        // Keep the permissions an existing target had.
        std::error_code error;
        auto status = std::filesystem::status(m_target, error);
        // mkstemp gives access to the owner alone, so a new target, whose status cannot be read,
        // gets 0644 instead.
        std::filesystem::permissions(m_temporary,
                                     error ? std::filesystem::perms(0644) : status.permissions(), error);
        ok = std::rename(m_temporary.c_str(), m_target.c_str()) == 0;
    }
    if (!ok) {
        std::error_code ignored;
        std::filesystem::remove(m_temporary, ignored);
    }
    m_writing = false;
    m_temporary.clear();
    return ok;
}

void FileStream::close()
{
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (m_writing && !m_temporary.empty()) {
        std::error_code ignored;
        std::filesystem::remove(m_temporary, ignored);
    }
    m_writing = false;
    m_temporary.clear();
}

size_t FileStream::read(void* buffer, size_t size)
{
    if (m_file == nullptr || m_writing) {
        return 0;
    }
    size_t count = std::fread(buffer, 1, size, m_file);
    m_position += count;
    return count;
}

void FileStream::write(const void* buffer, size_t size)
{
    if (m_file == nullptr || !m_writing) {
        throw ArchiveError("file: not open for writing");
    }
    if (size > 0 && std::fwrite(buffer, 1, size, m_file) != size) {
        // Makes commit() refuse the incomplete file even if the caller catches the exception and
        // writes on.
        m_failed = true;
        throw ArchiveError("file: cannot write " + m_target.string());
    }
    m_size += size;
}

std::optional<uint64_t> FileStream::remaining() const
{
    if (m_file == nullptr || m_writing) {
        return std::nullopt;
    }
    // The min keeps the unsigned difference from wrapping when the file grew after open() and more
    // than m_size was read.
    return m_size - std::min(m_size, m_position);
}
