/*
 * Checks SplitIntoLines, which turns the lines of a txtBlock that have ink into separate one-line
 * blocks. The tests compare glyph outlines before and after the split, so a line that shifts is
 * noticed whatever its justification, matrix or arc text. They also follow the auto-layout
 * settings: new blocks get their own text and anchor when the source has settings, and the source
 * itself may gain attributes. The list comes back as a raw pointer, null when no line has ink, and
 * the split helper takes charge of it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "cad/cad_object_list.h"
#include "text/auto_layout.h"
#include "text/text_block.h"
#include "text_test_support.h"

namespace {
// Owning the list here also frees the new blocks, since the list owns its objects. The pointer may
// be null, so callers test it first.
std::unique_ptr<kxCadObjectList> split(txtBlock& block)
{
    return std::unique_ptr<kxCadObjectList>(block.SplitIntoLines());
}

// Neither the index nor the object's type is checked: call it only after checking the count, on a
// list from split.
txtBlock* blockAt(kxCadObjectList& list, int index)
{
    return static_cast<txtBlock*>(*std::next(list.GetObjects().begin(), index));
}

// The outlines of one line of a block, in drawing coordinates.
geBox2 lineOutlineBounds(const txtBlock& block, int line)
{
    geBox2 box;
    std::vector<gePoint2> points;
    block.ForEachGlyph(*block.GetLine(line), block.GetBlockMatrix(), [&](const txtGlyphPlace& place) {
        for (vdContour* contour : place.character->GetOutline()->GetContours()) {
            points.clear();
            contour->Flatten(points, 0.001);
            for (const gePoint2& point : points) {
                // Points go through the matrix one by one, because mapping only the corners of an
                // unrotated box would give too large a box for a turned block.
                box.Extend(place.matrix * point);
            }
        }
        return true;
    });
    return box;
}

// Such a tight tolerance works because both boxes flatten the same outlines equally finely, so the
// flattening error is the same on both sides.
void expectSameBox(const geBox2& a, const geBox2& b)
{
    EXPECT_NEAR(a.minX, b.minX, 1e-9);
    EXPECT_NEAR(a.minY, b.minY, 1e-9);
    EXPECT_NEAR(a.maxX, b.maxX, 1e-9);
    EXPECT_NEAR(a.maxY, b.maxY, 1e-9);
}
}  // namespace

// Each new block is drawn where its line was, with or without settings, and
// also when the block was transformed.
TEST(TextSplit, NewBlocksStayWhereTheirLinesWere)
{
    struct Case {
        const char* name;
        bool withSettings;
        int justification;
        bool rotated;
        bool hanging = false;
    };
    const Case cases[] = {{"settings, left", true, 0, false},   {"no settings, left", false, 0, false},
                          {"settings, right", true, 1, false},  {"no settings, centre", false, 2, false},
                          {"settings, rotated", true, 0, true}, {"no settings, rotated", false, 1, true},
                          {"hanging arc text", true, 0, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        txtAutoLayoutSettings settings;
        settings.fontName = "DejaVu Sans";
        settings.anchor = {20, 30};
        settings.height = 5;
        settings.justification = c.justification;
        std::unique_ptr<txtTtfFont> font = openDejaVu();
        auto block = std::make_unique<txtBlock>("First line\n\nThird", *font, 0, 0, gePoint2{1, 0}, false);
        ASSERT_TRUE(block->PlaceAtHeight(settings.height, settings.anchor, settings.justification));
        if (c.withSettings) {
            WriteAutoLayoutSettings(settings, block.get(), "First line\n\nThird");
        }
        if (c.rotated) {
            // Turned only after the settings were written: the anchor stays in untransformed
            // coordinates and the new blocks must take over the matrix as well.
            block->Transform(geMatrix3::Rotation({0, 0}, 30));
        }
        if (c.hanging) {
            // The first line hangs one line height below the curve; each new
            // block's line hangs below its own curve again.
            auto* arcText = new txtArcText();
            arcText->SetHanging(true);
            block->SetArcText(arcText);
        }
        std::unique_ptr<kxCadObjectList> lines = split(*block);
        ASSERT_TRUE(lines);
        ASSERT_EQ(lines->GetCount(), 2);
        const int sourceLines[] = {0, 2};
        for (int i = 0; i < 2; ++i) {
            txtBlock* single = blockAt(*lines, i);
            ASSERT_EQ(single->GetLineCount(), 1);
            // Each line is now the first of its own block, so the distance it had to the line
            // above must be gone from its spacing and show up in its position.
            EXPECT_EQ(single->GetLine(0)->GetSpacing(), 0.0);
            expectSameBox(lineOutlineBounds(*single, 0), lineOutlineBounds(*block, sourceLines[i]));
            EXPECT_EQ(single->GetTransform(), block->GetTransform());
            // Splitting does not give settings to blocks whose source had none.
            EXPECT_EQ(HasAutoLayoutSettings(single), c.withSettings);
        }
    }
}

TEST(TextSplit, SettingsOfTheNewBlocks)
{
    txtAutoLayoutSettings settings;
    settings.fontName = "DejaVu Sans";
    settings.anchor = {100, 50};
    settings.height = 4;
    settings.justification = txtJustifyRight;
    std::unique_ptr<txtBlock> block(CreateAutoLayoutText(settings, "One\nTwo two"));
    ASSERT_TRUE(block);
    std::unique_ptr<kxCadObjectList> lines = split(*block);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->GetCount(), 2);
    for (int i = 0; i < 2; ++i) {
        txtBlock* single = blockAt(*lines, i);
        txtAutoLayoutSettings read;
        std::string text;
        ASSERT_TRUE(ReadAutoLayoutSettings(read, single, text));
        // A split line is placed by its anchor and height.
        EXPECT_FALSE(read.autoLayout);
        EXPECT_EQ(text, i == 0 ? "One" : "Two two");
        EXPECT_DOUBLE_EQ(read.height, 4.0);
        // Right-justified lines get their right ends as anchors.
        EXPECT_EQ(read.anchor, block->GetLine(i)->GetEndPoint());
        EXPECT_NEAR(read.anchor.x, 100.0, 1e-9);
        // Looser than the anchor check because this edge comes from flattened curves.
        EXPECT_NEAR(lineOutlineBounds(*single, 0).maxX, 100.0, 0.001);
    }
}

TEST(TextSplit, SourceGainsTheMissingKeys)
{
    std::unique_ptr<txtTtfFont> font = openDejaVu();
    txtBlock block("ab\ncd", *font, 0, 0, {1, 0}, false);
    ASSERT_TRUE(block.PlaceAtHeight(2, {0, 0}, 0));
    // Only the version key is set, so the split finds settings but no values. It fills in the
    // missing keys on the source block, which means splitting is not a read-only step.
    block.SetIntAttribute("_txtAL_Version", 1);
    std::unique_ptr<kxCadObjectList> lines = split(block);
    ASSERT_TRUE(lines);
    EXPECT_TRUE(block.HasAttribute("_txtAL_InMM", utp_Bool));
    EXPECT_TRUE(block.HasAttribute("_txtAL_font_name", utp_String));
    EXPECT_TRUE(block.HasAttribute("_txtAL_width", utp_Double));
    EXPECT_TRUE(block.HasAttribute("_txtAL_height", utp_Double));
    EXPECT_TRUE(block.HasAttribute("_txtAL_Text", utp_String));
}

TEST(TextSplit, WhatGivesNoList)
{
    BoxFont font;
    txtBlock one("ab", font, 0, 0, {1, 0}, false);
    // A single line still gives a list, with one block in it, not null.
    std::unique_ptr<kxCadObjectList> single = split(one);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->GetCount(), 1);
    EXPECT_TRUE(single->IsOwning());
    txtBlock empty;
    EXPECT_FALSE(split(empty));
    // Two empty lines and one of spaces: there are lines, but none has ink, so the result is null
    // and not an empty list.
    txtBlock blankLines("\n\n  ", font, 0, 0, {1, 0}, false);
    EXPECT_FALSE(split(blankLines));
}
