#pragma once
// Numbers shown to the user: the shared number-text buffer, the two scratch
// text buffers, and the text side of the edit-box helpers (the widget
// wrappers SetWindowInt/SetWindowDouble/GetWindowDouble/GetWindowInt sit
// with the forms and call these). All locale-free.

#include <string>
#include <string_view>

// The value printed with width and decimals ("%<width>.<decimals>f"), then
// trailing zeros removed while more than minDecimals decimals remain (with
// minDecimals 0 a bare point goes too). A value beyond +-1e15 prints as 0.
// Returns a buffer of 100 bytes shared with utFormatLength, valid until the
// next call of either.
const char* utFormatReal(double value, int width, int decimals, int minDecimals);

// utFormatReal(value, 0, 3 decimals in millimetres or 4 in inches by the
// application's units flag, at least 1 decimal).
const char* utFormatLength(double value);

// "hh:mm:ss" of whole seconds (integer division; hours are not wrapped).
std::string utFormatHMS(int seconds);

// Copy at most 63999 bytes of text into scratch buffer A or B (cut at a
// character boundary) and return it; valid until the next call of the same
// function.
const char* utTempText(std::string_view text);
const char* utTempText2(std::string_view text);

// The text SetWindowInt shows: "%d".
std::string FormatWindowInt(int value);

// The text SetWindowDouble shows: utFormatReal(value, 1, decimals, 1); a
// negative decimals count means 3 in millimetres and 4 in inches.
std::string FormatWindowDouble(double value, bool inMM, int decimals);

// The number GetWindowDouble reads from an edit box's text: trimmed; before
// the first digit at most one each of ".", "+", "-" and ","; then the whole
// trimmed text is read as "%lf" (0 when that fails). Any other character
// before the first digit, a repeated one, or no digit at all gives 0.
double ParseWindowDouble(std::string_view text);

// The number GetWindowInt reads: the trimmed text as "%ld", 0 when it does
// not start with a number.
int ParseWindowInt(std::string_view text);
