/*
 * Encodes and decodes binary records over a byte stream: lengths and counts in widening prefixes,
 * texts, and graphs of objects. Storing and loading number classes and objects alike, each new one
 * taking the next index from 1, so the loader must enter them in the order the writer did.
 * WriteObject and ReadObject recurse through Serialize, which works on the same archive. Use in
 * the wrong direction, short data and tags that do not fit raise ArchiveError.
 */
#include "platform/archive.h"

#include <algorithm>

#include "platform/text_encoding.h"

namespace {
constexpr uint16_t kNullTag = 0;
constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr uint16_t kClassTag = 0x8000;
constexpr uint32_t kBigClassTag = 0x80000000;
// Indices below this fit a 16-bit tag; from 0x7FFF on this word is written as an escape and a
// 32-bit tag follows.
constexpr uint16_t kBigObjectTag = 0x7FFF;
constexpr uint32_t kMaxMapCount = 0x3FFFFFFE;
constexpr uint16_t kMaxClassNameLength = 64;
}  // namespace

size_t MemoryStream::read(void* buffer, size_t size)
{
    size_t count = std::min(size, m_bytes.size() - m_position);
    if (count > 0) {
        std::memcpy(buffer, m_bytes.data() + m_position, count);
        m_position += count;
    }
    return count;
}

void MemoryStream::write(const void* buffer, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    m_bytes.insert(m_bytes.end(), bytes, bytes + size);
}

void throwWrongVersion(const char* where)
{
    throw TextException(std::string(where) + " - wrong version");
}

Archive::Archive(ByteStream& stream, Mode mode) : m_stream(stream), m_mode(mode) {}

void Archive::Write(const void* buffer, size_t size)
{
    if (!IsStoring()) {
        throw ArchiveError("archive: write to an archive that loads");
    }
    m_stream.write(buffer, size);
}

void Archive::Read(void* buffer, size_t size)
{
    if (!IsLoading()) {
        throw ArchiveError("archive: read from an archive that stores");
    }
    if (m_stream.read(buffer, size) != size) {
        throw ArchiveError("archive: unexpected end of data");
    }
}

// A stream that does not know its length passes unchecked; Read still catches the shortfall later.
void Archive::RequireAvailable(uint64_t size) const
{
    auto left = m_stream.remaining();
    if (left && *left < size) {
        throw ArchiveError("archive: length beyond the end of data");
    }
}

// Length 254 takes one byte, and 300 becomes FF 2C 01. Length 0xFFFE already needs the 32-bit
// form, because as a 16-bit word it marks UTF-16 text and 0xFFFF announces the long form.
void Archive::writeLengthPrefix(uint64_t length)
{
    if (length < 0xFF) {
        *this << static_cast<uint8_t>(length);
    } else if (length < 0xFFFE) {
        *this << static_cast<uint8_t>(0xFF) << static_cast<uint16_t>(length);
    } else {
        *this << static_cast<uint8_t>(0xFF) << static_cast<uint16_t>(0xFFFF)
              << static_cast<uint32_t>(length);
    }
}

void Archive::WriteAnsiString(std::string_view cp1252Bytes)
{
    writeLengthPrefix(cp1252Bytes.size());
    Write(cp1252Bytes.data(), cp1252Bytes.size());
}

void Archive::WriteString(std::string_view utf8)
{
    if (auto ansi = utf8ToCp1252(utf8)) {
        WriteAnsiString(*ansi);
        return;
    }
    std::u16string wide = utf8ToUtf16(utf8);
    *this << static_cast<uint8_t>(0xFF) << static_cast<uint16_t>(0xFFFE);
    // The length counts UTF-16 units, so a character written as a surrogate pair counts two.
    writeLengthPrefix(wide.size());
    for (char16_t unit : wide) {
        *this << static_cast<uint16_t>(unit);
    }
}

// After the byte 0xFF and the 16-bit word that follows it.
uint64_t Archive::readLengthPrefixAfterFF(uint16_t word)
{
    if (word < 0xFFFE) {
        return word;
    }
    uint32_t length = 0;
    *this >> length;
    if (length == 0xFFFFFFFF) {
        throw ArchiveError("archive: text longer than the format allows");
    }
    return length;
}

