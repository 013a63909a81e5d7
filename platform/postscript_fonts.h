#pragma once
// The 13 standard PostScript fonts Ghostscript needs to draw the text of an
// EPS, AI or PDF drawing. They live in "PSFonts" in the user's data folder
// (the install folder may be read-only) under the names the presence check
// looks for; preparing a font copies the matching URW Type 1 file of Debian's
// fonts-urw-base35, so nothing is converted and no program runs.

#include <array>
#include <filesystem>

struct PostScriptFontRow {
    const char* file;            // the name looked for in "PSFonts" (no extension)
    const char* postScriptName;  // e.g. "Times-Roman"
    const char* family;
    const char* urwFile;  // the URW Type 1 file that stands for it
};

inline constexpr int kStandardPostScriptFontCount = 13;
const std::array<PostScriptFontRow, kStandardPostScriptFontCount>& StandardPostScriptFonts();

// "PSFonts" in the user's data folder; empty when there is none.
std::filesystem::path PostScriptFontsFolder();
// Debian's URW base-35 Type 1 folder.
std::filesystem::path UrwType1FontsFolder();

// The share of the 13 files missing from the folder, missing / 13 × 100;
// 0 when no folder is known.
double PostScriptFontsMissingPercent(const std::filesystem::path& fontsFolder);
double PostScriptFontsMissingPercent();

// The start-up's decision: fonts are prepared when "Settings"/"SkipFontInit"
// is 0 and more than half of them are missing.
inline bool ShouldPreparePostScriptFonts(int skipFontInit, double missingPercent)
{
    return skipFontInit == 0 && missingPercent > 50.0;
}

// Makes one font: copies the row's URW file into the fonts folder under the
// row's name (beside it first, then renamed, so an interrupted copy never
// counts as present). False when it cannot be copied.
bool GeneratePostScriptFont(const PostScriptFontRow& row, const std::filesystem::path& fontsFolder,
                            const std::filesystem::path& urwFolder);

// Copies every missing font from the URW folder into the fonts folder (made
// when needed); a font that is there is not touched. False when a missing
// font could not be made (its URW file absent, or the folder not writable);
// the others are made all the same.
bool PreparePostScriptFonts(const std::filesystem::path& fontsFolder, const std::filesystem::path& urwFolder);
bool PreparePostScriptFonts();
