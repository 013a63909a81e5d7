#pragma once
// txtTtfFont: a TrueType font read through FreeType, matched by family,
// weight and italic through fontconfig. Glyphs load unscaled, in the font's
// design units, and pass through the TrueType native outline form
// (tt_outline.h), so a quadratic outline becomes exact cubic Beziers. The
// reference height is the capital "H" (its black box) unless that is far
// from the outline ascent; kerning pairs come from the font's 'kern' table.
// Fonts with cubic (CFF) outlines make no characters.

#include <memory>
#include <string>

#include "text/text_font.h"

// The height in font units drawn as the font's height: the capital's black
// box when the outline ascent over it lies strictly between 0.3 and 3, else
// the outline ascent (a font whose "H" is missing, capitalHeight 0, or far off).
double txtReferenceHeight(double outlineAscent, double capitalHeight);

class txtTtfFont : public txtFont {
public:
    // The font fontconfig gives for the family (a leading "@" makes it
    // vertical and is not part of the family), weight 700 or 400 and italic;
    // null when none is found or FreeType cannot read it. The size is not used.
    static txtTtfFont* Create(const std::string& faceName, int weight, bool italic, double size);
    // The face of a font file; null when FreeType cannot read it.
    static txtTtfFont* FromFile(const std::string& path, int faceIndex, const std::string& faceName, int weight,
                                bool italic, double size);
    ~txtTtfFont() override;

    // Null for a code the font maps to no glyph, an outline it cannot
    // convert, or an empty outline of anything but a space.
    txtChar* GetChar(int code, txtChar* previous) override;
    bool SetHeight(double height) override;
    // The base description, "1," and the thirteen font-record fields (minus
    // the em square, 0, 0, 0, weight, italic, 0, 0, 1, 0, 0, 4, 0).
    std::string GetDescription() const override;

    int GetEmSquare() const { return m_emSquare; }
    // The path fontconfig chose (or the one given).
    const std::string& GetPath() const { return m_path; }

private:
    struct Face;
    txtTtfFont(std::unique_ptr<Face> face, std::string path, const std::string& faceName, int weight, bool italic);
    void readMetrics();
    void readKerning();

    std::unique_ptr<Face> m_face;
    std::string m_path;
    int m_emSquare = 0;
    int m_logWeight = 400;
    bool m_italic = false;
    mutable std::string m_description;
};
