/*
 * Reads and writes structured-storage files through libgsf. An object is either reading or
 * writing: open and create both begin by closing, then push the root on a stack whose top is the
 * storage that calls by name work in. openStream and createStream attach a libgsf object to an
 * OleStreamFile, which holds that reference until its own Close. Created data goes into a locked
 * temporary file; close shuts the storages from the top of the stack down, then the sink, and
 * finishTemporary renames the temporary over the target or removes it.
 */
#include "platform/compound_file.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-output.h>
#include <gsf/gsf-utils.h>

#include <QString>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/leftover_files.h"
#include "platform/text_encoding.h"

namespace {

constexpr size_t kMaxNameUnits = 31;
constexpr size_t kMaxPathChars = 259;
constexpr std::array<uint8_t, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr size_t kHeaderSize = 512;

// Both open and create call this before their first libgsf object; the once flag keeps a second
// file, or a second thread, from initializing again.
void initGsf()
{
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}

// Folds case by Qt's Unicode rules, so names differing only in the case of an accented letter also
// match. A null name from the library matches nothing.
bool sameName(const std::string& a, const char* b)
{
    return b != nullptr && QString::fromUtf8(a.c_str()).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

bool validPath(const std::string& path)
{
    return !path.empty() && utf8ToUtf16(path).size() <= kMaxPathChars;
}

// Drops one reference. Accepting null lets the cleanup paths call it without checking which
// objects were made.
void release(gpointer object)
{
    if (object != nullptr) {
        g_object_unref(object);
    }
}

}  // namespace

bool isValidCompoundName(const std::string& name)
{
    // The length counts UTF-16 units, not bytes or characters: sixteen characters outside the
    // basic plane make 32 units and are refused.
    if (name.empty() || utf8ToUtf16(name).size() > kMaxNameUnits) {
        return false;
    }
    return name.find_first_of("/\\:!") == std::string::npos;
}

bool isCompoundFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::array<char, kHeaderSize> header{};
    in.read(header.data(), header.size());
    // A file shorter than the whole header is refused even when its first bytes match the
    // signature.
    if (in.gcount() != static_cast<std::streamsize>(header.size())) {
        return false;
    }
    return std::equal(kSignature.begin(), kSignature.end(), reinterpret_cast<const uint8_t*>(header.data()));
}

// OleStreamFile -----------------------------------------------------------

struct OleStreamFile::Impl {
    // At most one of input and output is set, because openStream and createStream close the stream
    // before attaching a new object. Both null means closed.
    GsfInput* input = nullptr;
    GsfOutput* output = nullptr;
    uint64_t written = 0;
};

OleStreamFile::OleStreamFile() : m_impl(std::make_unique<Impl>()) {}

OleStreamFile::~OleStreamFile()
{
    Close();
}

bool OleStreamFile::isOpen() const
{
    return m_impl->input != nullptr || m_impl->output != nullptr;
}

size_t OleStreamFile::read(void* buffer, size_t size)
{
    if (m_impl->input == nullptr || size == 0) {
        return 0;
    }
    gsf_off_t left = gsf_input_remaining(m_impl->input);
    // libgsf returns null for a request beyond the end instead of a short read, so the count is
    // cut to what is left: asking for 100 bytes with 30 remaining reads 30, and the next call
    // returns 0.
    size_t count = static_cast<size_t>(std::min<gsf_off_t>(left, static_cast<gsf_off_t>(size)));
    if (count == 0 || gsf_input_read(m_impl->input, count, static_cast<guint8*>(buffer)) == nullptr) {
        return 0;
    }
    return count;
}

void OleStreamFile::write(const void* buffer, size_t size)
{
    if (m_impl->output == nullptr) {
        throw ArchiveError("compound file: the stream is not open for writing");
    }
    // An empty write skips the library, so a null buffer is fine with size 0.
    if (size > 0 && !gsf_output_write(m_impl->output, size, static_cast<const guint8*>(buffer))) {
        throw ArchiveError("compound file: cannot write the stream");
    }
    // Reached only after a successful write, so GetLength does not count bytes that were refused.
    m_impl->written += size;
}

std::optional<uint64_t> OleStreamFile::remaining() const
{
    if (m_impl->input == nullptr) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(gsf_input_remaining(m_impl->input));
}

uint64_t OleStreamFile::GetLength() const
{
    if (m_impl->input != nullptr) {
        return static_cast<uint64_t>(gsf_input_size(m_impl->input));
    }
    return m_impl->written;
}

