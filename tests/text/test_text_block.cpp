#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "text/text_block.h"
#include "text_test_support.h"

namespace {
// The words of each line as text, "|" between words.
std::vector<std::string> layoutOf(const txtBlock& block)
{
    std::vector<std::string> lines;
    for (const auto& line : block.GetLines()) {
        std::string text;
        for (const auto& word : line->GetWords()) {
            if (!text.empty()) {
                text += "|";
            }
            for (const auto& character : word->GetChars()) {
                text += static_cast<char>(character->GetCode());
            }
        }
        lines.push_back(text);
    }
    return lines;
}
}  // namespace

TEST(TextBlock, LineBreaksAndBlankWords)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"CR LF", "ab\r\ncd", {"ab", "cd"}},
        {"CR", "ab\rcd", {"ab", "cd"}},
        {"final LF", "ab\n", {"ab"}},
        {"empty middle line", "ab\n\ncd", {"ab", "", "cd"}},
        {"empty text", "", {""}},
        {"spaces between words", "  ab  cd  ", {"ab|  |cd"}},
        {"spaces only", "   ", {""}},
        {"missing character skipped", "a#b c", {"ab| |c"}},
        {"not in Windows-1252", "a\xE2\x82\xAC\xE6\x97\xA5" "b", {"a\x80" "b"}},
        {"tab skipped", "a\tb", {"ab"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoxFont font;
        font.missing = {'#', '\t'};
        txtBlock block(c.text, font, 0, 0, {1, 0}, false);
        EXPECT_EQ(layoutOf(block), c.lines);
    }
}

TEST(TextBlock, SkippedCharactersTakeNoPartInKerning)
{
    BoxFont font;
    font.missing = {'#'};
    font.kerning = -0.125;
    txtBlock block("a#b", font, 0, 0, {1, 0}, false);
    ASSERT_EQ(block.GetLine(0)->GetCharCount(), 2);
    const auto& chars = block.GetLine(0)->GetWords()[0]->GetChars();
    EXPECT_EQ(chars[0]->GetExtraSpacing(), -0.125);
    EXPECT_EQ(chars[1]->GetExtraSpacing(), 0.0);
}

TEST(TextBlock, SpacingWidthAndHeight)
{
    BoxFont font(2.0, 0.5, 1.0);
    font.SetHeight(4.0);
    txtBlock block("ab\ncd\n\nx", font, 0, 0, {1, 0}, false);
    ASSERT_EQ(block.GetLineCount(), 4);
    EXPECT_EQ(block.GetLine(0)->GetSpacing(), 0.0);
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(block.GetLine(i)->GetSpacing(), 6.0);
    }
    EXPECT_EQ(block.GetLineOffset(block.GetLine(3)), 18.0);
    // Width is the ink extent: two letters of ink 2, one advance (3) apart.
    EXPECT_EQ(block.GetLine(0)->GetWidth(), 5.0);
    EXPECT_EQ(block.GetLine(3)->GetWidth(), 2.0);
    EXPECT_EQ(block.GetLine(2)->GetWidth(), 0.0);
    // An empty line's height comes from its font description.
    EXPECT_EQ(block.GetLine(2)->GetHeight(), 4.0);
    EXPECT_EQ(block.GetLine(0)->GetHeight(), 4.0);
    // Later lines lie below earlier ones on a rightward curve.
    EXPECT_EQ(block.GetLine(1)->GetStartPoint(), gePoint2(0, -6));
}

TEST(TextBlock, OneCharacterLineWidthIsItsInk)
{
    BoxFont font(3.0, 1.0);
    font.kerning = 5.0;
    txtBlock block("m", font, 0, 0, {1, 0}, false);
    block.GetLine(0)->AddLetterSpacing(7.0);
    EXPECT_EQ(block.GetLine(0)->GetWidth(), 3.0);
}

