// The archive's byte format, checked against byte strings built by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "byte_builder.h"
#include "platform/archive.h"

namespace {

// A leaf with one int32 and a version word.
class FmtPoint : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(FmtPoint)

public:
    void Serialize(Archive& archive) override
    {
        if (archive.IsStoring()) {
            archive << int32_t{1} << value;
            return;
        }
        int32_t version = 0;
        archive >> version;
        if (version > 1) {
            throwWrongVersion("FmtPoint::Serialize");
        }
        archive >> value;
    }
    int32_t value = 0;
};

// A node that owns one child node (or none): nests as deep as the data says.
class FmtNest : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(FmtNest)

public:
    void Serialize(Archive& archive) override
    {
        if (archive.IsStoring()) {
            archive.WriteObject(child.get());
        } else {
            child.reset(archive.ReadOwnedObjectAs<FmtNest>());
        }
    }
    std::unique_ptr<FmtNest> child;
};

// A holder that refers to points it does not own.
class FmtRefs : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(FmtRefs)

public:
    void Serialize(Archive& archive) override
    {
        if (archive.IsStoring()) {
            archive.WriteObject(first);
            archive.WriteObject(second);
        } else {
            first = archive.ReadObjectAs<FmtPoint>();
            second = archive.ReadObjectAs<FmtPoint>();
        }
    }
    FmtPoint* first = nullptr;
    FmtPoint* second = nullptr;
};

class FmtPointV2 : public FmtPoint {
    BRANTOL_DECLARE_PERSISTENT(FmtPointV2)
};

BRANTOL_IMPLEMENT_PERSISTENT(FmtPoint, PersistentObject, 1)
BRANTOL_IMPLEMENT_PERSISTENT(FmtNest, PersistentObject, 1)
BRANTOL_IMPLEMENT_PERSISTENT(FmtRefs, PersistentObject, 1)
BRANTOL_IMPLEMENT_PERSISTENT(FmtPointV2, FmtPoint, 2)

class ArchiveFormat : public testing::Test {
protected:
    void SetUp() override
    {
        for (const RuntimeClass* c : {BRANTOL_RUNTIME_CLASS(FmtPoint), BRANTOL_RUNTIME_CLASS(FmtNest),
                                      BRANTOL_RUNTIME_CLASS(FmtRefs), BRANTOL_RUNTIME_CLASS(FmtPointV2)}) {
            ClassRegistry::add(c);
        }
    }
};

std::vector<uint8_t> store(const std::function<void(Archive&)>& write)
{
    MemoryStream stream;
    Archive archive(stream, Archive::Mode::Store);
    write(archive);
    return stream.takeBytes();
}

// Reads bytes with read(); the whole input must be consumed.
void load(const std::vector<uint8_t>& bytes, const std::function<void(Archive&)>& read)
{
    MemoryStream stream(bytes);
    Archive archive(stream, Archive::Mode::Load);
    read(archive);
    EXPECT_EQ(stream.remaining().value_or(99), 0u) << "bytes left over";
}

template <typename T>
T readOne(const std::vector<uint8_t>& bytes)
{
    T value{};
    load(bytes, [&](Archive& ar) { ar >> value; });
    return value;
}

