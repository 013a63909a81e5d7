/*
 * Builds the popup's entries and resolves a chosen index against that same list, so shown and
 * chosen positions agree. Colours are masked on entry and again when the dialog answers, which
 * keeps each result to 24 bits.
 */
#include "core/colour_picker.h"

namespace {
constexpr uint32_t kColourBits = 0x00FFFFFFu;
}  // namespace

utColourPicker::utColourPicker(uint32_t shown, uint32_t defaultColour, std::vector<uint32_t> userColours)
    : m_shown(shown & kColourBits), m_default(defaultColour & kColourBits), m_userColours(std::move(userColours))
{
    for (uint32_t& colour : m_userColours) {
        colour &= kColourBits;
    }
}

std::vector<utColourPickerEntry> utColourPicker::Entries() const
{
    std::vector<utColourPickerEntry> entries;
    entries.push_back({utColourPickerEntry::Kind::Default, m_default});
    for (uint32_t colour : m_userColours) {
        entries.push_back({utColourPickerEntry::Kind::UserColour, colour});
    }
    entries.push_back({utColourPickerEntry::Kind::MoreColours, m_shown});
    return entries;
}

std::optional<uint32_t> utColourPicker::ChosenColour(int index, std::optional<uint32_t> fromDialog) const
{
    // With two user colours the indexes run from 0 to 3, and 3 is the dialog's.
    const std::vector<utColourPickerEntry> entries = Entries();
    if (index < 0 || index >= static_cast<int>(entries.size())) {
        return std::nullopt;
    }
    const utColourPickerEntry& entry = entries[static_cast<size_t>(index)];
    if (entry.kind == utColourPickerEntry::Kind::MoreColours) {
        // The entry's colour is just the dialog's starting point, so it is not returned here.
        if (!fromDialog) {
            return std::nullopt;
        }
        return *fromDialog & kColourBits;
    }
    return entry.colour;
}
