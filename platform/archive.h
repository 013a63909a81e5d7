#pragma once
// The binary archive: the byte format every persistent record of the program
// uses. Integers little-endian, booleans one byte, texts length-prefixed in
// Windows-1252 (or the UTF-16 form), objects by class-name tags with one
// shared index counter for classes and objects.

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/persistent.h"

// Malformed or truncated data: the reader's error.
class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text exception a Serialize throws, e.g. "vdLineSpan::Serialize - wrong version".
class TextException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where an archive's bytes go to or come from.
class ByteStream {
public:
    virtual ~ByteStream() = default;
    // Reads up to size bytes; returns how many were read.
    virtual size_t read(void* buffer, size_t size) = 0;
    // Writes all bytes or throws ArchiveError.
    virtual void write(const void* buffer, size_t size) = 0;
    // Bytes left to read, when the stream knows.
    virtual std::optional<uint64_t> remaining() const { return std::nullopt; }
};

// An in-memory stream: a growing buffer for writing, or bytes to read.
class MemoryStream : public ByteStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    size_t read(void* buffer, size_t size) override;
    void write(const void* buffer, size_t size) override;
    std::optional<uint64_t> remaining() const override { return m_bytes.size() - m_position; }

    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    std::vector<uint8_t> takeBytes() { return std::move(m_bytes); }
    void rewind() { m_position = 0; }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_position = 0;
};

class Archive {
public:
    enum class Mode { Store, Load };

    // Deepest nesting of objects read inside objects before the data counts as broken.
    static constexpr int kMaxObjectDepth = 200;

    Archive(ByteStream& stream, Mode mode);
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    bool IsStoring() const { return m_mode == Mode::Store; }
    bool IsLoading() const { return m_mode == Mode::Load; }

    // Fixed-width primitives. bool is one byte; any non-zero byte reads true.
    template <typename T>
        requires std::is_arithmetic_v<T>
    Archive& operator<<(T value)
    {
        if constexpr (std::is_same_v<T, bool>) {
            uint8_t byte = value ? 1 : 0;
            Write(&byte, 1);
        } else {
            Write(&value, sizeof(T));
        }
        return *this;
    }

    template <typename T>
        requires std::is_arithmetic_v<T>
    Archive& operator>>(T& value)
    {
        if constexpr (std::is_same_v<T, bool>) {
            uint8_t byte = 0;
            Read(&byte, 1);
            value = byte != 0;
        } else {
            Read(&value, sizeof(T));
        }
        return *this;
    }

    Archive& operator<<(const std::string& text)
    {
        WriteString(text);
        return *this;
    }
    Archive& operator>>(std::string& text)
    {
        text = ReadString();
        return *this;
    }

    // Raw bytes; Read throws ArchiveError when the stream ends first.
    void Write(const void* buffer, size_t size);
    void Read(void* buffer, size_t size);
    // Throws ArchiveError unless at least size bytes may still be read
    // (checked when the stream knows its length).
    void RequireAvailable(uint64_t size) const;

    // A text: Windows-1252 when every character has a code there, else the
    // UTF-16 form. Reading accepts both and returns UTF-8.
    void WriteString(std::string_view utf8);
    std::string ReadString();
    // The Windows-1252 form only, for byte formats that cannot take UTF-16.
    void WriteAnsiString(std::string_view cp1252Bytes);

    // Element counts of collections: u16, or 0xFFFF then u32.
    void WriteCount(uint32_t count);
    uint32_t ReadCount();

    // Objects by tag. Null writes 0; an object met before writes its index.
    void WriteObject(const PersistentObject* object);
    // Reads an object of class expected (or a subclass); null for the null tag.
    // A new object belongs to the caller; a back-reference returns the object
    // read earlier. Wrong class, unknown class, bad index or schema, and too
    // deep nesting throw ArchiveError.
    PersistentObject* ReadObject(const RuntimeClass* expected);

    template <typename T>
    T* ReadObjectAs()
    {
        return static_cast<T*>(ReadObject(BRANTOL_RUNTIME_CLASS_OF(T)));
    }

    // Reads an object the caller will own (a span of a contour, a contour of a
    // group): a back-reference to an object read earlier would give it two
    // owners, so it throws ArchiveError. Null for the null tag.
    PersistentObject* ReadOwnedObject(const RuntimeClass* expected);

    template <typename T>
    T* ReadOwnedObjectAs()
    {
        return static_cast<T*>(ReadOwnedObject(BRANTOL_RUNTIME_CLASS_OF(T)));
    }

    // Schema of the class whose object is being read (0xFFFF outside ReadObject).
    uint16_t ObjectSchema() const { return m_objectSchema; }

    ByteStream& stream() { return m_stream; }

private:
    void writeLengthPrefix(uint64_t length);
    uint64_t readLengthPrefixAfterFF(uint16_t word);
    void writeTagIndex(uint32_t index, bool isClass);
    const RuntimeClass* readClassOrObject(uint16_t tag, PersistentObject*& backReference);

    struct LoadedEntry {
        const RuntimeClass* runtimeClass = nullptr;
        PersistentObject* object = nullptr;
    };

    ByteStream& m_stream;
    Mode m_mode;
    uint32_t m_mapCount = 1;  // index 0 is the null object
    std::unordered_map<const void*, uint32_t> m_storeMap;
    std::vector<LoadedEntry> m_loadMap{LoadedEntry{}};
    int m_depth = 0;
    uint16_t m_objectSchema = 0xFFFF;
};

// Throws the text exception "<where> - wrong version" (where is "Class::Serialize").
[[noreturn]] void throwWrongVersion(const char* where);
