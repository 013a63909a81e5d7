/*
 * Reads single-line fonts from compound files and makes scaled characters from their glyphs. A
 * font is looked up by name in a process-wide list, and its constructor loads the header and then
 * the glyph table through readStream. GetChar picks a glyph, has it make an independent character
 * at the font's scale, and applies kerning against the previous one. Characters carry the font's
 * description, which is cached and must be cleared whenever the header or height changes.
 */
#include "text/single_line_font.h"

#include "core/number_format.h"
#include "core/ss_file.h"
#include "platform/archive.h"
#include "text/text_line.h"

BRANTOL_IMPLEMENT_PERSISTENT(txtBrantolChar, PersistentObject, 1)

namespace {
constexpr int32_t kGlyphVersion = 1;
constexpr int32_t kHeaderVersion = 1;
constexpr int32_t kGlyphTableVersion = 1;
// The storage and stream names are part of the file format; a font file must use exactly these for
// LoadFile to find its data.
const char* const kInfoStorage = "BrantolFontInfo";
const char* const kInfoStream = "Info";
const char* const kDataStorage = "BrantolFontData";
const char* const kGlyphStream = "GLYPHS_0_255";

// Reads one stream of the current storage through an archive; false when it
// cannot be opened or the archive fails.
template <typename Reader>
bool readStream(utSSFile& file, const char* name, Reader&& read)
{
    OleStreamFile stream;
    if (!file.OpenStream(name, stream)) {
        return false;
    }
    bool ok = true;
    try {
        // The archive lives inside the try block, so it is gone before the stream it reads from is
        // closed. An exception from the reader becomes a false result here, so the caller sees a
        // failed load.
        Archive archive(stream, Archive::Mode::Load);
        read(archive);
    } catch (const std::exception&) {
        ok = false;
    }
    stream.Close();
    return ok;
}
}  // namespace

// --- txtBrantolChar --------------------------------------------------------

txtBrantolChar::txtBrantolChar(int code, double advance, vdContourGroup* outline)
    : m_code(code), m_advance(advance), m_outline(outline)
{
}

txtBrantolChar::~txtBrantolChar() = default;

void txtBrantolChar::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << kGlyphVersion << m_code << m_advance;
        archive.WriteObject(m_outline.get());
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version != kGlyphVersion) {
        throwWrongVersion("txtChar::Serialize");
    }
    // Code and advance are overwritten before the outline is read, so a failure there leaves the
    // glyph partly changed.
    archive >> m_code >> m_advance;
    m_outline.reset(archive.ReadOwnedObjectAs<vdContourGroup>());
}

txtChar* txtBrantolChar::MakeChar(double scale, const std::string& description) const
{
    if (scale == 0.0) {
        return nullptr;
    }
    std::unique_ptr<vdContourGroup> outline;
    if (m_outline) {
        // The glyph serves many characters, so the scaling is done on a clone and the font's own
        // outline stays in font units. An advance of 600 at scale 0.01 becomes 6.
        outline.reset(m_outline->Clone());
        if (!outline) {
            return nullptr;
        }
        outline->Transform(geMatrix3::Scaling(scale, scale));
    } else {
        // A glyph without an outline still gives a character, with an empty group and its scaled
        // advance.
        outline = std::make_unique<vdContourGroup>(true);
    }
    return new txtChar(m_code, description, outline.release(), m_advance * scale);
}

// --- txtBrantolFont --------------------------------------------------------

txtBrantolFont::txtBrantolFont(const std::string& path, double size, bool loadGlyphs)
    : txtFont(size, txtFontSingleLine)
{
    if (path.empty()) {
        m_failed = true;
        return;
    }
    m_path = path;
    // A failed load does not throw for a missing file: the object exists and m_failed records the
    // failure.
    if (!LoadFile(path, true, loadGlyphs)) {
        m_failed = true;
    }
}

txtBrantolFont::~txtBrantolFont() = default;

bool txtBrantolFont::LoadFile(const std::string& path, bool readHeader, bool readGlyphs)
{
    if (path.empty()) {
        return false;
    }
    utSSFile file;
    if (!file.Open(path)) {
        return false;
    }
    if (readHeader) {
        if (!file.OpenStorage(kInfoStorage)) {
            return false;
        }
        if (!readStream(file, kInfoStream, [&](Archive& archive) { SerializeVersionInfo(archive); })) {
            return false;
        }
        // The header and the glyphs lie in separate storages, so this one is closed before the
        // other is opened.
        file.CloseStorage();
    }
    if (readGlyphs) {
        if (!file.OpenStorage(kDataStorage)) {
            return false;
        }
        if (!readStream(file, kGlyphStream, [&](Archive& archive) { SerializeGlyphData(archive, m_glyphs); })) {
            return false;
        }
        file.CloseStorage();
    }
    file.Close();
    return true;
}

