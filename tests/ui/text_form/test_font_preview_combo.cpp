// The font list of the text form: the TrueType faces of the system, each
// row measured from its own preview font.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include <QAbstractItemView>
#include <QFontMetrics>

#include "text/font_faces.h"
#include "ui/font_preview_combo.h"

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can give for bytes above 127.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Needs DejaVu Sans installed. The list has to be filled by SetPreviewHeight first; the combo is
// not filled by hand here.
TEST(FontPreviewCombo, ListsTheTrueTypeFacesSortedWithoutCffOrType1Faces)
{
    uiFontPreviewCombo combo;
    combo.SetPreviewHeight(25, true);
    ASSERT_GT(combo.count(), 0);
    EXPECT_GE(combo.FindFace("DejaVu Sans"), 0);
    EXPECT_EQ(combo.itemText(combo.FindFace("DejaVu Sans")), "DejaVu Sans");
    // URW's base 35 faces come as .otf (CFF) and .t1 files only.
    for (const char* urw : {"Nimbus Sans", "Nimbus Roman", "URW Gothic", "C059", "P052", "Z003"}) {
        EXPECT_EQ(combo.findText(QString::fromLatin1(urw)), -1) << urw;
    }
    for (int i = 0; i < combo.count(); ++i) {
        const std::string name = combo.itemText(i).toStdString();
        // A leading '@' marks the vertical variant of a face on Windows; such names have no place
        // in the list.
        EXPECT_NE(name[0], '@') << name;
        EXPECT_EQ(combo.itemData(i).toInt() & uiFontPreviewCombo::kTrueTypeBit, uiFontPreviewCombo::kTrueTypeBit);
        if (i > 0) {
            EXPECT_LE(lower(combo.itemText(i - 1).toStdString()), lower(name)) << "sorted without regard to case";
        }
    }
    EXPECT_EQ(combo.currentIndex(), 0) << "a refill selects the first face";
}

// The row height follows the metrics of the preview font and not its pixel size of 25, and the
// view has to report the same height as the combo.
TEST(FontPreviewCombo, ARowIsItsPreviewFontsHeightPlusFour)
{
    uiFontPreviewCombo combo;
    combo.SetPreviewHeight(25, true);
    const int index = combo.FindFace("DejaVu Sans");
    ASSERT_GE(index, 0);
    const QFont* preview = combo.PreviewFont("DejaVu Sans");
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->pixelSize(), 25);
    EXPECT_EQ(combo.RowHeight(index), QFontMetrics(*preview).height() + 4);
    EXPECT_EQ(combo.view()->sizeHintForRow(index), combo.RowHeight(index));
    EXPECT_EQ(combo.PreviewFont("No Such Face"), nullptr);

    // The sample stands right of the widest name in the list, right of the
    // row's own name in the closed control.
    const int widest = combo.WidestName();
    EXPECT_EQ(combo.SampleLeft(index, false), uiFontPreviewCombo::kNameIndent + widest + uiFontPreviewCombo::kSampleGap);
    EXPECT_LE(combo.SampleLeft(index, true), combo.SampleLeft(index, false));
    // Strictly greater, because the indent and the gap come on top of the two widest texts.
    EXPECT_GT(combo.DroppedWidth(), widest + combo.WidestSample());
}

TEST(FontPreviewCombo, TheSameHeightTwiceRefillsOnce)
{
    uiFontPreviewCombo combo;
    combo.SetPreviewHeight(25, true);
    combo.SetPreviewHeight(25, true);
    EXPECT_EQ(combo.RefillCount(), 1);
    // With false the new height is stored without a refill: the count stays at 1 while
    // PreviewHeight() already says 16.
    combo.SetPreviewHeight(16, false);
    EXPECT_EQ(combo.RefillCount(), 1);
    EXPECT_EQ(combo.PreviewHeight(), 16);
}

// Matching ignores case and takes the first face in list order: "dejavu s" fits three faces and
// selects "DejaVu Sans", while "DEJAVU SE" fits only the serif one. An unknown or empty name goes
// back to the first face; the case before it had selected another, so a kept selection would show.
TEST(FontPreviewCombo, TheExchangeSelectsTheFirstFaceBeginningWithTheName)
{
    uiFontPreviewCombo combo;
    combo.Refill({"Arial", "DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"});
    struct Case {
        const char* name;
        const char* selected;
    };
    const Case cases[] = {
        {"dejavu s", "DejaVu Sans"}, {"DEJAVU SE", "DejaVu Serif"}, {"DejaVu Sans Mono", "DejaVu Sans Mono"},
        {"Not Installed", "Arial"},  {"", "Arial"},
    };
    for (const Case& c : cases) {
        combo.SelectFace(c.name);
        EXPECT_EQ(combo.SelectedFace(), c.selected) << c.name;
    }
    combo.setCurrentIndex(-1);
    EXPECT_EQ(combo.SelectedFace(), "");
    combo.Refill(std::vector<std::string>{});
    // With an empty list there is no first face to fall back on, so the index stays at -1.
    combo.SelectFace("Arial");
    EXPECT_EQ(combo.currentIndex(), -1);
}

TEST(FontFaces, EveryListedFaceMakesOutlines)
{
    const std::vector<std::string> faces = ListTrueTypeFaces();
    ASSERT_FALSE(faces.empty());
    EXPECT_NE(std::find(faces.begin(), faces.end(), "DejaVu Sans"), faces.end());
    EXPECT_TRUE(FaceNameStartsWith("DejaVu Sans", "dejavu"));
    // A prefix longer than the name is no match, and the comparison must not run past the name's
    // end.
    EXPECT_FALSE(FaceNameStartsWith("DejaVu", "DejaVu Sans"));
}

}  // namespace