// May be called repeatedly, and the destructor relies on that. The output is closed before its
// reference is dropped, and the byte count starts again at 0 for the next stream attached to this
// object.
void OleStreamFile::Close()
{
    if (m_impl->output != nullptr) {
        gsf_output_close(m_impl->output);
    }
    release(m_impl->output);
    release(m_impl->input);
    m_impl->output = nullptr;
    m_impl->input = nullptr;
    m_impl->written = 0;
}

// CompoundFile ------------------------------------------------------------

struct CompoundFile::Impl {
    // Reading: the stack holds GsfInfile*; writing: GsfOutfile*. Each entry
    // holds one reference. Writing also remembers the names made in each
    // storage, since the format allows a name once per storage.
    struct Level {
        // Kept as the common base type so that one stack serves both modes; writing decides
        // whether currentIn or currentOut may cast it.
        GObject* storage = nullptr;
        // Filled by claimName; stays empty when reading.
        std::vector<std::string> childNames;
    };
    GsfInput* source = nullptr;
    GsfOutput* sink = nullptr;
    std::vector<Level> stack;
    bool writing = false;
    // A created file is written here (its lock marks it in use, see
    // platform/leftover_files.h) and renamed over the target once complete.
    FILE* temporaryFile = nullptr;
    // Where the data is now and where it goes. The two share a folder, because rename cannot cross
    // file systems.
    std::filesystem::path temporary;
    std::filesystem::path target;

