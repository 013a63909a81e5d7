#pragma once
// The streams of a compound file as a fuzz input: a list of streams, each
// "name length (1 byte), name ("Storage/Inner/Stream", a stream of the root
// without a slash), byte count (4 bytes, little-endian), bytes". The targets
// lay them into a compound file for the reader under test: the container is
// libgsf's, and fuzzing the streams reaches our own readers. A name ending
// in a slash is a storage holding nothing (its bytes are ignored). A name
// longer than the input's rest, a storage nested deeper than kMaxStreamDepth
// or an empty part elsewhere is skipped.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/compound_file.h"

namespace fuzzcompound {

using Streams = std::map<std::string, std::vector<uint8_t>>;

// Storages within storages: deeper than any file the readers take.
inline constexpr int kMaxStreamDepth = 4;

// The name's parts between slashes (a storage holding nothing ends in an
// empty one); none when another part is empty or there are too many.
inline std::vector<std::string> nameParts(std::string_view name)
{
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
        if (at == name.size() && at > 0) {
            if (int(parts.size()) > kMaxStreamDepth)
                return {};
            parts.emplace_back();
            return parts;
        }
        const size_t slash = name.find('/', at);
        const std::string_view part = name.substr(at, slash == std::string_view::npos ? name.npos : slash - at);
        if (part.empty() || int(parts.size()) > kMaxStreamDepth)
            return {};
        parts.emplace_back(part);
        if (slash == std::string_view::npos)
            return parts;
        at = slash + 1;
    }
}

inline Streams parseStreams(const uint8_t* data, size_t size)
{
    Streams streams;
    size_t at = 0;
    while (at < size) {
        const size_t nameLength = data[at++];
        if (size - at < nameLength + 4)
            break;
        std::string name(reinterpret_cast<const char*>(data + at), nameLength);
        at += nameLength;
        const size_t length = size_t(data[at]) | (size_t(data[at + 1]) << 8) | (size_t(data[at + 2]) << 16) |
                              (size_t(data[at + 3]) << 24);
        at += 4;
        const size_t taken = std::min(length, size - at);
        if (!nameParts(name).empty())
            streams[name].assign(data + at, data + at + taken);
        at += taken;
    }
    return streams;
}

inline std::vector<uint8_t> serialise(const Streams& streams)
{
    std::vector<uint8_t> bytes;
    for (const auto& [name, content] : streams) {
        bytes.push_back(uint8_t(name.size()));
        bytes.insert(bytes.end(), name.begin(), name.end());
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(content.size() >> shift));
        bytes.insert(bytes.end(), content.begin(), content.end());
    }
    return bytes;
}

namespace detail {

struct Storage {
    std::map<std::string, Storage> storages;
    std::vector<std::pair<std::string, const std::vector<uint8_t>*>> streams;
};

inline void writeStorage(CompoundFile& file, const Storage& storage)
{
    for (const auto& [name, content] : storage.streams) {
        OleStreamFile out;
        if (!file.createStream(name, out))
            continue;
        if (!content->empty())
            out.write(content->data(), content->size());
        out.Close();
    }
    for (const auto& [name, inner] : storage.storages) {
        if (!file.createStorage(name, true))
            continue;
        writeStorage(file, inner);
        file.closeStorage();
    }
}

inline void readStorage(CompoundFile& file, const std::string& prefix, int depth, Streams& streams)
{
    const std::vector<CompoundEntry> entries = file.list();
    if (entries.empty() && !prefix.empty())
        streams[prefix];
    for (const CompoundEntry& entry : entries) {
        if (entry.isStorage) {
            if (depth < kMaxStreamDepth && file.openStorage(entry.name)) {
                readStorage(file, prefix + entry.name + "/", depth + 1, streams);
                file.closeStorage();
            }
            continue;
        }
        OleStreamFile stream;
        if (!file.openStream(entry.name, stream))
            continue;
        std::vector<uint8_t> bytes(stream.GetLength());
        stream.read(bytes.data(), bytes.size());
        streams[prefix + entry.name] = std::move(bytes);
    }
}

}  // namespace detail

// False when the file cannot be made; a stream or storage the container
// refuses (a name it does not take) is left out.
inline bool writeCompound(const std::string& path, const Streams& streams)
{
    detail::Storage root;
    for (const auto& [name, content] : streams) {
        const std::vector<std::string> parts = nameParts(name);
        if (parts.empty())
            continue;
        detail::Storage* storage = &root;
        for (size_t k = 0; k + 1 < parts.size(); ++k)
            storage = &storage->storages[parts[k]];
        if (!parts.back().empty())
            storage->streams.emplace_back(parts.back(), &content);
    }
    CompoundFile file;
    if (!file.create(path))
        return false;
    detail::writeStorage(file, root);
    return file.close();
}

// Every stream of a compound file by its path of storages, and every storage
// holding nothing, as parseStreams names them.
inline Streams streamsOf(const std::string& path)
{
    Streams streams;
    CompoundFile file;
    if (file.open(path))
        detail::readStorage(file, "", 0, streams);
    return streams;
}

}  // namespace fuzzcompound
