#pragma once
// Builds small DWG R2000 files by hand, record by record, for the cases no
// real drawing holds: paper-space entities and hostile files (map entries
// naming one record many times, counts beyond the record, offsets beyond the
// file). Only what the reader looks at is written; CRCs are left zero.

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Bits, most significant first, as DWG packs its values.
class DwgBitWriter {
public:
    std::vector<uint8_t> bytes;
    size_t bitCount = 0;

    void bit(unsigned b)
    {
        if (bitCount % 8 == 0) {
            bytes.push_back(0);
        }
        if (b != 0) {
            bytes.back() |= static_cast<uint8_t>(0x80u >> (bitCount % 8));
        }
        ++bitCount;
    }
    void bits(uint64_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            bit(static_cast<unsigned>((value >> i) & 1u));
        }
    }
    // Overwrites count bits at a position already written.
    void setBits(size_t at, uint64_t value, int count)
    {
        for (int i = 0; i < count; ++i) {
            const size_t pos = at + static_cast<size_t>(i);
            const uint8_t mask = static_cast<uint8_t>(0x80u >> (pos % 8));
            if (((value >> (count - 1 - i)) & 1u) != 0) {
                bytes[pos / 8] |= mask;
            } else {
                bytes[pos / 8] &= static_cast<uint8_t>(~mask);
            }
        }
    }
    void rawChar(uint8_t v) { bits(v, 8); }
    void rawShort(uint16_t v)
    {
        rawChar(static_cast<uint8_t>(v));
        rawChar(static_cast<uint8_t>(v >> 8));
    }
    void rawLong(uint32_t v)
    {
        rawShort(static_cast<uint16_t>(v));
        rawShort(static_cast<uint16_t>(v >> 16));
    }
    void rawDouble(double v)
    {
        uint64_t b = 0;
        std::memcpy(&b, &v, 8);
        for (int i = 0; i < 8; ++i) {
            rawChar(static_cast<uint8_t>(b >> (8 * i)));
        }
    }
    void bitShort(uint16_t v)
    {
        bits(0, 2);
        rawShort(v);
    }
    void bitLong(uint32_t v)
    {
        bits(0, 2);
        rawLong(v);
    }
    void bitDouble(double v)
    {
        bits(0, 2);
        rawDouble(v);
    }
    void point3(double x, double y, double z)
    {
        bitDouble(x);
        bitDouble(y);
        bitDouble(z);
    }
    void handle(unsigned code, uint64_t value)
    {
        std::vector<uint8_t> digits;
        for (uint64_t v = value; v != 0; v >>= 8) {
            digits.insert(digits.begin(), static_cast<uint8_t>(v));
        }
        rawChar(static_cast<uint8_t>((code << 4) | digits.size()));
        for (const uint8_t d : digits) {
            rawChar(d);
        }
    }
    void text(const std::string& t)
    {
        bitShort(static_cast<uint16_t>(t.size()));
        for (const char c : t) {
            rawChar(static_cast<uint8_t>(c));
        }
    }
};

// Where an entity lies: its mode (0 owned by a block, polyline or insert,
// 1 paper space, 2 model space).
enum class DwgTestSpace : unsigned { Owned = 0, Paper = 1, Model = 2 };

class DwgFileBuilder {
public:
    static constexpr uint64_t kLayerHandle = 0x10;

    DwgFileBuilder() { addLayer(kLayerHandle, "0"); }