TEST_F(ArchiveFormat, Primitives)
{
    struct Case {
        const char* name;
        std::function<void(Archive&)> write;
        std::vector<uint8_t> bytes;
        std::function<bool(const std::vector<uint8_t>&)> readsBack;
    };
    const Case cases[] = {
        {"int8", [](Archive& a) { a << int8_t{-2}; }, {0xFE},
         [](const auto& b) { return readOne<int8_t>(b) == -2; }},
        {"uint8", [](Archive& a) { a << uint8_t{0xAB}; }, {0xAB},
         [](const auto& b) { return readOne<uint8_t>(b) == 0xAB; }},
        {"int16", [](Archive& a) { a << int16_t{-2}; }, {0xFE, 0xFF},
         [](const auto& b) { return readOne<int16_t>(b) == -2; }},
        {"uint16", [](Archive& a) { a << uint16_t{0x1234}; }, {0x34, 0x12},
         [](const auto& b) { return readOne<uint16_t>(b) == 0x1234; }},
        {"int32", [](Archive& a) { a << int32_t{-123456789}; }, {0xEB, 0x32, 0xA4, 0xF8},
         [](const auto& b) { return readOne<int32_t>(b) == -123456789; }},
        {"uint32", [](Archive& a) { a << uint32_t{0xDEADBEEF}; }, {0xEF, 0xBE, 0xAD, 0xDE},
         [](const auto& b) { return readOne<uint32_t>(b) == 0xDEADBEEF; }},
        {"int64", [](Archive& a) { a << int64_t{-2}; }, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         [](const auto& b) { return readOne<int64_t>(b) == -2; }},
        {"float", [](Archive& a) { a << 1.5f; }, {0x00, 0x00, 0xC0, 0x3F},
         [](const auto& b) { return readOne<float>(b) == 1.5f; }},
        {"double", [](Archive& a) { a << -2.5; }, {0, 0, 0, 0, 0, 0, 0x04, 0xC0},
         [](const auto& b) { return readOne<double>(b) == -2.5; }},
        {"doubleNaNBits", [](Archive& a) { a << std::nan(""); }, {0, 0, 0, 0, 0, 0, 0xF8, 0x7F},
         [](const auto& b) { return std::isnan(readOne<double>(b)); }},
        {"true", [](Archive& a) { a << true; }, {0x01}, [](const auto& b) { return readOne<bool>(b); }},
        {"false", [](Archive& a) { a << false; }, {0x00}, [](const auto& b) { return !readOne<bool>(b); }},
        {"count", [](Archive& a) { a.WriteCount(0xFFFE); }, {0xFE, 0xFF},
         [](const auto& b) {
             uint32_t n = 0;
             load(b, [&](Archive& a) { n = a.ReadCount(); });
             return n == 0xFFFE;
         }},
        {"bigCount", [](Archive& a) { a.WriteCount(70000); }, {0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00},
         [](const auto& b) {
             uint32_t n = 0;
             load(b, [&](Archive& a) { n = a.ReadCount(); });
             return n == 70000;
         }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store(c.write), c.bytes) << c.name;
        EXPECT_TRUE(c.readsBack(c.bytes)) << c.name;
    }
    // Any non-zero byte reads as true.
    EXPECT_TRUE(readOne<bool>({0x02}));
    EXPECT_TRUE(readOne<bool>({0xFF}));
}

TEST_F(ArchiveFormat, AnsiTexts)
{
    // Euro sign and e acute are 0x80 and 0xE9 in Windows-1252.
    std::vector<uint8_t> bytes = ByteBuilder().u8(3).raw("\x80x\xE9").data;
    EXPECT_EQ(store([](Archive& a) { a.WriteString("\xE2\x82\xACx\xC3\xA9"); }), bytes);
    std::string text;
    load(bytes, [&](Archive& a) { text = a.ReadString(); });
    EXPECT_EQ(text, "\xE2\x82\xACx\xC3\xA9");

    // Long forms read from bytes written by hand.
    struct Case {
        size_t length;
        ByteBuilder prefix;
    };
    Case cases[] = {
        {254, ByteBuilder().u8(0xFE)},
        {255, ByteBuilder().u8(0xFF).u16(255)},
        {65533, ByteBuilder().u8(0xFF).u16(65533)},
        {65534, ByteBuilder().u8(0xFF).u16(0xFFFF).u32(65534)},
        {70000, ByteBuilder().u8(0xFF).u16(0xFFFF).u32(70000)},
    };
    for (Case& c : cases) {
        std::string body(c.length, 'q');
        std::vector<uint8_t> golden = c.prefix.raw(body).data;
        EXPECT_EQ(store([&](Archive& a) { a.WriteString(body); }), golden) << c.length;
        load(golden, [&](Archive& a) { EXPECT_EQ(a.ReadString(), body) << c.length; });
    }
}

TEST_F(ArchiveFormat, Utf16TextsAreRead)
{
    struct Case {
        const char* name;
        ByteBuilder bytes;
        std::string expected;
    };
    std::u16string longWide(300, u'\u00E9');
    ByteBuilder longForm = ByteBuilder().u8(0xFF).u16(0xFFFE).u8(0xFF).u16(300);
    for (char16_t unit : longWide) longForm.u16(unit);
    ByteBuilder dwordForm = ByteBuilder().u8(0xFF).u16(0xFFFE).u8(0xFF).u16(0xFFFF).u32(2).u16('o').u16('k');
    std::string longExpected;
    for (int i = 0; i < 300; ++i) longExpected += "\xC3\xA9";
    ByteBuilder fffeForm = ByteBuilder().u8(0xFF).u16(0xFFFE).u8(0xFF).u16(0xFFFE);
    for (int i = 0; i < 0xFFFE; ++i) fffeForm.u16('z');
    Case cases[] = {
        {"WordLengthFFFE", fffeForm, std::string(0xFFFE, 'z')},
        {"Short", ByteBuilder().u8(0xFF).u16(0xFFFE).u8(2).u16('H').u16(0x03A9), "H\xCE\xA9"},
        {"Empty", ByteBuilder().u8(0xFF).u16(0xFFFE).u8(0), ""},
        {"WordLength", longForm, longExpected},
        {"DwordLength", dwordForm, "ok"},
        {"SurrogatePair", ByteBuilder().u8(0xFF).u16(0xFFFE).u8(2).u16(0xD83D).u16(0xDE00), "\xF0\x9F\x98\x80"},
        {"LoneSurrogate", ByteBuilder().u8(0xFF).u16(0xFFFE).u8(1).u16(0xD800), "\xEF\xBF\xBD"},
    };
    for (Case& c : cases) {
        load(c.bytes.data, [&](Archive& a) { EXPECT_EQ(a.ReadString(), c.expected) << c.name; });
    }
}