TEST(TextBlock, EmptyLineHeightFallsBack)
{
    txtBlock block;
    auto line = std::make_unique<txtLine>(&block, "not a description", 0.0);
    EXPECT_EQ(line->GetHeight(), 1.0);
    EXPECT_EQ(line->GetNominalHeight(), 1.0);
}

TEST(TextBlock, VerticalBlocksNegateTheOffsets)
{
    BoxFont font;
    txtBlock block("a\nb", font, 0, 0, {0, -1}, true);
    EXPECT_EQ(block.GetLineOffset(block.GetLine(1)), -1.5);
}

TEST(TextBlock, CharacterScaling)
{
    BoxFont font(2.0, 0.5, 1.0);
    txtBlock block("a b", font, 0, 0, {1, 0}, false);
    txtLine& line = *block.GetLine(0);
    line.Scale(2.0, 3.0, 4.0, 5.0, 1.0);
    const txtChar& letter = *line.GetWords()[0]->GetChars()[0];
    const txtChar& space = *line.GetWords()[1]->GetChars()[0];
    EXPECT_EQ(letter.GetInkWidth(), 4.0);
    EXPECT_EQ(letter.GetAdvance(), 6.0);
    EXPECT_EQ(letter.GetCentreOffset(), 3.0);
    EXPECT_EQ(letter.GetHeight(), 3.0);
    EXPECT_EQ(space.GetAdvance(), 5.0);
    EXPECT_EQ(space.GetXScale(), 5.0);
    EXPECT_EQ(line.GetSpaceScale(), 5.0);
    const geBox2 ink = flatBounds(*letter.GetOutline());
    EXPECT_EQ(ink.Width(), 4.0);
    EXPECT_EQ(ink.Height(), 3.0);
}

TEST(TextBlockRecords, EveryRecordRoundTrips)
{
    std::unique_ptr<txtTtfFont> font = openDejaVu();
    ASSERT_TRUE(font);
    txtBlock block("AV To\n\nend", *font, 3, 4, {1, 0}, false);
    block.SetJustification(txtJustifyCentre);
    block.SetFirstLineFromSpacing(true);
    block.Transform(geMatrix3::Rotation({1, 1}, 30));
    block.SetStringAttribute("_txtAL_Text", "AV To");
    std::unique_ptr<txtBlock> copy = roundTrip(block);
    ASSERT_TRUE(copy);
    EXPECT_EQ(storeObject(*copy), storeObject(block));
    EXPECT_EQ(copy->GetId(), block.GetId());
    EXPECT_EQ(copy->GetLine(0)->GetBlock(), copy.get());
    EXPECT_EQ(copy->GetTransform(), block.GetTransform());
    EXPECT_TRUE(copy->GetFirstLineFromSpacing());
    const geBox2 original = block.GetBounds();
    const geBox2 read = copy->GetBounds();
    EXPECT_EQ(read, original);

    txtConstraints constraints(2, 1, 3, 1);
    std::unique_ptr<txtConstraints> constraintsCopy = roundTrip(constraints);
    ASSERT_TRUE(constraintsCopy);
    EXPECT_EQ(storeObject(*constraintsCopy), storeObject(constraints));
    EXPECT_EQ(constraintsCopy->left, (txtConstraintValue{0.2, false}));
}

namespace {
// Reads the object after changing the int32 version that follows its class tag.
template <typename T>
std::unique_ptr<T> readWithVersion(const PersistentObject& object, const std::string& className, int32_t version,
                                   size_t skip = 0)
{
    std::vector<uint8_t> bytes = storeObject(object);
    const size_t at = 2 + 2 + 2 + className.size() + skip;
    std::memcpy(bytes.data() + at, &version, 4);
    return loadObject<T>(bytes);
}

void expectWrongVersion(const std::function<void()>& read, const char* text)
{
    try {
        read();
        ADD_FAILURE() << "no exception, expected " << text;
    } catch (const TextException& error) {
        EXPECT_STREQ(error.what(), text);
    }
}
}  // namespace

