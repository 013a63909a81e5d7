/*
 * Gathers pixels in an octree whose leaves carry channel sums and pixel counts, then averages them
 * into a palette. ProcessImage checks the header and sizes before it feeds pixels to AddColour,
 * which makes the nodes on a colour's path and calls reduceTree while there are too many leaves.
 * Inner nodes of one level are chained from m_reducible; these chains, the isLeaf flags and
 * m_leafCount must change together. GetColorTable only reads the tree, so more colours can be
 * added afterwards. ScaleColour uses none of this.
 */
#include "core/colour_quantizer.h"

#include <algorithm>
#include <cstring>

// An inner node's sums stay zero until reduceTree folds its children into it. next links inner
// nodes of one level and has no use in a leaf.
struct utCQuantizer::Node {
    bool isLeaf = false;
    uint32_t pixelCount = 0;
    uint32_t redSum = 0;
    uint32_t greenSum = 0;
    uint32_t blueSum = 0;
    uint32_t fourthSum = 0;
    Node* children[8] = {};
    Node* next = nullptr;
};

namespace {

constexpr size_t kInfoHeaderBytes = 40;

uint32_t ReadLittle32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t ReadLittle16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

struct LeafColour {
    uint32_t red, green, blue, fourth, count;
};

}  // namespace

// Asking for 4 colours still lets the tree grow to 16 leaves; GetColorTable merges them down to 4
// at the end.
utCQuantizer::utCQuantizer(int maxColours, int colourBits)
    : m_maxLeaves(std::max(maxColours, 16)), m_maxColours(maxColours),
      m_colourBits(unsigned(colourBits) > 7u ? 8 : colourBits)
{
}

utCQuantizer::~utCQuantizer() { freeTree(m_root); }

void utCQuantizer::freeTree(Node* node)
{
    if (node == nullptr)
        return;
    for (Node* child : node->children)
        freeTree(child);
    delete node;
}

void utCQuantizer::AddColour(uint8_t red, uint8_t green, uint8_t blue, uint8_t fourth)
{
    Node** slot = &m_root;
    for (int level = 0;; ++level) {
        if (*slot == nullptr) {
            Node* made = new Node;
            if (level == m_colourBits) {
                made->isLeaf = true;
                ++m_leafCount;
            } else {
                // Inner nodes go to the front of their level's chain, so reduceTree folds the
                // newest first.
                made->next = m_reducible[level];
                m_reducible[level] = made;
            }
            *slot = made;
        }
        Node* node = *slot;
        // A leaf can lie above the full depth, where reduceTree folded a node; the walk ends there
        // and ignores the lower bits.
        if (node->isLeaf) {
            ++node->pixelCount;
            node->redSum += red;
            node->greenSum += green;
            node->blueSum += blue;
            node->fourthSum += fourth;
            break;
        }
        // Level 0 takes the top bits. Red 200, green 100, blue 50 give bits 1, 0, 0 and child 4,
        // then at level 1 bits 1, 1, 0 and child 6.
        const int shift = 7 - level;
        const int index = ((red >> shift) & 1) << 2 | ((green >> shift) & 1) << 1 | ((blue >> shift) & 1);
        slot = &node->children[index];
    }
    // A loop, because folding a node with a single child leaves the leaf count as it was.
    while (m_leafCount > m_maxLeaves)
        reduceTree();
}

void utCQuantizer::reduceTree()
{
    int level = m_colourBits - 1;
    while (level > 0 && m_reducible[level] == nullptr)
        --level;
    Node* node = m_reducible[level];
    if (node == nullptr)
        return;
    m_reducible[level] = node->next;
    int children = 0;
    for (Node*& child : node->children) {
        if (child == nullptr)
            continue;
        // Sums are added, not averages, so the mean stays weighted: 3 pixels of red 10 and 1 of
        // red 50 give 80 / 4 = 20.
        node->pixelCount += child->pixelCount;
        node->redSum += child->redSum;
        node->greenSum += child->greenSum;
        node->blueSum += child->blueSum;
        node->fourthSum += child->fourthSum;
        // A child of the deepest reducible level is always a leaf.
        freeTree(child);
        // The slot must be cleared, or freeTree would later delete the child again.
        child = nullptr;
        ++children;
    }
    node->isLeaf = true;
    // The children go but the node becomes a leaf itself: three children lower the count by 2.
    m_leafCount -= children - 1;
}

