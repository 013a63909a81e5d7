#include <gtest/gtest.h>

#include "platform/archive.h"

namespace {

std::vector<uint8_t> store(auto&& write)
{
    MemoryStream stream;
    Archive archive(stream, Archive::Mode::Store);
    write(archive);
    return stream.takeBytes();
}

TEST(Archive, TextLengthPrefixes)
{
    struct Case {
        size_t length;
        std::vector<uint8_t> prefix;
    };
    const Case cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {65533, {0xFF, 0xFD, 0xFF}},
        {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        std::string text(c.length, 'a');
        auto bytes = store([&](Archive& ar) { ar << text; });
        ASSERT_EQ(bytes.size(), c.prefix.size() + c.length) << c.length;
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), bytes.begin())) << c.length;
        MemoryStream in(bytes);
        Archive reader(in, Archive::Mode::Load);
        EXPECT_EQ(reader.ReadString(), text);
    }
}

}  // namespace