TEST(TextBlockRecords, NewerVersionsThrowTheirTexts)
{
    BoxFont font;
    txtBlock block("ab", font, 0, 0, {1, 0}, false);
    const txtLine& line = *block.GetLine(0);
    const txtWord& word = *line.GetWords()[0];
    const txtChar& character = *word.GetChars()[0];
    expectWrongVersion([&] { readWithVersion<txtChar>(character, "txtChar", 4); }, "txtChar::Serialize - wrong version");
    expectWrongVersion([&] { readWithVersion<txtWord>(word, "txtWord", 2); }, "txtWord::Serialize - wrong version");
    expectWrongVersion([&] { readWithVersion<txtLine>(line, "txtLine", 2); }, "txtLine::Serialize - wrong version");
    // The block's own version follows the drawing-object record.
    const size_t objectRecord = storeObject(kxCadObject()).size() - (2 + 2 + 2 + std::string("kxCadObject").size());
    expectWrongVersion([&] { readWithVersion<txtBlock>(block, "txtBlock", 5, objectRecord); },
                       "txtLine::Serialize - wrong version");

    MemoryStream stream;
    {
        Archive writer(stream, Archive::Mode::Store);
        writer << int32_t{2} << int32_t{1} << int32_t{2} << int32_t{3};
    }
    stream.rewind();
    Archive reader(stream, Archive::Mode::Load);
    txtPosition position;
    expectWrongVersion([&] { position.Serialize(reader); }, "txtPosition::Serialize - wrong version");
}

TEST(TextBlockRecords, VersionOneCharacterTakesTwiceTheCentreOffset)
{
    MemoryStream stream;
    {
        Archive writer(stream, Archive::Mode::Store);
        writer << int32_t{1} << int32_t{'x'} << std::string("3,0,,1.0,") << 2.0;
        writer.WriteObject(nullptr);
        writer << 0.75 << 0.0 << 1.0 << 1.0 << 1.0;
    }
    stream.rewind();
    Archive reader(stream, Archive::Mode::Load);
    txtChar character;
    character.Serialize(reader);
    EXPECT_EQ(character.GetInkWidth(), 1.5);
    EXPECT_EQ(character.GetAdvance(), 2.0);
    EXPECT_EQ(*stream.remaining(), 0u);
    // A record without an outline reads as a character without ink.
    ASSERT_NE(character.GetOutline(), nullptr);
    EXPECT_TRUE(character.GetOutline()->IsEmpty());
}

TEST(TextBlockRecords, VersionOneBlockKeepsTheLaterFieldsReset)
{
    BoxFont font;
    txtBlock block("ab", font, 0, 0, {0, -1}, true);
    block.SetFirstLineFromSpacing(true);
    std::vector<uint8_t> bytes = storeObject(block);
    // Version 1 ends after the arc text reference: drop vertical,
    // firstLineFromSpacing and reserved2 (1 + 1 + 4 bytes).
    bytes.resize(bytes.size() - 6);
    const size_t objectRecord = storeObject(kxCadObject()).size() - (2 + 2 + 2 + std::string("kxCadObject").size());
    const size_t at = 2 + 2 + 2 + std::string("txtBlock").size() + objectRecord;
    const int32_t one = 1;
    std::memcpy(bytes.data() + at, &one, 4);
    std::unique_ptr<txtBlock> copy = loadObject<txtBlock>(bytes);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->IsVertical());
    EXPECT_FALSE(copy->GetFirstLineFromSpacing());
    EXPECT_EQ(copy->GetReserved2(), 0);
    EXPECT_EQ(copy->GetLineCount(), 1);
}

TEST(TextBlock, DestroyedBlockHasNoCloneAndNoContour)
{
    BoxFont font;
    txtBlock block("ab", font, 0, 0, {1, 0}, false);
    EXPECT_EQ(block.GetContour(), nullptr);
    std::unique_ptr<kxCadObject> clone(block.Clone());
    EXPECT_EQ(clone, nullptr);
}

