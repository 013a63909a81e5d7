#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "text/text_block.h"
#include "text/text_font.h"
#include "text/ttf_font.h"
#include "text_test_support.h"

namespace {
std::unique_ptr<txtChar> charOf(txtFont& font, int code, txtChar* previous = nullptr)
{
    return std::unique_ptr<txtChar>(font.GetChar(code, previous));
}
}  // namespace

TEST(TtfFont, CapitalHIsTheReferenceHeight)
{
    std::unique_ptr<txtTtfFont> font = openDejaVu();
    ASSERT_TRUE(font);
    EXPECT_EQ(font->GetEmSquare(), 2048);
    EXPECT_EQ(font->GetReferenceHeight(), 1493.0);
    std::unique_ptr<txtChar> h = charOf(*font, 'H');
    ASSERT_TRUE(h);
    const geBox2 ink = flatBounds(*h->GetOutline());
    EXPECT_NEAR(ink.minY, 0.0, 1e-12);
    EXPECT_NEAR(ink.maxY, 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(h->GetHeight(), 1.0);
    // The ink is centred on x = 0 and measured.
    EXPECT_NEAR(ink.minX, -ink.maxX, 1e-12);
    EXPECT_NEAR(h->GetInkWidth(), ink.Width(), 1e-9);
}

TEST(TtfFont, FontconfigFindsTheFamily)
{
    std::unique_ptr<txtTtfFont> font(txtTtfFont::Create("DejaVu Sans", 400, false, 10.0));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->GetPath(), kDejaVuSansPath);
    std::unique_ptr<txtTtfFont> bold(txtTtfFont::Create("DejaVu Sans", 700, false, 10.0));
    ASSERT_TRUE(bold);
    EXPECT_NE(bold->GetPath(), font->GetPath());
    EXPECT_NE(bold->GetDescription(), font->GetDescription());
    std::unique_ptr<txtTtfFont> vertical(txtTtfFont::Create("@DejaVu Sans", 400, false, 10.0));
    ASSERT_TRUE(vertical);
    EXPECT_TRUE(vertical->IsVertical());
    EXPECT_FALSE(font->IsVertical());
}

TEST(TtfFont, KerningIsThePairOverTheCapitalHeight)
{
    std::unique_ptr<txtTtfFont> font = openDejaVu();
    ASSERT_TRUE(font);
    std::unique_ptr<txtChar> a = charOf(*font, 'A');
    std::unique_ptr<txtChar> v = charOf(*font, 'V', a.get());
    ASSERT_TRUE(a && v);
    EXPECT_DOUBLE_EQ(a->GetExtraSpacing(), -131.0 / 1493.0);
    // A pair the table lacks gives 0; a character of another font gets none.
    std::unique_ptr<txtChar> h = charOf(*font, 'H');
    std::unique_ptr<txtChar> i = charOf(*font, 'I', h.get());
    EXPECT_EQ(h->GetExtraSpacing(), 0.0);
    std::unique_ptr<txtTtfFont> bold = openDejaVu(700);
    std::unique_ptr<txtChar> boldA = charOf(*bold, 'A');
    std::unique_ptr<txtChar> plainV = charOf(*font, 'V', boldA.get());
    EXPECT_EQ(boldA->GetExtraSpacing(), 0.0);
}

TEST(TtfFont, SpaceHasAnAdvanceAndNoOutline)
{
    std::unique_ptr<txtTtfFont> font = openDejaVu();
    std::unique_ptr<txtChar> space = charOf(*font, ' ');
    ASSERT_TRUE(space);
    EXPECT_TRUE(space->GetOutline()->IsEmpty());
    EXPECT_GT(space->GetAdvance(), 0.0);
    EXPECT_EQ(space->GetInkWidth(), 0.0);
    // A code the font has no glyph for, and a control code without ink.
    EXPECT_FALSE(charOf(*font, 0x81));
    EXPECT_FALSE(charOf(*font, 9));
    // Windows-1252 codes stand for their Unicode characters: 0x80 is the euro.
    EXPECT_TRUE(charOf(*font, 0x80));
}

