#pragma once
// What a colour-picker button offers, without widgets: the colour it shows,
// a default colour (the system's window-text colour where a form gives no
// other), the user colours it lists and the full colour dialog behind
// "More Colors ...". Colours are Windows colour values (0x00BBGGRR). The
// widget builds its popup from Entries() and takes the chosen entry's
// colour from ChosenColour().

#include <cstdint>
#include <optional>
#include <vector>

struct utColourPickerEntry {
    enum class Kind {
        Default,      // the default colour
        UserColour,   // one of the user colours
        MoreColours,  // the full colour dialog, started from the shown colour
    };
    Kind kind = Kind::Default;
    uint32_t colour = 0;  // the entry's colour; the shown colour for MoreColours
};

class utColourPicker {
public:
    // The colours keep only their low 24 bits.
    utColourPicker(uint32_t shown, uint32_t defaultColour, std::vector<uint32_t> userColours);

    uint32_t Shown() const { return m_shown; }
    uint32_t DefaultColour() const { return m_default; }
    // The whole list of user colours: the dialog behind "More Colors ..."
    // lists these and no others.
    const std::vector<uint32_t>& UserColours() const { return m_userColours; }

    // The default, each user colour in order, then "More Colors ...".
    std::vector<utColourPickerEntry> Entries() const;
    // The colour that choosing entry `index` gives: the entry's own colour,
    // or for "More Colors ..." what the dialog answered (none when it was
    // cancelled). None for an index out of range.
    std::optional<uint32_t> ChosenColour(int index, std::optional<uint32_t> fromDialog = std::nullopt) const;

private:
    uint32_t m_shown;
    uint32_t m_default;
    std::vector<uint32_t> m_userColours;
};
