#pragma once
// Single-line fonts: the program's own fonts, each a compound file holding a
// font header ("BrantolFontInfo"/"Info") and 256 glyphs
// ("BrantolFontData"/"GLYPHS_0_255"), a glyph being a code, an advance and a
// group of contours in font units. The program reads them and never writes
// them. Fonts are found by name in a process-wide list of registered fonts;
// nothing registers any in this program, so OpenSingleLineFont finds none.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/contour_group.h"
#include "platform/persistent.h"
#include "text/text_font.h"

class txtBrantolChar : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(txtBrantolChar)

public:
    txtBrantolChar() = default;
    txtBrantolChar(int code, double advance, vdContourGroup* outline);
    ~txtBrantolChar() override;

    // Record: int32 version 1, int32 code, double advance, the outline as an
    // object reference. Another version throws "txtChar::Serialize - wrong version".
    void Serialize(Archive& archive) override;

    // A new character of the glyph's own code with the outline and advance
    // scaled by the scale; null for a scale of exactly 0 or a failed copy.
    txtChar* MakeChar(double scale, const std::string& description) const;

    int GetCode() const { return m_code; }
    double GetAdvance() const { return m_advance; }
    const vdContourGroup* GetOutline() const { return m_outline.get(); }

private:
    int32_t m_code = 0;
    double m_advance = 0.0;
    std::unique_ptr<vdContourGroup> m_outline;
};

// The 256 glyphs of a font by code; null where there is none.
using txtBrantolGlyphTable = std::array<std::unique_ptr<txtBrantolChar>, 256>;

class txtBrantolFont : public txtFont {
public:
    // Loads the file when the path is not empty; an empty path or a failed
    // load marks the font failed. The size is not used.
    txtBrantolFont(const std::string& path, double size, bool loadGlyphs);
    ~txtBrantolFont() override;

    // Reads the header and/or the glyphs; false for an empty path, a file,
    // storage or stream that cannot be opened or an archive error. What was
    // read before a failure stays.
    bool LoadFile(const std::string& path, bool readHeader, bool readGlyphs);
    // The header archive: the font header, int32 version 1 (below 2
    // accepted, else "txtBrantolFont::SerializeVersionInfo - wrong
    // version"), int32 extra number.
    void SerializeVersionInfo(Archive& archive);
    // The glyph table archive: int32 version 1 (up to 1 accepted, else
    // "txtBrantolFont::SerializeGlyphData - wrong version"), 256 references.
    void SerializeGlyphData(Archive& archive, txtBrantolGlyphTable& glyphs);

    // A code outside 0..255 or without a glyph gives the space's glyph;
    // null when there is none. Kerning towards the previous character of
    // the same font: the stored amount times the table's and the font's scale.
    txtChar* GetChar(int code, txtChar* previous) override;
    // The base description, "1," and the extra number followed by ",".
    std::string GetDescription() const override;
    // Also forgets the cached description, which records the height.
    bool SetHeight(double height) override;

    const std::string& GetPath() const { return m_path; }
    int32_t GetExtraNumber() const { return m_extraNumber; }
    const txtBrantolGlyphTable& GetGlyphs() const { return m_glyphs; }
    // For writers of font files (tests): the header fields.
    void SetHeader(const std::string& name, double height, double referenceHeight, txtKerningPairs* kerning,
                   int32_t extraNumber);

private:
    std::string m_path;
    std::string m_descriptionCache;
    int32_t m_extraNumber = 0;
    txtBrantolGlyphTable m_glyphs;
};

// A registered single-line font: its name and file.
struct txtBrantolFontInfo {
    std::string name;
    int32_t unused = 0;
    std::string path;
};

// The process-wide list of registered single-line fonts (empty here).
std::vector<txtBrantolFontInfo>& SingleLineFontList();
// The path of the first registered font of exactly this name; empty for an
// empty name or no match.
std::string FindSingleLineFontPath(const std::string& name);
// A new font (owned by the caller) for a registered name, also when its file
// then fails to load; null for a size not above 0, an empty name or a name
// not registered.
txtBrantolFont* OpenSingleLineFont(const std::string& name, double size);
