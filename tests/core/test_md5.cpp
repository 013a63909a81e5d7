/*
 * Checks utMD5 against fixed digests and against the md5sum command run on the same bytes. The
 * table tests make a new utMD5 for each row, while the other tests reuse one object over several
 * calls, so state left from an earlier message would show as a wrong digest. The hexadecimal text
 * is compared in upper case, to which md5sumOf converts what the command prints.
 */
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>

#include "core/md5.h"
#include "support/temp_dir.h"

namespace {

struct Md5Case {
    const char* name;
    // MD5 padding adds one marker byte and eight length bytes: 55 + 1 + 8 fills a 64-byte block
    // exactly, while 56 bytes already need a second block.
    std::string input;
    const char* digest;
};

// The test suite of RFC 1321, and buffers around the padding's block
// boundary (digests from an independent implementation).
const Md5Case kCases[] = {
    {"Empty", "", "D41D8CD98F00B204E9800998ECF8427E"},
    {"a", "a", "0CC175B9C0F1B6A831C399E269772661"},
    {"abc", "abc", "900150983CD24FB0D6963F7D28E17F72"},
    {"MessageDigest", "message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
    {"Alphabet", "abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
    {"AlphaNumeric", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "D174AB98D277D9F5A5611C2C9F419D9F"},
    {"Digits80", "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57EDF4A22BE3C955AC49DA2E2107B67A"},
    {"Bytes55", std::string(55, 'a'), "EF1772B6DFF9A122358552954AD0DF65"},
    {"Bytes56", std::string(56, 'a'), "3B0C8AC703F828B04C6C197006D17218"},
    {"Bytes63", std::string(63, 'a'), "B06521F39153D618550606BE297466D5"},
    {"Bytes64", std::string(64, 'a'), "014842D480B571495A4A0363793F7367"},
    {"Bytes65", std::string(65, 'a'), "C743A45E0D2E6A95CB859ADAE0248435"},
};

class Md5 : public testing::TestWithParam<Md5Case> {};

TEST_P(Md5, Digest)
{
    utMD5 md5;
    EXPECT_STREQ(md5.Digest(GetParam().input.data(), GetParam().input.size()), GetParam().digest);
}

INSTANTIATE_TEST_SUITE_P(Rfc1321, Md5, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Md5Object, TextBelongsToTheObjectAndEachDigestStartsAfresh)
{
    utMD5 md5;
    // The equal addresses below show that the second call writes over the text of the first, so a
    // digest that must outlast the next call has to be copied.
    const char* first = md5.Digest("abc", 3);
    const char* second = md5.Digest("abc", 3);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(second, "900150983CD24FB0D6963F7D28E17F72");
    // Bytes with the top bit set, in a buffer of several blocks.
    std::string bytes;
    for (int i = 0; i < 1000; ++i) {
        bytes += static_cast<char>((i * 7 + 3) % 256);
    }
    EXPECT_STREQ(md5.Digest(bytes.data(), 65), "70BD662E7AEFBDA85A0F7244167B7897");
}

}  // namespace

namespace {

std::string md5sumOf(const std::string& path)
{
    std::string command = "md5sum '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return "";
    }
    std::array<char, 128> line{};
    std::string digest;
    // The digest comes first on md5sum's line, ahead of the file name. When nothing can be read
    // the result stays empty, and the caller's size check stops the test.
    if (fgets(line.data(), line.size(), pipe) != nullptr) {
        digest.assign(line.data(), 32);
    }
    pclose(pipe);
    for (char& c : digest) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return digest;
}

// Every length across two block boundaries agrees with coreutils' md5sum.
TEST(Md5Property, AgreesWithMd5sumForEveryLengthUpTo130)
{
    TempDir dir;
    std::string path = (dir / "bytes").string();
    uint32_t state = 99;
    std::string bytes;
    utMD5 md5;
    for (size_t length = 0; length <= 130; ++length) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before md5sum opens it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        std::string expected = md5sumOf(path);
        ASSERT_EQ(expected.size(), 32u) << "md5sum did not run";
        EXPECT_EQ(md5.Digest(bytes.data(), bytes.size()), expected) << length;
        state = state * 1103515245u + 12345u;
        // Growing the buffer last keeps its size equal to length at the top of the loop, so the
        // first pass hashes an empty file.
        bytes += static_cast<char>(state >> 16);
    }
}

}  // namespace