void txtBrantolFont::SerializeVersionInfo(Archive& archive)
{
    // The base class's fields come first in the stream, in both directions; changing this order
    // would make existing files unreadable.
    txtFont::SerializeVersionInfo(archive);
    if (archive.IsStoring()) {
        archive << kHeaderVersion << m_extraNumber;
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version >= 2) {
        throwWrongVersion("txtBrantolFont::SerializeVersionInfo");
    }
    archive >> m_extraNumber;
    m_descriptionCache.clear();
}

void txtBrantolFont::SerializeGlyphData(Archive& archive, txtBrantolGlyphTable& glyphs)
{
    if (archive.IsStoring()) {
        archive << kGlyphTableVersion;
        for (const auto& glyph : glyphs) {
            // Empty slots are written too, as null references, because a glyph's place in the
            // sequence is its code: the entry at index 65 serves code 65.
            archive.WriteObject(glyph.get());
        }
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version > kGlyphTableVersion) {
        throwWrongVersion("txtBrantolFont::SerializeGlyphData");
    }
    for (auto& glyph : glyphs) {
        // Each slot frees its former glyph as it is filled, so an error midway leaves new glyphs
        // before that point and the old ones after it.
        glyph.reset(archive.ReadOwnedObjectAs<txtBrantolChar>());
    }
}

void txtBrantolFont::SetHeader(const std::string& name, double height, double referenceHeight,
                               txtKerningPairs* kerning, int32_t extraNumber)
{
    m_name = name;
    m_referenceHeight = referenceHeight;
    // The font takes ownership of the kerning table. The reference height is set before SetHeight
    // runs, so that call already finds the new value.
    m_kerning.reset(kerning);
    m_extraNumber = extraNumber;
    SetHeight(height);
    m_descriptionCache.clear();
}

bool txtBrantolFont::SetHeight(double height)
{
    m_descriptionCache.clear();
    return txtFont::SetHeight(height);
}

std::string txtBrantolFont::GetDescription() const
{
    return DescribeMetrics() + "1," + formatInt(m_extraNumber) + ",";
}

txtChar* txtBrantolFont::GetChar(int code, txtChar* previous)
{
    const txtBrantolChar* glyph = nullptr;
    if (code >= 0 && code <= 255) {
        glyph = m_glyphs[static_cast<size_t>(code)].get();
    }
    // Code 300, or a code with an empty slot, falls back to the space's glyph. The character then
    // carries the code stored in that glyph, not the one asked for.
    if (glyph == nullptr) {
        glyph = m_glyphs[txtSpaceCode].get();
        if (glyph == nullptr) {
            return nullptr;
        }
    }
    // Built once and reused, so that a long text does not format the same description for each
    // character.
    if (m_descriptionCache.empty()) {
        m_descriptionCache = GetDescription();
    }
    txtChar* character = glyph->MakeChar(m_scale, m_descriptionCache);
    if (character == nullptr) {
        return nullptr;
    }
    applyKerning(previous, *character, m_scale);
    return character;
}

// --- The registered fonts --------------------------------------------------

std::vector<txtBrantolFontInfo>& SingleLineFontList()
{
    // Made on the first call and shared from then on. Callers get the list itself, so what they
    // add is seen by later lookups.
    static std::vector<txtBrantolFontInfo> fonts;
    return fonts;
}

std::string FindSingleLineFontPath(const std::string& name)
{
    if (name.empty()) {
        return {};
    }
    for (const txtBrantolFontInfo& info : SingleLineFontList()) {
        // The comparison is exact, case included, and the earliest entry wins among duplicates.
        if (info.name == name) {
            return info.path;
        }
    }
    return {};
}

txtBrantolFont* OpenSingleLineFont(const std::string& name, double size)
{
    // The negated comparison also turns away a NaN size.
    if (!(size > 0.0) || name.empty()) {
        return nullptr;
    }
    const std::string path = FindSingleLineFontPath(name);
    // A font registered with an empty path ends here as well, just like an unknown name.
    if (path.empty()) {
        return nullptr;
    }
    return new txtBrantolFont(path, size, true);
}