bool utCQuantizer::ProcessImage(const uint8_t* bitmap, size_t byteCount)
{
    if (bitmap == nullptr || byteCount < kInfoHeaderBytes)
        return false;
    const uint32_t headerSize = ReadLittle32(bitmap);
    const int32_t width = int32_t(ReadLittle32(bitmap + 4));
    const int32_t height = int32_t(ReadLittle32(bitmap + 8));
    const int bits = ReadLittle16(bitmap + 14);
    uint32_t used = ReadLittle32(bitmap + 32);
    if (headerSize < kInfoHeaderBytes || width <= 0 || height == 0 || height == INT32_MIN)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return false;
    const size_t rows = size_t(height < 0 ? -int64_t(height) : height);
    if (bits != 24 && used == 0)
        used = 1u << bits;
    if (bits == 24)
        used = 0;
    // Rounds a row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, hence 16 bytes.
    const size_t stride = (size_t(width) * size_t(bits) + 31) / 32 * 4;
    const size_t tableBytes = size_t(used) * 4;
    // The order matters: each subtraction follows the test that keeps it from going below zero.
    // stride * rows is unsigned and may wrap; the last test rejects that case.
    if (used > 256 || headerSize > byteCount || tableBytes > byteCount - headerSize ||
        stride * rows > byteCount - headerSize - tableBytes || (rows != 0 && stride > SIZE_MAX / rows))
        return false;
    const uint8_t* table = bitmap + headerSize;
    const uint8_t* pixels = table + tableBytes;
    // An index past the colour table counts as black rather than reading beyond it.
    auto addIndexed = [&](uint32_t index) {
        if (index < used) {
            const uint8_t* entry = table + size_t(index) * 4;
            AddColour(entry[2], entry[1], entry[0], entry[3]);
        } else {
            AddColour(0, 0, 0, 0);
        }
    };
    for (size_t row = 0; row < rows; ++row) {
        const uint8_t* line = pixels + row * stride;
        for (int32_t x = 0; x < width; ++x) {
            switch (bits) {
            case 1:
                // The leftmost pixel sits in the highest bit: x = 10 reads bit 5 of byte 1.
                addIndexed((line[x / 8] >> (7 - x % 8)) & 1u);
                break;
            case 4:
                addIndexed(x % 2 == 0 ? line[x / 2] >> 4 : line[x / 2] & 0x0Fu);
                break;
            case 8:
                addIndexed(line[x]);
                break;
            default:
                AddColour(line[3 * x + 2], line[3 * x + 1], line[3 * x], 0);
                break;
            }
        }
    }
    return true;
}

std::vector<uint32_t> utCQuantizer::GetColorTable() const
{
    std::vector<LeafColour> leaves;
    // Depth first, children in index order.
    std::vector<const Node*> stack;
    if (m_root != nullptr)
        stack.push_back(m_root);
    while (!stack.empty()) {
        const Node* node = stack.back();
        stack.pop_back();
        if (node->isLeaf) {
            const uint32_t n = std::max<uint32_t>(node->pixelCount, 1);
            leaves.push_back({node->redSum / n, node->greenSum / n, node->blueSum / n, node->fourthSum / n,
                              node->pixelCount});
            continue;
        }
        // Pushed from last to first, so that child 0 is popped first.
        for (int i = 7; i >= 0; --i)
            if (node->children[i] != nullptr)
                stack.push_back(node->children[i]);
    }
    auto pack = [](uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
        return (a & 0xFF) << 24 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
    };
    std::vector<uint32_t> palette;
    const size_t n = leaves.size();
    // From 16 colours up the leaf limit is maxColours itself, so AddColour has already kept the
    // leaves few enough for one entry each.
    if (m_maxColours >= 16 || size_t(std::max(m_maxColours, 0)) >= n) {
        for (const LeafColour& leaf : leaves)
            palette.push_back(pack(leaf.red, leaf.green, leaf.blue, leaf.fourth));
        return palette;
    }
    // Fewer colours than leaves: consecutive runs of leaves merge, weighted by their pixels.
    for (int d = 0; d < m_maxColours; ++d) {
        // Ten leaves into 4 colours give the runs 0-1, 2-4, 5-6 and 7-9. There are more leaves
        // than colours here, so no run is empty.
        const size_t from = size_t(d) * n / size_t(m_maxColours);
        const size_t to = size_t(d + 1) * n / size_t(m_maxColours);
        uint64_t sums[4] = {};
        uint64_t count = 0;
        for (size_t i = from; i < to; ++i) {
            const LeafColour& leaf = leaves[i];
            sums[0] += uint64_t(leaf.red) * leaf.count;
            sums[1] += uint64_t(leaf.green) * leaf.count;
            sums[2] += uint64_t(leaf.blue) * leaf.count;
            sums[3] += uint64_t(leaf.fourth) * leaf.count;
            count += leaf.count;
        }
        if (count == 0)
            count = 1;
        palette.push_back(pack(uint32_t(sums[0] / count), uint32_t(sums[1] / count), uint32_t(sums[2] / count),
                               uint32_t(sums[3] / count)));
    }
    return palette;
}

void utCQuantizer::GetColorTable(uint8_t* palette) const
{
    if (palette == nullptr)
        return;
    const std::vector<uint32_t> entries = GetColorTable();
    for (size_t i = 0; i < entries.size(); ++i) {
        palette[4 * i] = uint8_t(entries[i]);
        palette[4 * i + 1] = uint8_t(entries[i] >> 8);
        palette[4 * i + 2] = uint8_t(entries[i] >> 16);
        palette[4 * i + 3] = uint8_t(entries[i] >> 24);
    }
}

// Channels 200, 100, 50 at factor 2 become 400, 200, 100: without rescale 255, 200, 100, with it
// 255, 127, 63.
uint32_t ScaleColour(uint32_t colour, double factor, bool rescale)
{
    int channels[3] = {int((colour & 0xFF) * factor), int(((colour >> 8) & 0xFF) * factor),
                       int(((colour >> 16) & 0xFF) * factor)};
    const int largest = std::max({channels[0], channels[1], channels[2]});
    if (largest > 255) {
        if (rescale) {
            for (int& channel : channels)
                channel = int(channel * 255.0 / largest);
        } else {
            for (int& channel : channels)
                channel = std::min(channel, 255);
        }
    }
    for (int& channel : channels)
        channel = std::clamp(channel, 0, 255);
    return uint32_t(channels[0]) | uint32_t(channels[1]) << 8 | uint32_t(channels[2]) << 16;
}
