#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "sibling_test_support.h"

namespace sibling {
namespace {

std::vector<uint8_t> bytesOf(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& file, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Damaged copies of a valid file: cut at evenly spaced lengths, and bytes
// flipped at places a fixed generator picks (the same every run).
std::vector<std::vector<uint8_t>> damagedCopies(const std::vector<uint8_t>& valid)
{
    std::vector<std::vector<uint8_t>> copies;
    constexpr int kCuts = 12;
    for (int i = 0; i < kCuts; ++i) {
        copies.emplace_back(valid.begin(), valid.begin() + std::ptrdiff_t(valid.size() * size_t(i) / kCuts));
    }
    uint32_t state = 0x2545F491;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    constexpr int kFlips = 40;
    for (int i = 0; i < kFlips; ++i) {
        std::vector<uint8_t> copy = valid;
        // One to three bytes, past the compound file's 512-byte header most
        // of the time: the streams' contents are what the readers parse.
        const int count = 1 + int(next() % 3);
        for (int k = 0; k < count; ++k) {
            const size_t at = next() % 8 == 0 ? next() % 512 : 512 + next() % (copy.size() - 512);
            copy[at] ^= uint8_t(1 + next() % 255);
        }
        copies.push_back(std::move(copy));
    }
    return copies;
}

using SiblingFuzz = SiblingDesign;

// Whatever the damage: no crash, and a read that fails leaves the design as
// it was.
TEST_F(SiblingFuzz, DamagedFilesOfEveryKindFailCleanly)
{
    struct Kind {
        const char* name;
        std::function<bool(const std::string&)> write;
        std::function<bool(BrantolCadDoc&, const std::string&)> read;
    };
    const std::vector<Kind> kinds = {
        {"model.z3k", writeSmallModel,
         [](BrantolCadDoc& doc, const std::string& file) { return doc.ImportZ3kFile(file); }},
        {"toolpaths.z3n", writeSmallToolpaths,
         [](BrantolCadDoc& doc, const std::string& file) { return doc.ReadZ3x_file(file); }},
        {"photo.pqw", writeSmallPhoto,
         [](BrantolCadDoc& doc, const std::string& file) { return doc.ReadLumetraFile(file); }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::string file = path(kind.name);
        ASSERT_TRUE(kind.write(file));
        const std::vector<uint8_t> valid = bytesOf(file);
        ASSERT_GT(valid.size(), 1024u);
        int index = 0;
        for (const std::vector<uint8_t>& damaged : damagedCopies(valid)) {
            SCOPED_TRACE(index++);
            writeBytes(file, damaged);
            const size_t objectsBefore = objects().size();
            const int toolpathsBefore = manager().GetCount();
            if (!kind.read(*doc, file)) {
                EXPECT_EQ(objects().size(), objectsBefore);
                EXPECT_EQ(manager().GetCount(), toolpathsBefore);
            }
        }
    }
}

}  // namespace
}  // namespace sibling