TEST(TtfFont, DescriptionIsExactAndParsesBack)
{
    std::unique_ptr<txtTtfFont> font = openDejaVu();
    const std::string description = font->GetDescription();
    EXPECT_EQ(description,
              "3,0DejaVu Sans,,1.0000,0.000670,1.273275,0.323510,1493.000000,1.0000,0,400,0,"
              "1,-2048,0,0,0,400,0,0,0,1,0,0,4,0");
    std::optional<txtFontDescription> parsed = ParseFontDescription(description);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->version, 3);
    EXPECT_EQ(parsed->fontType, 0);
    EXPECT_EQ(parsed->name, "");
    EXPECT_DOUBLE_EQ(parsed->height, 1.0);
    EXPECT_DOUBLE_EQ(parsed->ascent, 1.273275);
    EXPECT_DOUBLE_EQ(parsed->descent, 0.32351);
    EXPECT_DOUBLE_EQ(parsed->referenceHeight, 1493.0);
    EXPECT_EQ(parsed->weight, 400);
    EXPECT_FALSE(parsed->vertical);

    std::unique_ptr<txtTtfFont> italicBold = openDejaVu(700, true);
    const std::string styled = italicBold->GetDescription();
    EXPECT_EQ(styled.substr(styled.find(",1,-2048")), ",1,-2048,0,0,0,700,1,0,0,1,0,0,4,0");

    font->SetHeight(10.0);
    EXPECT_EQ(font->GetDescription().substr(0, 32), "3,0DejaVu Sans,,10.0000,0.006698");
}

TEST(FontDescription, VersionsAndShortTexts)
{
    EXPECT_FALSE(ParseFontDescription("4,0,,1.0,1.0,1.0,0.0,1.0,1.0,1,700,1,"));
    std::optional<txtFontDescription> first = ParseFontDescription("1,0,,2.5,1.0,1.0,0.0,1.0,1.0,1,700,1,");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->height, 2.5);
    EXPECT_EQ(first->weight, 400);
    EXPECT_FALSE(first->vertical);
    EXPECT_FALSE(first->styleFlag);
    std::optional<txtFontDescription> second = ParseFontDescription("2,1,,2.5,1.0,1.0,0.0,1.0,1.0,1,700,1,");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->fontType, 1);
    EXPECT_EQ(second->weight, 700);
    EXPECT_TRUE(second->styleFlag);
    EXPECT_FALSE(second->vertical);
    // A last field without its comma reads empty.
    std::optional<txtFontDescription> cut = ParseFontDescription("3,0,,2.5");
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->height, 0.0);
}

TEST(FontDescription, VerticalFontsSayItInTheBasePart)
{
    BoxFont font;
    font.SetVertical(true);
    EXPECT_EQ(font.DescribeMetrics(), "3,0Box,,1.0000,1.000000,1.000000,0.000000,1.000000,1.0000,0,400,1,");
    std::optional<txtFontDescription> parsed = ParseFontDescription(font.DescribeMetrics());
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->vertical);
}

TEST(FontHeight, RefusesNegativeHeights)
{
    BoxFont font;
    EXPECT_FALSE(font.SetHeight(-1.0));
    EXPECT_EQ(font.GetHeight(), 1.0);
    EXPECT_TRUE(font.SetHeight(4.0));
    EXPECT_EQ(font.GetScale(), 4.0);
}

TEST(KerningPairs, LookupAndRecord)
{
    txtKerningPairs pairs({{'A', 'V', -131}, {'T', 'o', -90}, {'A', 'V', 7}}, 0.5);
    EXPECT_EQ(pairs.Lookup('A', 'V'), -65.5);
    EXPECT_EQ(pairs.Lookup('V', 'A'), 0.0);
    EXPECT_EQ(txtKerningPairs().Lookup('A', 'V'), 0.0);
    std::unique_ptr<txtKerningPairs> copy = roundTrip(pairs);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetCount(), 3);
    EXPECT_EQ(copy->GetScale(), 0.5);
    EXPECT_EQ(copy->Lookup('T', 'o'), -45.0);
    EXPECT_EQ(copy->Lookup('A', 'V'), -65.5);  // still the first of two
    // Codes beyond the records' 16 bits, or below 0, match nothing.
    EXPECT_EQ(pairs.Lookup('A' + 0x10000, 'V'), 0.0);
    EXPECT_EQ(pairs.Lookup('A', 'V' - 0x10000), 0.0);
    EXPECT_EQ(pairs.Lookup(-1, 'o'), 0.0);
    // Pairs of codes below 256 and beyond, at the edge of the byte range.
    txtKerningPairs wide({{0x2019, 's', -20}, {255, 255, 10}, {'s', 0x2019, 4}}, 0.5);
    EXPECT_EQ(wide.Lookup(0x2019, 's'), -10.0);
    EXPECT_EQ(wide.Lookup('s', 0x2019), 2.0);
    EXPECT_EQ(wide.Lookup(255, 255), 5.0);
    EXPECT_EQ(wide.Lookup(255, 254), 0.0);
    EXPECT_EQ(wide.Lookup('s', 's'), 0.0);

    const size_t versionAt = 2 + 2 + 2 + std::string("txtKerningPairs").size();
    std::vector<uint8_t> bytes = storeObject(pairs);
    bytes[versionAt] = 2;
    EXPECT_THROW(
        {
            try {
                loadObject<txtKerningPairs>(bytes);
            } catch (const TextException& error) {
                EXPECT_STREQ(error.what(), "txtKerningPairs::Serialize - wrong version");
                throw;
            }
        },
        TextException);
    bytes = storeObject(pairs);
    bytes[versionAt] = 1;
    bytes[versionAt + 4] = 0xFF;  // a count far beyond the data
    bytes[versionAt + 5] = 0xFF;
    try {
        loadObject<txtKerningPairs>(bytes);
        FAIL() << "an impossible count was read";
    } catch (const TextException& error) {
        EXPECT_STREQ(error.what(), "txtKerningPairs::Serialize - out of memory");
    }
}

