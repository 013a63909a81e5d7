// The colour-picker button's choices: the default first, the user colours
// in order, the full dialog last; a cancelled dialog chooses nothing.

#include "core/colour_picker.h"

#include <gtest/gtest.h>

TEST(ColourPicker, EntriesAreTheDefaultTheUserColoursAndTheDialog)
{
    // The top byte of the shown colour is set on purpose: 0xFF00CCFF must come back as 0x00CCFF.
    const utColourPicker picker(0xFF00CCFFu, 0x000000u, {0x000096u, 0x009600u, 0x960000u});
    EXPECT_EQ(picker.Shown(), 0x00CCFFu) << "only the colour's 24 bits";
    const std::vector<utColourPickerEntry> entries = picker.Entries();
    // Stopping here on a wrong size keeps the loop below from indexing past the five expected
    // pairs.
    ASSERT_EQ(entries.size(), 5u);
    using Kind = utColourPickerEntry::Kind;
    // The dialog entry carries the colour now shown, not a choice of its own.
    const std::pair<Kind, uint32_t> expected[] = {{Kind::Default, 0x000000u},
                                                  {Kind::UserColour, 0x000096u},
                                                  {Kind::UserColour, 0x009600u},
                                                  {Kind::UserColour, 0x960000u},
                                                  {Kind::MoreColours, 0x00CCFFu}};
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].kind, expected[i].first) << i;
        EXPECT_EQ(entries[i].colour, expected[i].second) << i;
    }
}

TEST(ColourPicker, ChosenColourOfEachEntry)
{
    const utColourPicker picker(0x00CCFFu, 0x202020u, {0x000096u, 0x009600u});
    struct Case {
        const char* name;
        int index;
        std::optional<uint32_t> fromDialog;
        std::optional<uint32_t> chosen;
    };
    // Two user colours put the default at index 0, the user colours at 1 and 2, and the dialog at
    // 3. The dialog's answer loses its top byte, 0xFF123456 becoming 0x123456. Index 4 chooses
    // nothing even though a dialog answer is supplied.
    const Case cases[] = {
        {"default", 0, std::nullopt, 0x202020u},
        {"second user colour", 2, std::nullopt, 0x009600u},
        {"dialog answered", 3, 0xFF123456u, 0x123456u},
        {"dialog cancelled", 3, std::nullopt, std::nullopt},
        {"before the first", -1, std::nullopt, std::nullopt},
        {"after the last", 4, 0x123456u, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(picker.ChosenColour(c.index, c.fromDialog), c.chosen) << c.name;
    }
}