TEST_F(ArchiveFormat, TextOutsideWindows1252UsesUtf16Form)
{
    // Beyond Unicode (an old 0xF7 lead byte) becomes U+FFFD, never a broken pair.
    EXPECT_EQ(store([](Archive& a) { a.WriteString("\xF7\xBF\xBF\xBF"); }),
              ByteBuilder().u8(0xFF).u16(0xFFFE).u8(1).u16(0xFFFD).data);
    std::string text = "\xCE\xA9 \xE2\x89\x88 \xE6\xBC\xA2 \xF0\x9F\x98\x80";  // Omega, approx, a Han character, an emoji
    ByteBuilder expected = ByteBuilder().u8(0xFF).u16(0xFFFE).u8(8);
    for (char16_t unit : std::u16string(u"\u03A9 \u2248 \u6F22 \U0001F600")) expected.u16(unit);
    std::vector<uint8_t> bytes = store([&](Archive& a) { a.WriteString(text); });
    EXPECT_EQ(bytes, expected.data);
    load(bytes, [&](Archive& a) { EXPECT_EQ(a.ReadString(), text); });
}

TEST_F(ArchiveFormat, ObjectTags)
{
    FmtPoint a;
    a.value = 5;
    FmtPoint b;
    b.value = 6;
    FmtRefs refs;
    refs.first = &a;
    refs.second = &a;
    std::vector<uint8_t> bytes = store([&](Archive& ar) {
        ar.WriteObject(&a);      // new class (index 1), object 2
        ar.WriteObject(&b);      // class reference, object 3
        ar.WriteObject(&a);      // back-reference to 2
        ar.WriteObject(nullptr);
        ar.WriteObject(&refs);   // new class 4, object 5, holding 2 twice
    });
    ByteBuilder expected;
    expected.newClass("FmtPoint").i32(1).i32(5);
    expected.u16(0x8001).i32(1).i32(6);
    expected.u16(0x0002);
    expected.u16(0x0000);
    expected.newClass("FmtRefs").u16(0x0002).u16(0x0002);
    EXPECT_EQ(bytes, expected.data);

    load(bytes, [&](Archive& ar) {
        std::unique_ptr<FmtPoint> first(ar.ReadObjectAs<FmtPoint>());
        std::unique_ptr<FmtPoint> second(ar.ReadObjectAs<FmtPoint>());
        FmtPoint* again = ar.ReadObjectAs<FmtPoint>();
        EXPECT_EQ(ar.ReadObjectAs<FmtPoint>(), nullptr);
        std::unique_ptr<FmtRefs> readRefs(ar.ReadObjectAs<FmtRefs>());
        ASSERT_TRUE(first && second && readRefs);
        EXPECT_EQ(first->value, 5);
        EXPECT_EQ(second->value, 6);
        EXPECT_EQ(again, first.get());
        EXPECT_EQ(readRefs->first, first.get());
        EXPECT_EQ(readRefs->second, first.get());
    });
}

TEST_F(ArchiveFormat, SubclassReadWhereBaseExpected)
{
    FmtPointV2 derived;
    derived.value = 11;
    std::vector<uint8_t> bytes = store([&](Archive& ar) { ar.WriteObject(&derived); });
    EXPECT_EQ(bytes, ByteBuilder().newClass("FmtPointV2", 2).i32(1).i32(11).data);
    load(bytes, [&](Archive& ar) {
        std::unique_ptr<FmtPoint> read(ar.ReadObjectAs<FmtPoint>());
        ASSERT_TRUE(read);
        EXPECT_EQ(read->GetRuntimeClass(), BRANTOL_RUNTIME_CLASS(FmtPointV2));
        EXPECT_EQ(read->value, 11);
    });
}