// Every printable Windows-1252 character of a real font converts, and its
// glyph is closed contours.
TEST(TtfFont, EveryGlyphOfTheCodePageConverts)
{
    std::unique_ptr<txtTtfFont> font = openDejaVu();
    int made = 0;
    for (int code = 33; code <= 255; ++code) {
        std::unique_ptr<txtChar> character = charOf(*font, code);
        if (!character) {
            continue;
        }
        ++made;
        if (code == 0xA0) {
            continue;  // the no-break space has no ink
        }
        for (vdContour* contour : character->GetOutline()->GetContours()) {
            EXPECT_TRUE(contour->IsClosed()) << "code " << code;
        }
        EXPECT_GT(character->GetAdvance(), 0.0) << "code " << code;
    }
    EXPECT_GE(made, 210);
}

TEST(TtfFont, ReferenceHeightRule)
{
    struct Case {
        double outlineAscent;
        double capitalHeight;
        double expected;
    };
    const Case cases[] = {{1000, 700, 700},  {3000, 1000, 3000}, {2999, 1000, 1000}, {300, 1000, 300},
                          {301, 1000, 1000}, {1000, 0, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.outlineAscent << " over " << c.capitalHeight);
        EXPECT_EQ(txtReferenceHeight(c.outlineAscent, c.capitalHeight), c.expected);
    }
}

// The font keeps each code's glyph once made: a character given again, after
// kerning against the same neighbour, after a change of height, is written
// byte for byte as the one made first from the font file.
TEST(TtfFont, KeptGlyphsGiveTheCharactersMadeFirst)
{
    std::unique_ptr<txtTtfFont> font = openDejaVu();
    std::vector<int> codes;
    for (int code = 32; code <= 255; ++code) {
        codes.push_back(code);
    }
    codes.push_back(0x3000);  // the ideographic space
    codes.push_back(0x0001);  // no glyph
    int compared = 0;
    for (const int code : codes) {
        std::unique_ptr<txtChar> first = charOf(*font, code);
        std::unique_ptr<txtChar> again = charOf(*font, code);
        ASSERT_EQ(first == nullptr, again == nullptr) << "code " << code;
        if (!first) {
            continue;
        }
        ++compared;
        EXPECT_EQ(storeObject(*first), storeObject(*again)) << "code " << code;
    }
    EXPECT_GE(compared, 210);

    // Kerning still reaches the character before.
    std::unique_ptr<txtChar> v1 = charOf(*font, 'V');
    std::unique_ptr<txtChar> a1 = charOf(*font, 'A', v1.get());
    std::unique_ptr<txtChar> v2 = charOf(*font, 'V');
    std::unique_ptr<txtChar> a2 = charOf(*font, 'A', v2.get());
    EXPECT_NE(v1->GetExtraSpacing(), 0.0);
    EXPECT_EQ(storeObject(*v1), storeObject(*v2));

    // A new height makes the glyphs anew at it: as a font opened at that height.
    ASSERT_TRUE(font->SetHeight(7.25));
    std::unique_ptr<txtTtfFont> fresh = openDejaVu();
    ASSERT_TRUE(fresh->SetHeight(7.25));
    for (const int code : {int('g'), int('W'), 0xE9, 32}) {
        std::unique_ptr<txtChar> kept = charOf(*font, code);
        std::unique_ptr<txtChar> made = charOf(*fresh, code);
        ASSERT_TRUE(kept && made) << "code " << code;
        EXPECT_EQ(storeObject(*kept), storeObject(*made)) << "code " << code;
    }
}

