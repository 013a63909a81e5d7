#pragma once
// The TrueType faces a text form offers: the families fontconfig knows
// whose files hold quadratic ('glyf') outlines, the only ones txtTtfFont
// turns into contours. CFF-flavoured OpenType and Type 1 faces are left out,
// as are names beginning with "@" (vertical variants).

#include <string>
#include <vector>

// Each family name once, sorted without regard to case (ties by the exact
// text, so the order is stable). Empty when fontconfig cannot start.
std::vector<std::string> ListTrueTypeFaces();

// The face of the list to offer when the user has chosen none: the first
// beginning with wanted, else the TrueType family fontconfig matches for
// wanted (its stand-in for a missing font), else the one it matches for
// "sans-serif", else the first face. -1 for an empty list.
int DefaultTrueTypeFaceIndex(const std::vector<std::string>& faces, const std::string& wanted);

// Case-insensitive "text begins with prefix" in ASCII; an empty prefix matches.
bool FaceNameStartsWith(const std::string& text, const std::string& prefix);
