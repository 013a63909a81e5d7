#pragma once
// The few services of the lower layers the post-processor code calls.

#include <string>

// A plain message box with an OK button, after closing the start-up splash
// screen (post-processors are first read while it may still be shown).
void ppShowPlainMessage(const std::string& text);
