#pragma once
// txtTtfFont: a TrueType font read through FreeType, matched by family,
// weight and italic through fontconfig. Glyphs load unscaled, in the font's
// design units, and pass through the TrueType native outline form
// (tt_outline.h), so a quadratic outline becomes exact cubic Beziers. The
// reference height is the capital "H" (its black box) unless that is far
// from the outline ascent; kerning pairs come from the font's 'kern' table.
// Fonts with cubic (CFF) outlines make no characters.

#include <array>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/contour_group.h"
#include "text/text_font.h"
#include "text/text_line.h"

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
    // convert, or an empty outline of anything but a space. Each code's
    // character is made once per scale and copied after: a page uses few
    // glyphs many times over.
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
    // A character as GetChar first made it (before kerning), or no outline
    // when the font makes none for the code.
    struct Glyph {
        // The outline and flattenings shared by the characters made from the
        // glyph; none when they cannot share one.
        std::shared_ptr<txtGlyphShare> share;
        double advance = 0.0;
        double centreOffset = 0.0;
        double inkWidth = 0.0;
    };
    // The character of a code, made anew from the font's outline.
    std::unique_ptr<txtChar> makeChar(int code);
    // The kept glyph of a code at the current scale, made on first use.
    const Glyph& glyphOf(int code);
    txtTtfFont(std::unique_ptr<Face> face, std::string path, const std::string& faceName, int weight, bool italic);
    const std::shared_ptr<const std::string>& sharedDescription() const;
    void readMetrics();
    void readKerning();

    std::unique_ptr<Face> m_face;
    std::string m_path;
    int m_emSquare = 0;
    int m_logWeight = 400;
    bool m_italic = false;
    // Made on first use at each height; every character made then shares it.
    mutable std::shared_ptr<const std::string> m_description;
    std::unordered_map<int, Glyph> m_glyphs;
    // The kept glyphs of codes 0 to 255 (a page's every character) found
    // without hashing; null until made.
    std::array<const Glyph*, 256> m_byteGlyphs{};
    double m_glyphScale = 0.0;
};