// The bytes FF FE FF 03 announce three UTF-16 units, while FF 2C 01 announces 300 Windows-1252
// bytes.
std::string Archive::ReadString()
{
    bool wide = false;
    uint64_t length = 0;
    uint8_t first = 0;
    *this >> first;
    if (first < 0xFF) {
        length = first;
    } else {
        uint16_t word = 0;
        *this >> word;
        if (word == 0xFFFE) {
            wide = true;
            *this >> first;
            if (first < 0xFF) {
                length = first;
            } else {
                *this >> word;
                // After the UTF-16 marker 0xFFFE is a plain length (writers
                // never make it, but the framework's reader takes it).
                length = word == 0xFFFE ? word : readLengthPrefixAfterFF(word);
            }
        } else {
            length = readLengthPrefixAfterFF(word);
        }
    }
    if (wide) {
        // Each unit takes two bytes; length is 64 bits wide, so doubling the largest 32-bit length
        // cannot overflow.
        RequireAvailable(length * 2);
        std::u16string units;
        // A stream may claim more than it holds: grow as units arrive.
        units.reserve(static_cast<size_t>(std::min<uint64_t>(length, 1 << 20)));
        for (uint64_t i = 0; i < length; ++i) {
            uint16_t unit = 0;
            *this >> unit;
            units += static_cast<char16_t>(unit);
        }
        return utf16ToUtf8(units);
    }
    RequireAvailable(length);
    std::string bytes;
    // Read in pieces so a lying length on an endless stream cannot allocate it all at once.
    constexpr uint64_t kPiece = 1 << 20;
    while (bytes.size() < length) {
        size_t piece = static_cast<size_t>(std::min<uint64_t>(kPiece, length - bytes.size()));
        size_t at = bytes.size();
        bytes.resize(at + piece);
        Read(bytes.data() + at, piece);
    }
    return cp1252ToUtf8(bytes);
}

// 65534 still fits the 16-bit form; 65535 is the escape value itself and so is written as 0xFFFF
// followed by 32 bits.
void Archive::WriteCount(uint32_t count)
{
    if (count < 0xFFFF) {
        *this << static_cast<uint16_t>(count);
    } else {
        *this << static_cast<uint16_t>(0xFFFF) << count;
    }
}

uint32_t Archive::ReadCount()
{
    uint16_t word = 0;
    *this >> word;
    if (word != 0xFFFF) {
        return word;
    }
    uint32_t count = 0;
    *this >> count;
    return count;
}

// Index 5 is written as 0x0005 for an object and 0x8005 for a class. Class index 0x7FFF would give
// 0xFFFF, the tag of a new class, so the 32-bit form has to begin there.
void Archive::writeTagIndex(uint32_t index, bool isClass)
{
    if (index < kBigObjectTag) {
        *this << static_cast<uint16_t>(isClass ? (kClassTag | index) : index);
    } else {
        *this << kBigObjectTag << (isClass ? (kBigClassTag | index) : index);
    }
}

// Objects are recognised by address, so they must stay alive and in place while the archive is in
// use. In a fresh archive the first object's class takes index 1 and the object 2; if it holds no
// others, a second object of that class is tagged 0x8001 and takes 3.
void Archive::WriteObject(const PersistentObject* object)
{
    if (object == nullptr) {
        *this << kNullTag;
        return;
    }
    if (auto it = m_storeMap.find(object); it != m_storeMap.end()) {
        writeTagIndex(it->second, false);
        return;
    }
    const RuntimeClass* runtimeClass = object->GetRuntimeClass();
    // Refused before a byte is written, since ReadObject could not create such a class again.
    if (runtimeClass->create == nullptr) {
        throw ArchiveError(std::string("archive: class ") + runtimeClass->name +
                           " cannot be written as an object");
    }
    if (auto it = m_storeMap.find(runtimeClass); it != m_storeMap.end()) {
        writeTagIndex(it->second, true);
    } else {
        std::string_view name = runtimeClass->name;
        *this << kNewClassTag << runtimeClass->schema << static_cast<uint16_t>(name.size());
        Write(name.data(), name.size());
        m_storeMap[runtimeClass] = m_mapCount++;
    }
    if (m_mapCount >= kMaxMapCount) {
        throw ArchiveError("archive: too many objects");
    }
    // Registered before its contents are written, so a reference back to it from inside becomes an
    // index instead of endless recursion.
    m_storeMap[object] = m_mapCount++;
    // Serialize is logically const when storing.
    const_cast<PersistentObject*>(object)->Serialize(*this);
}

