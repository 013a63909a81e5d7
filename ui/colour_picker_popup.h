#pragma once
// The popup of a colour-picker button (core/colour_picker.h): the default
// colour, the user colours as swatches and "More Colors ...", which opens a
// QColorDialog whose user colours are exactly the picker's (the other slots
// of Qt's shared list are cleared to white). The menu is named
// "colour_picker", its entries "colour_entry_<index>" in Entries() order,
// the dialog "colour_dialog", so tests find them.

#include <cstdint>
#include <optional>

#include "core/colour_picker.h"

class QColor;
class QWidget;

// Shows the popup under `button` and waits; the chosen colour, or none when
// the user chose nothing or cancelled the dialog.
std::optional<uint32_t> uiRunColourPicker(const utColourPicker& picker, QWidget* button);

// A Windows colour value (0x00BBGGRR) and the QColor it names.
QColor uiColourOf(uint32_t colourRef);
uint32_t uiColourRefOf(const QColor& colour);