    // Flushes the temporary to the disk and renames it over the target when
    // keep is true, else drops it; false when the target was not written.
    bool finishTemporary(bool keep)
    {
        if (temporaryFile == nullptr) {
            return false;
        }
        // The order matters: the stream's buffer goes to the system, then to the disk, and only
        // then may the rename happen, so the target's name is not given to data that is still
        // unwritten.
        bool ok = keep && std::fflush(temporaryFile) == 0 && ::fsync(::fileno(temporaryFile)) == 0;
        // Closing drops the lock only after the rename: the temporary is
        // never taken for a leftover while it is still wanted.
        if (ok) {
            std::error_code error;
            const auto status = std::filesystem::status(target, error);
            // mkostemp creates a file only its owner can read and write. It takes over the
            // permissions of the file it replaces, or 0644 when the target's status cannot be
            // read, as for a new file.
            std::filesystem::permissions(temporary, error ? std::filesystem::perms(0644) : status.permissions(), error);
            ok = std::rename(temporary.c_str(), target.c_str()) == 0;
        }
        // Taken before the removal below, which could overwrite errno.
        if (keep && !ok && lastError.empty()) {
            lastError = std::strerror(errno);
        }
        if (ok) {
            // The rename itself reaches the disk with the folder.
            const int folder = ::open(target.parent_path().empty() ? "." : target.parent_path().c_str(),
                                      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (folder >= 0) {
                ::fsync(folder);
                ::close(folder);
            }
        } else {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
        }
        // fclose stands first so that it also runs when ok is already false; it closes the
        // descriptor and thereby gives up the lock.
        ok = std::fclose(temporaryFile) == 0 && ok;
        temporaryFile = nullptr;
        temporary.clear();
        target.clear();
        return ok;
    }
    // Why the last create or close failed, in the system's words.
    std::string lastError;

    // Both casts need a non-empty stack, so callers test isOpen first, and the mode that fits.
    GsfInfile* currentIn() const { return GSF_INFILE(stack.back().storage); }
    GsfOutfile* currentOut() const { return GSF_OUTFILE(stack.back().storage); }

    // The child of the current storage with that name, or null (new reference).
    GsfInput* findChild(const std::string& name) const
    {
        GsfInfile* storage = currentIn();
        int count = gsf_infile_num_children(storage);
        for (int i = 0; i < count; ++i) {
            if (sameName(name, gsf_infile_name_by_index(storage, i))) {
                return gsf_infile_child_by_index(storage, i);
            }
        }
        return nullptr;
    }

    // Checks and records in one step: after "Data", a request for "DATA" in the same storage
    // fails, while another storage may still use it. Streams and sub-storages share the one list.
    bool claimName(const std::string& name)
    {
        auto& names = stack.back().childNames;
        if (!isValidCompoundName(name) ||
            std::any_of(names.begin(), names.end(), [&](const std::string& n) { return sameName(name, n.c_str()); })) {
            return false;
        }
        names.push_back(name);
        return true;
    }
};

CompoundFile::CompoundFile() : m_impl(std::make_unique<Impl>()) {}

// Destroying a created file completes it and renames it into place. A caller that wants to drop it
// must call abandon first.
CompoundFile::~CompoundFile()
{
    close();
}

bool CompoundFile::isOpen() const
{
    // The root stays on the stack from a successful open or create until close, so a non-empty
    // stack is the open state in both modes.
    return !m_impl->stack.empty();
}

size_t CompoundFile::depth() const
{
    return m_impl->stack.size();
}

bool CompoundFile::open(const std::string& path)
{
    // A file still being created is finished here and its result is not passed on; call close
    // beforehand to learn it.
    close();
    if (!validPath(path) || !isCompoundFile(path)) {
        return false;
    }
    initGsf();
    GError* error = nullptr;
    GsfInput* source = gsf_input_stdio_new(path.c_str(), &error);
    if (source == nullptr) {
        g_clear_error(&error);
        return false;
    }
    GsfInfile* root = gsf_infile_msole_new(source, &error);
    if (root == nullptr) {
        g_clear_error(&error);
        // Our reference to the source is separate from the root's, so it is dropped here on
        // failure and in close otherwise.
        release(source);
        return false;
    }
    m_impl->source = source;
    m_impl->writing = false;
    m_impl->stack.push_back({G_OBJECT(root), {}});
    return true;
}

namespace {

// The system's reason in a library's message "<what>: <reason>": the part
// after the last ": ", since what comes before names the file.
std::string reasonOf(const char* message)
{
    if (message == nullptr) {
        return {};
    }
    const std::string text(message);
    // Searches from the end because the file name may itself contain ": ". For "a: b: No space
    // left" the result is "No space left"; a message without the separator is returned whole.
    const size_t colon = text.rfind(": ");
    return colon == std::string::npos ? text : text.substr(colon + 2);
}

}  // namespace

const std::string& CompoundFile::lastError() const
{
    return m_impl->lastError;
}

bool CompoundFile::create(const std::string& path)
{
    close();
    m_impl->lastError.clear();
    if (!validPath(path)) {
        return false;
    }
    initGsf();
    // Saving through a symbolic link saves over the file it points to, in
    // that file's folder; renaming over the link would replace it.
    std::filesystem::path target = path;
    std::error_code failed;
    // The bound ends the walk on links that point at each other; a path that is still a link
    // afterwards is reported below.
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(std::filesystem::symlink_status(target, failed));
         ++hops) {
        const std::filesystem::path next = std::filesystem::read_symlink(target, failed);
        if (failed) {
            m_impl->lastError = failed.message();
            return false;
        }
        // A relative link counts from the folder of the link, not from the working directory:
        // /a/link pointing to b/c leads to /a/b/c.
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(target, failed))) {
        m_impl->lastError = "Too many levels of symbolic links";
        return false;
    }
    const std::filesystem::path folder =
        target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    std::string pattern = (folder / (std::string(kSaveTemporaryPrefix) + "XXXXXX")).string();
    // Replaces the X's in pattern with the name it chose, so pattern is the real path from here
    // on.
    const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0) {
        m_impl->lastError = std::strerror(errno);
        return false;
    }
    // Locked before anything is written. Once fdopen succeeds, the FILE owns the descriptor, and
    // only the failure path below closes it directly.
    FILE* file = ::flock(descriptor, LOCK_EX) == 0 ? ::fdopen(descriptor, "wb") : nullptr;
    if (file == nullptr) {
        ::close(descriptor);
        std::filesystem::remove(pattern, failed);
        return false;
    }
    // From here on finishTemporary does the cleanup, and it needs these three set together.
    m_impl->temporaryFile = file;
    m_impl->temporary = pattern;
    m_impl->target = target;
    // The library writes into the open file and leaves it open: the flush to
    // the disk and the rename are ours.
    GsfOutput* sink = gsf_output_stdio_new_FILE(pattern.c_str(), file, TRUE);
    GsfOutfile* root = sink != nullptr ? gsf_outfile_msole_new(sink) : nullptr;
    if (root == nullptr) {
        // The sink goes before finishTemporary closes the FILE it writes to.
        release(sink);
        m_impl->finishTemporary(false);
        return false;
    }
    m_impl->sink = sink;
    m_impl->writing = true;
    m_impl->stack.push_back({G_OBJECT(root), {}});
    return true;
}

bool CompoundFile::close()
{
    bool ok = true;
    // Inner storages are closed before those that contain them, down to the root. When reading,
    // the references are just dropped.
    while (!m_impl->stack.empty()) {
        GObject* storage = m_impl->stack.back().storage;
        if (m_impl->writing && !gsf_output_close(GSF_OUTPUT(storage))) {
            ok = false;
        }
        release(storage);
        m_impl->stack.pop_back();
    }
    if (m_impl->sink != nullptr) {
        if (!gsf_output_is_closed(m_impl->sink) && !gsf_output_close(m_impl->sink)) {
            ok = false;
            const GError* error = gsf_output_error(m_impl->sink);
            m_impl->lastError = reasonOf(error != nullptr ? error->message : nullptr);
        }
        // A write that failed, or abandon, left its error on the output.
        if (gsf_output_error(m_impl->sink) != nullptr) {
            ok = false;
        }
        release(m_impl->sink);
        m_impl->sink = nullptr;
        // Called before ok is tested, so the temporary is removed after a failure too. With ok
        // false it leaves the target untouched.
        ok = m_impl->finishTemporary(ok) && ok;
    }
    release(m_impl->source);
    m_impl->source = nullptr;
    m_impl->writing = false;
    return ok;
}