// Characters of one kept glyph share their flattenings only while their
// outlines are alike: in blocks of one font placed at two heights, and in
// one scaled once more, every character's flattened outline is that of its
// own outline, and its box the box of those points.
TEST(TtfFont, SharedFlatteningsAreEachCharactersOwn)
{
    std::unique_ptr<txtTtfFont> font = openDejaVu();
    txtBlock small("Wax wax AV\nava Wax", *font, 0, 0, gePoint2{1, 0}, false);
    txtBlock large("ava Wax\nWax wax AV", *font, 0, 0, gePoint2{1, 0}, false);
    ASSERT_TRUE(small.PlaceAtHeight(5.0, {0, 0}, 0));
    ASSERT_TRUE(large.PlaceAtHeight(7.5, {0, 0}, 0));
    large.GetLine(1)->Scale(1.25, 0.8, 1.0, 1.0, 1.0);
    int checked = 0;
    for (const txtBlock* block : {&small, &large}) {
        for (int index = 0; index < block->GetLineCount(); ++index) {
            for (const auto& word : block->GetLine(index)->GetWords()) {
                for (const auto& character : word->GetChars()) {
                    for (const double tolerance : {0.01, 0.001}) {
                        std::vector<gePoint2> own;
                        for (vdContour* contour : character->GetOutline()->GetContours()) {
                            contour->Flatten(own, tolerance);
                        }
                        const std::vector<gePoint2>& kept = character->FlatOutline(tolerance);
                        ASSERT_EQ(kept.size(), own.size()) << "code " << character->GetCode();
                        geBox2 box;
                        for (size_t i = 0; i < own.size(); ++i) {
                            ASSERT_EQ(kept[i].x, own[i].x);
                            ASSERT_EQ(kept[i].y, own[i].y);
                            box.Extend(own[i]);
                        }
                        const geBox2& keptBox = character->FlatOutlineBounds(tolerance);
                        EXPECT_EQ(keptBox.minX, box.minX);
                        EXPECT_EQ(keptBox.maxY, box.maxY);
                        ++checked;
                    }
                }
            }
        }
    }
    EXPECT_GE(checked, 60);
}

// What a character keeps for drawing at a view's tolerance is each contour
// of its outline flattened alone, and stays so when the character is scaled
// after drawing at that tolerance (as a block placed again is).
TEST(TtfFont, KeptDrawingFlatteningsFollowTheOutline)
{
    std::unique_ptr<txtTtfFont> font = openDejaVu();
    txtBlock block("Wax wax AV\nava Wax", *font, 0, 0, gePoint2{1, 0}, false);
    ASSERT_TRUE(block.PlaceAtHeight(5.0, {0, 0}, 0));
    constexpr double kTolerance = 0.01;
    const auto checkAll = [&](const char* when) {
        SCOPED_TRACE(when);
        int contours = 0;
        for (int index = 0; index < block.GetLineCount(); ++index) {
            for (const auto& word : block.GetLine(index)->GetWords()) {
                for (const auto& character : word->GetChars()) {
                    const txtChar::DrawnOutline& kept = character->FlatOutlineForDrawing(kTolerance);
                    std::vector<gePoint2> own;
                    std::vector<size_t> ends;
                    for (vdContour* contour : character->GetOutline()->GetContours()) {
                        std::vector<gePoint2> alone;
                        contour->Flatten(alone, kTolerance);
                        own.insert(own.end(), alone.begin(), alone.end());
                        ends.push_back(own.size());
                        ++contours;
                    }
                    ASSERT_EQ(kept.ends, ends) << "code " << character->GetCode();
                    ASSERT_EQ(kept.points, own) << "code " << character->GetCode();
                }
            }
        }
        EXPECT_GE(contours, 20);
    };
    checkAll("placed");
    block.GetLine(1)->Scale(1.25, 0.8, 1.0, 1.0, 1.0);
    checkAll("second line scaled");
    ASSERT_TRUE(block.PlaceAtHeight(7.0, {0, 0}, 0));
    checkAll("placed again");
}

