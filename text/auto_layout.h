#pragma once
// Automatic layout: the settings a text form makes text with (font, style,
// justification, and a box to fit into or an anchor and a height), the one
// builder that makes a laid-out block from them, and their stored form in the
// block's named attributes ("_txtAL_" keys), so a form can read them back
// from a selected block and rebuild the text.

#include <cstdint>
#include <string>

#include "core/box2.h"
#include "core/point2.h"

class txtBlock;
class txtFont;

struct txtAutoLayoutSettings {
    bool useTrueType = true;
    std::string fontName;  // TrueType family, or single-line font name
    bool bold = false;
    bool italic = false;
    int32_t justification = 0;
    // Fit into textBox (true) or place at anchor and height (false).
    bool autoLayout = false;
    geBox2 textBox;   // untransformed text space
    gePoint2 anchor;  // untransformed text space; unset by default
    int32_t marginKind = 1;
    int32_t verticalMode = 0;
    int32_t horizontalMode = 0;
    // The fitting box's width and height (0 or less: textBox's), or the text
    // height when placing. Drawing units of the job.
    double width = 0.0;
    double height = 0.0;
};

// The block exists and holds the int attribute "_txtAL_Version".
bool HasAutoLayoutSettings(const txtBlock* block);
// Sets every key in table order; keys of an unset box or anchor are not
// written (an earlier value stays). False for a null block.
bool WriteAutoLayoutSettings(const txtAutoLayoutSettings& settings, txtBlock* block, const std::string& text);
// Fills the settings and the text, reading each key with the current value
// as default and adding missing keys to the block. Width and height are
// converted when they were stored in the other unit than the job's. False,
// with nothing changed, without settings.
bool ReadAutoLayoutSettings(txtAutoLayoutSettings& settings, txtBlock* block, std::string& text);
// Makes the font, builds the block at the origin, lays it out and stores the
// settings in it. Null for an empty text or font name, a font that cannot
// be made, a text with nothing the font can draw, or settings that cannot
// lay it out (an empty or flat box, a height not above 0, an unset anchor).
txtBlock* CreateAutoLayoutText(const txtAutoLayoutSettings& settings, const std::string& text);
// The font the settings name, sized 10 (owned by the caller), or null.
txtFont* MakeAutoLayoutFont(const txtAutoLayoutSettings& settings);