void CompoundFile::abandon()
{
    if (m_impl->sink != nullptr) {
        // An output closed with its error set is dropped, not renamed over
        // the target.
        gsf_output_set_error(m_impl->sink, 0, "abandoned");
    }
    close();
}

bool CompoundFile::openStorage(const std::string& name)
{
    if (!isOpen() || m_impl->writing) {
        return false;
    }
    GsfInput* child = m_impl->findChild(name);
    if (child == nullptr) {
        return false;
    }
    // libgsf's stream objects can be infiles too, but with a negative child count. An empty
    // storage has 0 children and still passes.
    if (!GSF_IS_INFILE(child) || gsf_infile_num_children(GSF_INFILE(child)) < 0) {
        release(child);  // a stream, not a storage
        return false;
    }
    // The reference from findChild passes to the stack; close or closeStorage drops it.
    m_impl->stack.push_back({G_OBJECT(child), {}});
    return true;
}

bool CompoundFile::createStorage(const std::string& name, bool push)
{
    // claimName comes last because it uses the top of the stack and records the name, which must
    // not happen on a closed file or one open for reading.
    if (!isOpen() || !m_impl->writing || !m_impl->claimName(name)) {
        return false;
    }
    GsfOutput* child = gsf_outfile_new_child(m_impl->currentOut(), name.c_str(), TRUE);
    if (child == nullptr) {
        return false;
    }
    if (push) {
        m_impl->stack.push_back({G_OBJECT(child), {}});
    } else {
        // Closed at once, so nothing can be added to it later.
        gsf_output_close(child);
        release(child);
    }
    return true;
}

bool CompoundFile::closeStorage()
{
    // The root cannot be popped here: only close also finishes the sink and the temporary file.
    if (m_impl->stack.size() <= 1) {
        return false;
    }
    GObject* storage = m_impl->stack.back().storage;
    if (m_impl->writing) {
        gsf_output_close(GSF_OUTPUT(storage));
    }
    release(storage);
    m_impl->stack.pop_back();
    return true;
}

bool CompoundFile::openStream(const std::string& name, OleStreamFile& stream)
{
    if (!isOpen() || m_impl->writing) {
        return false;
    }
    GsfInput* child = m_impl->findChild(name);
    if (child == nullptr) {
        return false;
    }
    if (GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
        release(child);  // a storage, not a stream
        return false;
    }
    // The caller's stream is closed only once the child is found, so a failed call leaves it
    // attached to what it had.
    stream.Close();
    stream.m_impl->input = child;
    return true;
}

bool CompoundFile::createStream(const std::string& name, OleStreamFile& stream)
{
    if (!isOpen() || !m_impl->writing || !m_impl->claimName(name)) {
        return false;
    }
    GsfOutput* child = gsf_outfile_new_child(m_impl->currentOut(), name.c_str(), FALSE);
    if (child == nullptr) {
        return false;
    }
    // As in openStream, a failure above leaves the caller's stream alone. The new reference then
    // belongs to the stream, which must close it to finish the data.
    stream.Close();
    stream.m_impl->output = child;
    return true;
}

std::vector<CompoundEntry> CompoundFile::list() const
{
    std::vector<CompoundEntry> entries;
    if (!isOpen() || m_impl->writing) {
        return entries;
    }
    GsfInfile* storage = m_impl->currentIn();
    int count = gsf_infile_num_children(storage);
    for (int i = 0; i < count; ++i) {
        GsfInput* child = gsf_infile_child_by_index(storage, i);
        // A child the library cannot open is left out, so the list may be shorter than the count.
        if (child == nullptr) {
            continue;
        }
        CompoundEntry entry;
        const char* name = gsf_infile_name_by_index(storage, i);
        entry.name = name != nullptr ? name : "";
        // The same test as in openStorage and openStream, so an entry's kind tells which of the
        // two will accept its name.
        entry.isStorage = GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0;
        entry.size = entry.isStorage ? 0 : static_cast<uint64_t>(gsf_input_size(child));
        entries.push_back(std::move(entry));
        release(child);
    }
    return entries;
}