// Characters of one kept glyph share its outline, yet each keeps the outline
// its own scalings give: blocks of one font scaled apart hold, character for
// character, the outlines of blocks built alike from fonts of their own.
TEST(TtfFont, SharedOutlinesFollowEachCharactersScalings)
{
    std::unique_ptr<txtTtfFont> shared = openDejaVu();
    const char* const text = "Wax wax AV\nava Wax";
    txtBlock first(text, *shared, 0, 0, gePoint2{1, 0}, false);
    txtBlock second(text, *shared, 0, 0, gePoint2{1, 0}, false);
    ASSERT_TRUE(first.PlaceAtHeight(5.0, {0, 0}, 0));
    ASSERT_TRUE(second.PlaceAtHeight(7.5, {0, 0}, 0));
    second.GetLine(1)->Scale(1.25, 0.8, 1.0, 1.0, 1.0);

    std::unique_ptr<txtTtfFont> ownFirst = openDejaVu();
    std::unique_ptr<txtTtfFont> ownSecond = openDejaVu();
    txtBlock firstAlone(text, *ownFirst, 0, 0, gePoint2{1, 0}, false);
    txtBlock secondAlone(text, *ownSecond, 0, 0, gePoint2{1, 0}, false);
    ASSERT_TRUE(firstAlone.PlaceAtHeight(5.0, {0, 0}, 0));
    ASSERT_TRUE(secondAlone.PlaceAtHeight(7.5, {0, 0}, 0));
    secondAlone.GetLine(1)->Scale(1.25, 0.8, 1.0, 1.0, 1.0);

    int compared = 0;
    for (const auto& [block, alone] : {std::pair<txtBlock*, txtBlock*>{&first, &firstAlone},
                                       std::pair<txtBlock*, txtBlock*>{&second, &secondAlone}}) {
        ASSERT_EQ(block->GetLineCount(), alone->GetLineCount());
        for (int index = 0; index < block->GetLineCount(); ++index) {
            const auto& words = block->GetLine(index)->GetWords();
            const auto& aloneWords = alone->GetLine(index)->GetWords();
            ASSERT_EQ(words.size(), aloneWords.size());
            for (size_t w = 0; w < words.size(); ++w) {
                ASSERT_EQ(words[w]->GetChars().size(), aloneWords[w]->GetChars().size());
                for (size_t c = 0; c < words[w]->GetChars().size(); ++c) {
                    const txtChar& character = *words[w]->GetChars()[c];
                    const txtChar& made = *aloneWords[w]->GetChars()[c];
                    ASSERT_NE(character.GetOutline(), nullptr);
                    EXPECT_EQ(storeObject(*character.GetOutline()), storeObject(*made.GetOutline()))
                        << "line " << index << ", code " << character.GetCode();
                    ++compared;
                }
            }
        }
    }
    EXPECT_GE(compared, 30);
    // Written out, each character carries an outline of its own (the
    // blocks' own identifiers aside).
    first.SetId(GUID{});
    firstAlone.SetId(GUID{});
    EXPECT_EQ(storeObject(first), storeObject(firstAlone));
}

// Lines scaled together take each glyph's outline once for all its
// characters, yet characters of one glyph scaled apart before keep apart:
// a block placed again after one line was scaled alone writes out as the
// same block read back from an archive (its characters' outlines their own,
// scaled in place) and laid out alike.
TEST(TtfFont, LinesScaledTogetherKeepEachCharactersScalings)
{
    std::unique_ptr<txtTtfFont> font = openDejaVu();
    const char* const text = "Wax wax\nWax wax";
    txtBlock block(text, *font, 0, 0, gePoint2{1, 0}, false);
    txtBlock written(text, *font, 0, 0, gePoint2{1, 0}, false);
    std::unique_ptr<txtBlock> own = roundTrip(written);
    for (txtBlock* each : {&block, own.get()}) {
        ASSERT_TRUE(each->PlaceAtHeight(5.0, {0, 0}, 0));
        each->GetLine(1)->Scale(1.25, 0.8, 1.0, 1.0, 1.0);
        ASSERT_TRUE(each->PlaceAtHeight(7.5, {0, 0}, 0));
        each->SetId(GUID{});
    }
    EXPECT_EQ(storeObject(block), storeObject(*own));
}
