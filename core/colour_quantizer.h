#pragma once
// utCQuantizer: octree colour quantization of a device-independent bitmap
// into a palette of at most maxColours entries. Every pixel walks down the
// tree by one bit of red, green and blue per level; whenever the tree holds
// more leaves than allowed, the deepest reducible node folds its children
// into itself, so memory stays small for any picture size.
// ScaleColour: lighter or darker shades of a colour for owner-drawn controls.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class utCQuantizer {
public:
    // colourBits above 7 (as an unsigned value) gives 8 levels; the tree may
    // hold max(maxColours, 16) leaves while pixels are added.
    utCQuantizer(int maxColours, int colourBits);
    virtual ~utCQuantizer();
    utCQuantizer(const utCQuantizer&) = delete;
    utCQuantizer& operator=(const utCQuantizer&) = delete;

    // Adds every pixel of a packed bitmap: a 40-byte information header, its
    // colour table (the header's used-colour count entries; 2^bits when 0),
    // then the rows as stored, each padded to 4 bytes. 1, 4 and 8 bits per
    // pixel take colours from the table, 24 bits are blue, green, red. Any
    // other depth, or bytes too short for what the header says, gives false
    // and adds nothing.
    bool ProcessImage(const uint8_t* bitmap, size_t byteCount);
    // Adds one colour (the fourth byte is averaged like the others).
    void AddColour(uint8_t red, uint8_t green, uint8_t blue, uint8_t fourth = 0);

    // Writes the palette as 4-byte entries blue, green, red, fourth byte:
    // one per leaf (at most maxColours when fewer than 16 were asked for)
    // into palette, which holds room for max(maxColours, 16) entries.
    void GetColorTable(uint8_t* palette) const;
    // The palette as entries 0xAARRGGBB (AA the averaged fourth byte).
    std::vector<uint32_t> GetColorTable() const;
    // The number of colours the tree holds.
    int GetLeafCount() const { return m_leafCount; }
    int GetMaxLeaves() const { return m_maxLeaves; }
    int GetColourBits() const { return m_colourBits; }

private:
    struct Node;
    static constexpr int kMaxLevels = 9;

    void reduceTree();
    void freeTree(Node* node);

    Node* m_root = nullptr;
    int m_leafCount = 0;
    Node* m_reducible[kMaxLevels] = {};
    int m_maxLeaves = 0;
    int m_maxColours = 0;
    int m_colourBits = 8;
};

// colour is 0x00BBGGRR; each of red, green and blue is multiplied by the
// factor (0 or more) and truncated. Without rescale a channel above 255
// becomes 255; with rescale, when one exceeds 255 all three are scaled by
// 255 / the largest, keeping their proportions. Packed the same way.
uint32_t ScaleColour(uint32_t colour, double factor, bool rescale);
