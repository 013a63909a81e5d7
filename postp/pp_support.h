#pragma once
// The few services of the lower layers the post-processor code calls.

#include <string>
#include <string_view>

// A plain message box with an OK button, after closing the splash screen.
void ppShowPlainMessage(const std::string& text);
// The leading decimal integer of a text as atoi reads it; 0 when none.
int ppAtoi(std::string_view text);