// Past 0x7FFE, indices take the escape: 0x7FFF and then 32 bits (a class
// reference with the top bit set). 40,000 objects cross it.
TEST_F(ArchiveFormat, IndexEscapeForManyObjects)
{
    constexpr int kCount = 40000;
    std::vector<std::unique_ptr<FmtPoint>> points;
    for (int i = 0; i < kCount; ++i) {
        points.push_back(std::make_unique<FmtPoint>());
        points.back()->value = i;
    }
    FmtRefs late;  // a new class at index kCount + 2
    FmtRefs later;
    late.first = points[0].get();
    late.second = points[kCount - 1].get();
    later.first = points[32765].get();  // object index 0x7FFF
    later.second = points[32764].get();  // object index 0x7FFE
    std::vector<uint8_t> bytes = store([&](Archive& ar) {
        for (const auto& p : points) {
            ar.WriteObject(p.get());
        }
        ar.WriteObject(&late);
        ar.WriteObject(&later);
    });

    // The tail, by hand: FmtRefs is class 40002, late object 40003.
    ByteBuilder tail;
    tail.newClass("FmtRefs").u16(0x0002).u16(0x7FFF).u32(kCount + 1);
    tail.u16(0x7FFF).u32(0x80000000u | (kCount + 2)).u16(0x7FFF).u32(0x7FFF).u16(0x7FFE);
    ASSERT_GT(bytes.size(), tail.data.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - static_cast<long>(tail.data.size()), bytes.end()), tail.data);
    // Object 32766 (index 0x7FFE) still has a short class reference; the
    // class reference never needs the escape here because class 1 is small.
    EXPECT_EQ(bytes.size(), ByteBuilder().newClass("FmtPoint").data.size() + 8 + (kCount - 1) * 10u + tail.data.size());

    load(bytes, [&](Archive& ar) {
        std::vector<std::unique_ptr<FmtPoint>> read;
        for (int i = 0; i < kCount; ++i) {
            read.emplace_back(ar.ReadObjectAs<FmtPoint>());
            ASSERT_TRUE(read.back());
            ASSERT_EQ(read.back()->value, i);
        }
        std::unique_ptr<FmtRefs> first(ar.ReadObjectAs<FmtRefs>());
        std::unique_ptr<FmtRefs> second(ar.ReadObjectAs<FmtRefs>());
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->first, read[0].get());
        EXPECT_EQ(first->second, read[kCount - 1].get());
        EXPECT_EQ(second->first, read[32765].get());
        EXPECT_EQ(second->second, read[32764].get());
    });
}

// A reader takes the escaped form also for small indices.
TEST_F(ArchiveFormat, EscapedFormOfSmallIndicesIsRead)
{
    ByteBuilder bytes;
    bytes.newClass("FmtPoint").i32(1).i32(3);
    bytes.u16(0x7FFF).u32(0x80000001u).i32(1).i32(4);  // class reference to 1
    bytes.u16(0x7FFF).u32(2);                           // back-reference to object 2
    load(bytes.data, [&](Archive& ar) {
        std::unique_ptr<FmtPoint> a(ar.ReadObjectAs<FmtPoint>());
        std::unique_ptr<FmtPoint> b(ar.ReadObjectAs<FmtPoint>());
        ASSERT_TRUE(a && b);
        EXPECT_EQ(b->value, 4);
        EXPECT_EQ(ar.ReadObjectAs<FmtPoint>(), a.get());
    });
}

TEST_F(ArchiveFormat, WrongVersionThrowsItsText)
{
    ByteBuilder bytes;
    bytes.newClass("FmtPoint").i32(2).i32(0);
    MemoryStream stream(bytes.data);
    Archive ar(stream, Archive::Mode::Load);
    try {
        delete ar.ReadObjectAs<FmtPoint>();
        ADD_FAILURE() << "no exception";
    } catch (const TextException& e) {
        EXPECT_STREQ(e.what(), "FmtPoint::Serialize - wrong version");
    }
}

std::vector<uint8_t> deepNest(int depth)
{
    ByteBuilder bytes;
    bytes.newClass("FmtNest");
    for (int i = 1; i < depth; ++i) {
        bytes.u16(0x8001);
    }
    bytes.u16(0);
    return bytes.data;
}

