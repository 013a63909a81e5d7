#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "offset/voronoi_copy_arena.h"

namespace {

struct Block {
    unsigned char* data;
    size_t bytes;
    unsigned char fill;
};

bool holdsFill(const Block& block)
{
    for (size_t k = 0; k < block.bytes; ++k) {
        if (block.data[k] != block.fill)
            return false;
    }
    return true;
}

}  // namespace

// Blocks of every kind (in a chunk, too large for one, past the range) keep
// what was written into them while others come and go, and are aligned as
// malloc's.
TEST(VoronoiCopyArena, BlocksKeepTheirContentsWhileOthersComeAndGo)
{
    vdCopyArena arena(2 * vdCopyArena::kChunkBytes);
    std::vector<Block> blocks;
    const size_t sizes[] = {1, 24, 4000, 70000, vdCopyArena::kChunkBytes, 3 * vdCopyArena::kChunkBytes};
    for (int round = 0; round < 6; ++round) {
        for (const size_t bytes : sizes) {
            auto* data = static_cast<unsigned char*>(arena.Allocate(bytes));
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % vdCopyArena::kAlignment, 0u);
            const auto fill = static_cast<unsigned char>(blocks.size() * 37 + 1);
            std::memset(data, fill, bytes);
            blocks.push_back({data, bytes, fill});
        }
        // Every other block given back.
        std::vector<Block> kept;
        for (size_t k = 0; k < blocks.size(); ++k) {
            ASSERT_TRUE(holdsFill(blocks[k])) << "block " << k;
            if (k % 2 == 0)
                arena.Free(blocks[k].data, blocks[k].bytes);
            else
                kept.push_back(blocks[k]);
        }
        blocks = kept;
    }
    for (const Block& block : blocks) {
        EXPECT_TRUE(holdsFill(block));
        arena.Free(block.data, block.bytes);
    }
}

// A chunk whose blocks are all given back is carved again: a store that
// keeps and forgets copies for ever stays within its chunks.
TEST(VoronoiCopyArena, EmptiedChunksAreReused)
{
    vdCopyArena arena(4 * vdCopyArena::kChunkBytes);
    const size_t bytes = vdCopyArena::kChunkBytes / 8;
    std::vector<void*> live;
    for (int k = 0; k < 1000; ++k) {
        live.push_back(arena.Allocate(bytes));
        ASSERT_NE(live.back(), nullptr);
        if (live.size() > 12) {
            arena.Free(live.front(), bytes);
            live.erase(live.begin());
        }
    }
    for (void* block : live)
        arena.Free(block, bytes);
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(arena.ChunksUsed(), 0u);  // every block from the heap
#else
    EXPECT_LE(arena.ChunksUsed(), 3u);
#endif
}