// Reads the class part of a tag. For an object back-reference it returns null
// and sets backReference (also null for the null tag).
const RuntimeClass* Archive::readClassOrObject(uint16_t tag, PersistentObject*& backReference)
{
    backReference = nullptr;
    if (tag == kNewClassTag) {
        uint16_t schema = 0;
        uint16_t nameLength = 0;
        *this >> schema >> nameLength;
        if (nameLength == 0 || nameLength > kMaxClassNameLength) {
            throw ArchiveError("archive: bad class name");
        }
        std::string name(nameLength, '\0');
        Read(name.data(), nameLength);
        const RuntimeClass* runtimeClass = ClassRegistry::find(name);
        if (runtimeClass == nullptr || runtimeClass->create == nullptr) {
            throw ArchiveError("archive: unknown class " + name);
        }
        if (runtimeClass->schema != schema) {
            throw ArchiveError("archive: class " + name + " has schema " +
                               std::to_string(schema) + ", expected " +
                               std::to_string(runtimeClass->schema));
        }
        if (m_mapCount >= kMaxMapCount) {
            throw ArchiveError("archive: too many objects");
        }
        // The null object marks this entry as a class. Entry 0 exists from construction, so the
        // vector's size stays equal to m_mapCount.
        m_loadMap.push_back({runtimeClass, nullptr});
        ++m_mapCount;
        return runtimeClass;
    }
    uint32_t fullTag = 0;
    if (tag == kBigObjectTag) {
        *this >> fullTag;
    } else {
        // Moves the class bit from bit 15 to bit 31, so both tag sizes are tested alike: 0x8005
        // becomes 0x80000005.
        fullTag = (static_cast<uint32_t>(tag & kClassTag) << 16) | (tag & ~kClassTag);
    }
    bool isClass = (fullTag & kBigClassTag) != 0;
    uint32_t index = fullTag & ~kBigClassTag;
    // Only an object tag of 0 is null; a class tag with index 0 goes on to the blank entry 0 and
    // is refused.
    if (!isClass && index == 0) {
        return nullptr;
    }
    if (index >= m_loadMap.size()) {
        throw ArchiveError("archive: reference to an object not read yet");
    }
    const LoadedEntry& entry = m_loadMap[index];
    if (isClass) {
        // An entry whose object failed to load has both pointers null and so matches neither kind
        // of reference.
        if (entry.object != nullptr || entry.runtimeClass == nullptr) {
            throw ArchiveError("archive: class reference names an object");
        }
        return entry.runtimeClass;
    }
    if (entry.object == nullptr) {
        throw ArchiveError("archive: object reference names a class");
    }
    backReference = entry.object;
    return nullptr;
}

PersistentObject* Archive::ReadObject(const RuntimeClass* expected)
{
    uint16_t tag = 0;
    *this >> tag;
    PersistentObject* backReference = nullptr;
    const RuntimeClass* runtimeClass = readClassOrObject(tag, backReference);
    if (runtimeClass == nullptr) {
        if (backReference != nullptr && expected != nullptr && !backReference->IsKindOf(expected)) {
            throw ArchiveError(std::string("archive: object is not a ") + expected->name);
        }
        return backReference;
    }
    // Checked before creating, so an object of the wrong class never runs its Serialize.
    if (expected != nullptr && !runtimeClass->isDerivedFrom(expected)) {
        throw ArchiveError(std::string("archive: ") + runtimeClass->name + " is not a " +
                           expected->name);
    }
    // Up to 200 objects may be open inside one another; the next is refused, which bounds the
    // recursion through Serialize.
    if (m_depth >= kMaxObjectDepth) {
        throw ArchiveError("archive: objects nested too deeply");
    }
    std::unique_ptr<PersistentObject> object(runtimeClass->create());
    if (m_mapCount >= kMaxMapCount) {
        throw ArchiveError("archive: too many objects");
    }
    // Entered before Serialize runs, which gives the object the same index as in WriteObject and
    // lets its contents refer back to it. The slot is kept as an index because nested reads may
    // move the vector's storage.
    size_t slot = m_loadMap.size();
    m_loadMap.push_back({runtimeClass, object.get()});
    ++m_mapCount;

    // Nested objects overwrite the schema, so the outer value is put back on both ways out.
    uint16_t outerSchema = m_objectSchema;
    m_objectSchema = runtimeClass->schema;
    ++m_depth;
    try {
        object->Serialize(*this);
    } catch (...) {
        --m_depth;
        m_objectSchema = outerSchema;
        m_loadMap[slot].object = nullptr;  // never hand out a deleted object
        m_loadMap[slot].runtimeClass = nullptr;
        throw;
    }
    --m_depth;
    m_objectSchema = outerSchema;
    return object.release();
}

PersistentObject* Archive::ReadOwnedObject(const RuntimeClass* expected)
{
    // A newly read object always takes a slot in the load map; a
    // back-reference takes none.
    size_t slotsBefore = m_loadMap.size();
    PersistentObject* object = ReadObject(expected);
    // Null leaves the map unchanged as well, so it is let through first.
    if (object != nullptr && m_loadMap.size() == slotsBefore) {
        throw ArchiveError("archive: an owned object is referenced twice");
    }
    return object;
}