TEST_F(ArchiveFormat, MalformedDataFailsCleanly)
{
    FmtPoint point;
    std::vector<uint8_t> onePoint = store([&](Archive& ar) { ar.WriteObject(&point); });
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const RuntimeClass* expected;
    };
    const Case cases[] = {
        {"UnknownClass", ByteBuilder().newClass("NoSuchClass").i32(1).data, nullptr},
        {"WrongClass", onePoint, BRANTOL_RUNTIME_CLASS(FmtNest)},
        {"BaseWhereSubclassExpected", onePoint, BRANTOL_RUNTIME_CLASS(FmtPointV2)},
        {"WrongSchema", ByteBuilder().newClass("FmtPoint", 7).i32(1).i32(0).data, nullptr},
        {"EmptyClassName", ByteBuilder().u16(0xFFFF).u16(1).u16(0).data, nullptr},
        {"HugeClassName", ByteBuilder().u16(0xFFFF).u16(1).u16(0xFFF0).raw("abc").data, nullptr},
        {"TruncatedRecord", ByteBuilder().newClass("FmtPoint").i32(1).u16(0).data, nullptr},
        {"TruncatedTag", ByteBuilder().u8(0xFF).data, nullptr},
        {"ReferenceNotReadYet", ByteBuilder().u16(0x0005).data, nullptr},
        {"ClassReferenceNotReadYet", ByteBuilder().u16(0x8003).data, nullptr},
        {"ClassReferenceToAnObject", ByteBuilder().newClass("FmtPoint").i32(1).i32(0).u16(0x8002).data,
         nullptr},
        {"ObjectReferenceToAClass", ByteBuilder().newClass("FmtPoint").i32(1).i32(0).u16(0x0001).data, nullptr},
        {"TooDeep", deepNest(1000), nullptr},
        {"TextLengthBeyondData", ByteBuilder().newClass("FmtRefs").u16(0xFFFF).u16(1).u16(5).raw("FmtPo").data,
         nullptr},
    };
    for (const Case& c : cases) {
        MemoryStream stream(c.bytes);
        Archive ar(stream, Archive::Mode::Load);
        EXPECT_THROW(
            {
                // Read until the data is used up or an error is thrown.
                std::vector<std::unique_ptr<PersistentObject>> kept;
                for (int i = 0; i < 4; ++i) {
                    PersistentObject* object = ar.ReadObject(c.expected);
                    if (object != nullptr && std::none_of(kept.begin(), kept.end(),
                                                          [&](const auto& k) { return k.get() == object; })) {
                        kept.emplace_back(object);
                    }
                }
            },
            ArchiveError)
            << c.name;
    }
    // Nesting below the cap reads.
    load(deepNest(150), [](Archive& ar) { std::unique_ptr<FmtNest> nest(ar.ReadObjectAs<FmtNest>()); });
}

TEST_F(ArchiveFormat, TextLengthsBeyondTheDataFail)
{
    const std::vector<uint8_t> cases[] = {
        ByteBuilder().u8(10).raw("short").data,
        ByteBuilder().u8(0xFF).u16(0xFFFF).u32(0x7FFFFFFF).raw("x").data,
        ByteBuilder().u8(0xFF).u16(0xFFFE).u8(0xFF).u16(0xFFFF).u32(0x40000000).data,
    };
    for (const auto& bytes : cases) {
        MemoryStream stream(bytes);
        Archive ar(stream, Archive::Mode::Load);
        EXPECT_THROW(ar.ReadString(), ArchiveError);
    }
}

}  // namespace

namespace {

// A stream that claims far more bytes than it delivers, as a damaged
// compound file's directory can.
class LyingStream : public ByteStream {
public:
    explicit LyingStream(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    size_t read(void* buffer, size_t size) override
    {
        size_t count = std::min(size, m_bytes.size() - m_position);
        std::memcpy(buffer, m_bytes.data() + m_position, count);
        m_position += count;
        return count;
    }
    void write(const void*, size_t) override {}
    std::optional<uint64_t> remaining() const override { return uint64_t{1} << 40; }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_position = 0;
};

TEST(ArchiveUntrusted, ClaimedLengthsDoNotAllocateUpFront)
{
    const std::vector<uint8_t> cases[] = {
        ByteBuilder().u8(0xFF).u16(0xFFFF).u32(0xFFFFFFFE).raw("abc").data,
        ByteBuilder().u8(0xFF).u16(0xFFFE).u8(0xFF).u16(0xFFFF).u32(0xFFFFFFFE).u16('a').data,
    };
    for (const auto& bytes : cases) {
        LyingStream stream(bytes);
        Archive archive(stream, Archive::Mode::Load);
        EXPECT_THROW(archive.ReadString(), ArchiveError);
    }
}

}  // namespace