    // A whole record: its type, handle, data and, from the size its data
    // declares, its handles; padding bytes make it larger.
    size_t addRecord(int type, uint64_t handle, const std::function<void(DwgBitWriter&)>& data,
                     const std::function<void(DwgBitWriter&)>& handles, size_t padding = 0)
    {
        DwgBitWriter w;
        w.bitShort(static_cast<uint16_t>(type));
        const size_t sizeAt = w.bitCount;
        w.rawLong(0);
        w.handle(0, handle);
        w.bitShort(0);  // no extended data
        data(w);
        w.setBits(sizeAt, 0, 32);
        const uint32_t dataBits = static_cast<uint32_t>(w.bitCount);
        for (int i = 0; i < 4; ++i) {
            w.setBits(sizeAt + 8 * static_cast<size_t>(i), (dataBits >> (8 * i)) & 0xFFu, 8);
        }
        handles(w);
        w.bytes.resize(w.bytes.size() + padding, 0);
        std::vector<uint8_t> record;
        const size_t size = w.bytes.size();
        // MS: 15-bit words, low first, the top bit telling another follows.
        if (size < 0x8000) {
            record = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8)};
        } else {
            record = {static_cast<uint8_t>(size), static_cast<uint8_t>(((size >> 8) & 0x7F) | 0x80),
                      static_cast<uint8_t>(size >> 15), static_cast<uint8_t>(size >> 23)};
        }
        record.insert(record.end(), w.bytes.begin(), w.bytes.end());
        record.push_back(0);  // CRC
        record.push_back(0);
        m_records.push_back(std::move(record));
        m_names.push_back(m_records.size() - 1);
        return m_records.size() - 1;
    }

    void addLayer(uint64_t handle, const std::string& name, int nameLength = -1)
    {
        addRecord(
            51, handle,
            [&](DwgBitWriter& w) {
                w.bitLong(0);
                if (nameLength >= 0) {
                    w.bitShort(static_cast<uint16_t>(nameLength));
                    for (const char c : name) {
                        w.rawChar(static_cast<uint8_t>(c));
                    }
                } else {
                    w.text(name);
                }
                w.bit(0);
                w.bitShort(0);
                w.bit(0);
                w.bitShort(0);
                w.bitShort(7);
            },
            [](DwgBitWriter&) {});
    }

    // An entity with the common data and handles around its own values.
    size_t addEntity(int type, uint64_t handle, DwgTestSpace space, const std::function<void(DwgBitWriter&)>& values,
                     size_t padding = 0, uint64_t owner = 0)
    {
        return addRecord(
            type, handle,
            [&](DwgBitWriter& w) {
                w.bit(0);  // no preview
                w.bits(static_cast<unsigned>(space), 2);
                w.bitLong(0);  // reactors
                w.bit(1);      // no links
                w.bitShort(256);
                w.bitDouble(1.0);
                w.bits(0, 2);
                w.bits(0, 2);
                w.bitShort(0);
                w.rawChar(0);
                values(w);
            },
            [&](DwgBitWriter& w) {
                if (space == DwgTestSpace::Owned) {
                    w.handle(4, owner);
                }
                w.handle(3, 0);  // extension dictionary
                w.handle(5, kLayerHandle);
            },
            padding);
    }

    size_t addLine(uint64_t handle, DwgTestSpace space, double x1, double y1, double x2, double y2)
    {
        return addEntity(19, handle, space, [&](DwgBitWriter& w) {
            w.bit(1);  // flat
            w.rawDouble(x1);
            w.bits(3, 2);
            w.rawDouble(x2);
            w.rawDouble(y1);
            w.bits(3, 2);
            w.rawDouble(y2);
            w.bit(1);  // no thickness
            w.bit(1);  // upwards
        });
    }

    size_t addCircle(uint64_t handle, DwgTestSpace space, double x, double y, double radius)
    {
        return addEntity(18, handle, space, [&](DwgBitWriter& w) {
            w.point3(x, y, 0);
            w.bitDouble(radius);
            w.bit(1);
            w.bit(1);
        });
    }

    // A 2D polyline with its vertices (x, y, bulge) and its end.
    void addPolyline2D(uint64_t handle, bool closed, const std::vector<std::array<double, 3>>& vertices)
    {
        addEntity(15, handle, DwgTestSpace::Model, [&](DwgBitWriter& w) {
            w.bitShort(closed ? 1 : 0);
            w.bitShort(0);     // curve type
            w.bitDouble(0);    // widths
            w.bitDouble(0);
            w.bit(1);          // no thickness
            w.bitDouble(0);    // elevation
            w.bit(1);          // upwards
        });
        uint64_t next = handle + 1;
        for (const auto& v : vertices) {
            addEntity(
                10, next++, DwgTestSpace::Owned,
                [&](DwgBitWriter& w) {
                    w.rawChar(0);
                    w.point3(v[0], v[1], 0);
                    w.bitDouble(0);  // widths
                    w.bitDouble(0);
                    w.bitDouble(v[2]);
                    w.bitDouble(0);  // tangent
                },
                0, handle);
        }
        addEntity(6, next, DwgTestSpace::Owned, [](DwgBitWriter&) {}, 0, handle);
    }

    // The map names these records, in this order (by default each once,
    // in the order they were added).
    void nameRecords(std::vector<size_t> names) { m_names = std::move(names); }
    // Adds a map entry for a place beyond the file's end.
    void nameBeyondTheEnd() { m_beyondEnd = true; }

    std::vector<uint8_t> build() const
    {
        std::vector<uint8_t> file(0x19 + 9, 0);
        std::memcpy(file.data(), "AC1015", 6);
        file[0x15] = 1;  // one locator: the object map
        std::vector<size_t> offsets;
        for (const auto& record : m_records) {
            offsets.push_back(file.size());
            file.insert(file.end(), record.begin(), record.end());
        }
        const size_t mapAt = file.size();
        file[0x19] = 2;
        for (int i = 0; i < 4; ++i) {
            file[0x1A + i] = static_cast<uint8_t>(mapAt >> (8 * i));
        }
        std::vector<std::vector<uint8_t>> pieces(1);
        int64_t last = 0;
        const auto entry = [&](int64_t location) {
            if (pieces.back().size() > 1900) {
                pieces.emplace_back();
                last = 0;
            }
            std::vector<uint8_t>& piece = pieces.back();
            piece.push_back(1);  // the next handle
            int64_t step = location - last;
            last = location;
            const bool negative = step < 0;
            uint64_t magnitude = static_cast<uint64_t>(negative ? -step : step);
            while (magnitude >= 0x40) {
                piece.push_back(static_cast<uint8_t>(0x80 | (magnitude & 0x7F)));
                magnitude >>= 7;
            }
            piece.push_back(static_cast<uint8_t>(magnitude | (negative ? 0x40 : 0)));
        };
        for (const size_t name : m_names) {
            entry(static_cast<int64_t>(offsets[name]));
        }
        if (m_beyondEnd) {
            entry(static_cast<int64_t>(mapAt) + 1'000'000);
        }
        for (const auto& piece : pieces) {
            const size_t size = piece.size() + 2;
            file.push_back(static_cast<uint8_t>(size >> 8));
            file.push_back(static_cast<uint8_t>(size));
            file.insert(file.end(), piece.begin(), piece.end());
            file.push_back(0);
            file.push_back(0);
        }
        file.push_back(0);
        file.push_back(2);
        file.push_back(0);
        file.push_back(0);
        return file;
    }

private:
    std::vector<std::vector<uint8_t>> m_records;
    std::vector<size_t> m_names;
    bool m_beyondEnd = false;
};