namespace {
template <typename T>
void put(std::vector<uint8_t>& bytes, T value)
{
    const size_t at = bytes.size();
    bytes.resize(at + sizeof(T));
    std::memcpy(bytes.data() + at, &value, sizeof(T));
}

// A new-class tag: 0xFFFF, the schema, the name's length and the name.
std::vector<uint8_t> classTag(const std::string& name)
{
    std::vector<uint8_t> bytes;
    put<uint16_t>(bytes, 0xFFFF);
    put<uint16_t>(bytes, 1);
    put<uint16_t>(bytes, static_cast<uint16_t>(name.size()));
    bytes.insert(bytes.end(), name.begin(), name.end());
    return bytes;
}
}  // namespace

// The records byte for byte as the archive layouts give them.
TEST(TextBlockRecords, ByteLayouts)
{
    std::vector<uint8_t> constraints = classTag("txtConstraints");
    for (int32_t value : {1, 1, 3, 2, 1}) {  // version, vertical, horizontal, justification, margin kind
        put<int32_t>(constraints, value);
    }
    for (int i = 0; i < 4; ++i) {
        put<uint8_t>(constraints, 1);
        put<double>(constraints, 0.1);
        put<uint8_t>(constraints, 0);
    }
    EXPECT_EQ(storeObject(txtConstraints(1, 1, 3, 2)), constraints);

    std::vector<uint8_t> arc = classTag("txtArcText");
    put<int32_t>(arc, 1);
    put<double>(arc, -5.0);
    put<double>(arc, 0.5);
    put<uint8_t>(arc, 1);
    for (double value : {1.0, 2.0, 3.0, 4.0}) {
        put<double>(arc, value);
    }
    txtArcText arcText;
    arcText.SetRadius(-5.0);
    arcText.SetSpareValue(0.5);
    arcText.SetHanging(true);
    arcText.SetCentre({1, 2});
    arcText.SetAnchor({3, 4});
    EXPECT_EQ(storeObject(arcText), arc);

    std::vector<uint8_t> character = classTag("txtChar");
    put<int32_t>(character, 3);
    put<int32_t>(character, 'x');
    put<uint8_t>(character, 3);
    character.insert(character.end(), {'a', 'b', 'c'});
    put<double>(character, 0.0);  // advance
    put<uint16_t>(character, 0);  // no outline
    for (double value : {0.0, 0.0, 1.0, 1.0, 1.0, 0.0, 1.0}) {
        put<double>(character, value);
    }
    EXPECT_EQ(storeObject(txtChar('x', "abc", nullptr, 0.0)), character);
}

TEST(TextBlockRecords, PlacementRecordsRefuseOtherVersions)
{
    const txtConstraints constraints(1, 0, 0, 0);
    const size_t constraintsVersion = classTag("txtConstraints").size();
    std::vector<uint8_t> wrongConstraints = storeObject(constraints);
    wrongConstraints[constraintsVersion] = 2;
    std::vector<uint8_t> wrongMargin = storeObject(constraints);
    wrongMargin[constraintsVersion + 5 * 4] = 2;  // after the version and four int32: the left margin
    txtArcText arcText;
    std::vector<uint8_t> wrongArc = storeObject(arcText);
    wrongArc[classTag("txtArcText").size()] = 0;
    struct Case {
        std::vector<uint8_t> bytes;
        const char* text;
    };
    const Case cases[] = {{wrongConstraints, "txtConstraints::Serialize - wrong version"},
                          {wrongMargin, "txtConstraintValue::Serialize - wrong version"},
                          {wrongArc, "txtArcText::Serialize - wrong version"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        expectWrongVersion([&] { loadObject<PersistentObject>(c.bytes); }, c.text);
    }

    // The font header refuses a version above 3.
    MemoryStream stream;
    {
        Archive writer(stream, Archive::Mode::Store);
        writer << int32_t{4};
    }
    stream.rewind();
    Archive reader(stream, Archive::Mode::Load);
    BoxFont font;
    expectWrongVersion([&] { font.SerializeVersionInfo(reader); }, "txtFont::SerializeVersionInfo - wrong version");
}
