/*
 * Finds a font file through fontconfig, opens it with FreeType and turns its glyphs into scaled
 * contour groups held by txtChar objects. Create resolves a family to a path and hands over to
 * FromFile, whose constructor call reads the metrics before the kerning, because the kerning takes
 * the scale that the metrics settle. GetChar asks glyphOf for a kept glyph; on first use makeChar
 * loads it, outlineToPolygons writes it as polygon records and ConvertTtPolygons makes contours of
 * them. The scale ties the parts together: a changed m_scale empties the kept glyphs, and
 * SetHeight drops the description text.
 */
#include "text/ttf_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <vector>

#include "core/contour_group.h"
#include "core/number_format.h"
#include "platform/text_encoding.h"
#include "text/text_line.h"
#include "text/text_tolerances.h"
#include "text/tt_outline.h"

namespace {
constexpr int kIdeographicSpace = 0x3000;
constexpr int kCapitalH = 72;
constexpr double kGlyphTolerance = 0.001;
// No FreeType size is set here, so glyphs must load without scaling: outline points and
// horiAdvance then come in font units, and m_scale alone brings them to the font's height.
constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
// The font-record fields the Windows font was made with: DEFAULT_CHARSET
// and ANTIALIASED_QUALITY.
constexpr int kDefaultCharset = 1;
constexpr int kAntialiasedQuality = 4;

// One font unit becomes 65536. The coordinate has to lie between -32768 and 32767: 32767 gives
// 2147418112, which still fits an int32_t, while 32768 would not.
txtFixedPoint toFixed(const FT_Vector& point)
{
    return {static_cast<int32_t>(point.x * 65536), static_cast<int32_t>(point.y * 65536)};
}

// The Unicode character a code stands for: codes 0 to 255 are Windows-1252.
char32_t unicodeOf(int code)
{
    // Code 128, for example, goes through the code page and becomes U+20AC, the euro sign, while
    // 0x3000 is above 255 and is taken as Unicode already.
    if (code >= 0 && code <= 255) {
        return codePointFromCp1252(static_cast<unsigned char>(code));
    }
    return static_cast<char32_t>(code);
}

// FreeType's outline as TrueType polygon records: each contour starts at an
// on-curve point (or the implied midpoint when it has none at its start),
// runs of lines become one line record, and each run of off-curve points
// with the on-curve point ending it one quadratic record; the closing line
// is left to the conversion. Cubic points become a cubic record, which the
// conversion refuses.
std::vector<uint8_t> outlineToPolygons(const FT_Outline& outline)
{
    txtTtPolygonWriter writer;
    int first = 0;
    for (int c = 0; c < outline.n_contours; ++c) {
        // FreeType gives the index of the contour's last point, inclusive, so the next contour
        // starts one after it. An end before the start stops the loop, and the contours already
        // written stay.
        const int last = outline.contours[c];
        if (last < first) {
            break;
        }
        auto tagOf = [&](int i) { return FT_CURVE_TAG(outline.tags[i]); };
        // Holds the points still to be written after the start. A real point used as the start is
        // left out, or it would be written twice; an implied midpoint is no point of the outline,
        // so then every index goes in.
        std::vector<int> order;
        txtFixedPoint start;
        if (tagOf(first) == FT_CURVE_TAG_ON) {
            start = toFixed(outline.points[first]);
            for (int i = first + 1; i <= last; ++i) {
                order.push_back(i);
            }
        } else if (tagOf(last) == FT_CURVE_TAG_ON) {
            start = toFixed(outline.points[last]);
            for (int i = first; i < last; ++i) {
                order.push_back(i);
            }
        } else {
            const txtFixedPoint a = toFixed(outline.points[first]);
            const txtFixedPoint b = toFixed(outline.points[last]);
            // The sum needs 64 bits: two coordinates of 20000 units are 1310720000 each in fixed
            // point, and together they exceed an int32_t although their midpoint fits.
            start = {static_cast<int32_t>((static_cast<int64_t>(a.x) + b.x) / 2),
                     static_cast<int32_t>((static_cast<int64_t>(a.y) + b.y) / 2)};
            for (int i = first; i <= last; ++i) {
                order.push_back(i);
            }
        }
        writer.BeginPolygon(start);
        std::vector<txtFixedPoint> lines;
        std::vector<txtFixedPoint> controls;
        // Lines wait in one list so that a run of them shares a record. The list has to be written
        // out before a curve begins, or the records would leave the order of the contour.
        auto flushLines = [&]() {
            if (!lines.empty()) {
                writer.AddCurve(txtTtLine, lines);
                lines.clear();
            }
        };
        // For on (0,0), off (50,100), on (100,0) the first point is the start, the off point waits
        // in controls and the last point ends the run: one quadratic record of two points. Two off
        // points in a row would give one record of three, the on-curve point between them staying
        // implied.
        for (int i : order) {
            const txtFixedPoint point = toFixed(outline.points[i]);
            switch (tagOf(i)) {
            case FT_CURVE_TAG_ON:
                if (controls.empty()) {
                    lines.push_back(point);
                } else {
                    controls.push_back(point);
                    writer.AddCurve(txtTtQuadraticSpline, controls);
                    controls.clear();
                }
                break;
            case FT_CURVE_TAG_CONIC:
                flushLines();
                controls.push_back(point);
                break;
            default:
                flushLines();
                writer.AddCurve(txtTtCubicSpline, {point});
                break;
            }
        }
        flushLines();
        // A contour that ends in off-curve points curves back to its start, so the start becomes
        // the end point of the last record.
        if (!controls.empty()) {
            controls.push_back(start);
            writer.AddCurve(txtTtQuadraticSpline, controls);
        }
        first = last + 1;
    }
    return writer.GetBytes();
}
}  // namespace

// With an ascent of 1500, a capital of 1400 gives a ratio of about 1.07 and is used; a capital of
// 400 gives 3.75, so 1500 is returned. The test for zero also keeps the division valid.
double txtReferenceHeight(double outlineAscent, double capitalHeight)
{
    if (capitalHeight > 0.0) {
        const double ratio = outlineAscent / capitalHeight;
        if (ratio > txtCapitalRatioMinimum && ratio < txtCapitalRatioMaximum) {
            return capitalHeight;
        }
    }
    return outlineAscent;
}

// Owns the FreeType library and the face opened from it, so an early return in FromFile releases
// whatever was opened.
struct txtTtfFont::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Face()
    {
        // The face goes first: FT_Done_FreeType also destroys the library's remaining faces, and a
        // later FT_Done_Face would use freed memory.
        if (face != nullptr) {
            FT_Done_Face(face);
        }
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }
};

txtTtfFont* txtTtfFont::Create(const std::string& faceName, int weight, bool italic, double size)
{
    // Only the search drops the "@". FromFile gets the full faceName, from which the constructor
    // sets m_vertical. A name of just "@" leaves an empty family and gives null.
    const std::string family = !faceName.empty() && faceName.front() == '@' ? faceName.substr(1) : faceName;
    if (family.empty() || !FcInit()) {
        return nullptr;
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // Matching knows two weights, so 650 looks for a regular face; the weight as given still
    // reaches m_logWeight and the description.
    FcPatternAddInteger(pattern, FC_WEIGHT, weight >= 700 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    // Both substitutions have to run before FcFontMatch, which expects a completed pattern. The
    // match is the closest font installed, so an unknown family usually yields another font rather
    // than null.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) {
        return nullptr;
    }
    FcChar8* file = nullptr;
    int index = 0;
    std::string path;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
        // The string belongs to the match pattern, so it is copied before FcPatternDestroy frees
        // it.
        path = reinterpret_cast<const char*>(file);
    }
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) {
        index = 0;
    }
    FcPatternDestroy(match);
    if (path.empty()) {
        return nullptr;
    }
    return FromFile(path, index, faceName, weight, italic, size);
}

txtTtfFont* txtTtfFont::FromFile(const std::string& path, int faceIndex, const std::string& faceName, int weight,
                                 bool italic, double /*size*/)
{
    auto face = std::make_unique<Face>();
    if (FT_Init_FreeType(&face->library) != 0) {
        face->library = nullptr;
        return nullptr;
    }
    if (FT_New_Face(face->library, path.c_str(), faceIndex, &face->face) != 0) {
        face->face = nullptr;
        return nullptr;
    }
    // Bitmap-only fonts have no outlines to convert, and an em square of zero gives no usable
    // design units.
    if (!FT_IS_SCALABLE(face->face) || face->face->units_per_EM == 0) {
        return nullptr;
    }
    return new txtTtfFont(std::move(face), path, faceName, weight, italic);
}

txtTtfFont::txtTtfFont(std::unique_ptr<Face> face, std::string path, const std::string& faceName, int weight,
                       bool italic)
    : txtFont(0.0, txtFontTrueType), m_face(std::move(face)), m_path(std::move(path)), m_logWeight(weight),
      m_italic(italic)
{
    m_sixthMetric = 1.0;
    m_name = faceName;
    m_kerning.reset();
    m_vertical = !faceName.empty() && faceName.front() == '@';
    readMetrics();
    readKerning();
}

txtTtfFont::~txtTtfFont() = default;

void txtTtfFont::readMetrics()
{
    FT_Face face = m_face->face;
    m_emSquare = face->units_per_EM;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    double outlineAscent = face->ascender;
    // FreeType marks a missing OS/2 table with version 0xFFFF. The Windows ascent and descent
    // become the font's metrics, while the typographic ascender serves only to choose the
    // reference height.
    if (os2 != nullptr && os2->version != 0xFFFF) {
        m_ascent = os2->usWinAscent;
        m_descent = os2->usWinDescent;
        outlineAscent = os2->sTypoAscender;
    } else {
        m_ascent = face->ascender;
        // FreeType's descender is normally negative below the baseline; the sign is turned to
        // match usWinDescent, which counts downwards as positive.
        m_descent = -face->descender;
    }
    // Stays 0 when the "H" is missing, fails to load or is no outline, and txtReferenceHeight then
    // falls back on the ascent.
    double capitalHeight = 0.0;
    const FT_UInt capital = FT_Get_Char_Index(face, kCapitalH);
    if (capital != 0 && FT_Load_Glyph(face, capital, kLoadFlags) == 0 &&
        face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_BBox box;
        if (FT_Outline_Get_BBox(&face->glyph->outline, &box) == 0) {
            capitalHeight = static_cast<double>(box.yMax - box.yMin);
        }
    }
    // The order matters: the reference height must be known before SetHeight, and the ascent and
    // descent, still in font units, are multiplied by the scale only after it.
    m_referenceHeight = txtReferenceHeight(outlineAscent, capitalHeight);
    SetHeight(m_height);
    m_ascent *= m_scale;
    m_descent *= m_scale;
}

void txtTtfFont::readKerning()
{
    FT_Face face = m_face->face;
    if (!FT_HAS_KERNING(face)) {
        return;
    }
    // The pairs between the characters of the code page, as the Windows call
    // listed them for the font's character set.
    std::vector<std::pair<uint16_t, FT_UInt>> glyphs;
    // Codes without a glyph are dropped first, since the pair loop below asks FreeType about every
    // combination, up to 65536 of them.
    for (int code = 0; code <= 255; ++code) {
        const FT_UInt glyph = FT_Get_Char_Index(face, unicodeOf(code));
        if (glyph != 0) {
            glyphs.emplace_back(static_cast<uint16_t>(code), glyph);
        }
    }
    std::vector<txtKerningPair> pairs;
    for (const auto& [firstCode, firstGlyph] : glyphs) {
        for (const auto& [secondCode, secondGlyph] : glyphs) {
            FT_Vector amount{0, 0};
            // Unscaled amounts are in font units, like the outlines, and go to txtKerningPairs
            // together with m_scale. Pairs that move nothing are not stored.
            if (FT_Get_Kerning(face, firstGlyph, secondGlyph, FT_KERNING_UNSCALED, &amount) == 0 && amount.x != 0) {
                pairs.push_back({firstCode, secondCode, static_cast<int32_t>(amount.x)});
            }
        }
    }
    m_kerning = std::make_unique<txtKerningPairs>(std::move(pairs), m_scale);
}

bool txtTtfFont::SetHeight(double height)
{
    // The text is made once per height. Whoever still holds the old shared pointer keeps the old
    // text.
    m_description.reset();
    return txtFont::SetHeight(height);
}

std::string txtTtfFont::GetDescription() const { return *sharedDescription(); }

// For an em square of 2048, weight 700 and italic, the text after the metrics is
// "1,-2048,0,0,0,700,1,0,0,1,0,0,4,0".
const std::shared_ptr<const std::string>& txtTtfFont::sharedDescription() const
{
    if (m_description) {
        return m_description;
    }
    std::string text = DescribeMetrics() + "1,";
    const int fields[] = {-m_emSquare, 0, 0, 0, m_logWeight, m_italic ? 1 : 0, 0, 0, kDefaultCharset, 0, 0,
                          kAntialiasedQuality, 0};
    bool firstField = true;
    for (int field : fields) {
        if (!firstField) {
            text += ",";
        }
        text += formatInt(field);
        firstField = false;
    }
    m_description = std::make_shared<const std::string>(std::move(text));
    return m_description;
}

std::unique_ptr<txtChar> txtTtfFont::makeChar(int code)
{
    FT_Face face = m_face->face;
    const FT_UInt glyph = FT_Get_Char_Index(face, unicodeOf(code));
    if (glyph == 0 || FT_Load_Glyph(face, glyph, kLoadFlags) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        return nullptr;
    }
    const std::vector<uint8_t> polygons = outlineToPolygons(face->glyph->outline);
    std::unique_ptr<vdContourGroup> outline(ConvertTtPolygons(polygons.data(), polygons.size(), kGlyphTolerance));
    if (!outline) {
        return nullptr;
    }
    // A space has no contours but still needs a character for its advance, so the two space codes
    // pass; another glyph without an outline counts as missing.
    if (outline->IsEmpty() && code != txtSpaceCode && code != kIdeographicSpace) {
        return nullptr;
    }
    // Scaling follows the conversion, so kGlyphTolerance is handed over with an outline still in
    // font units. The advance is read from the face's glyph slot, which the next FT_Load_Glyph
    // overwrites.
    outline->Transform(geMatrix3::Scaling(m_scale, m_scale));
    const double advance = static_cast<double>(face->glyph->metrics.horiAdvance) * m_scale;
    auto character = std::make_unique<txtChar>(code, GetDescription(), outline.release(), advance);
    if (character->GetOutline() == nullptr) {
        return nullptr;
    }
    return character;
}

namespace {
// A copy of a glyph's outline that keeps every field a character's outline
// is read by; null when some contour would not copy so (an empty or a
// forced-open contour), and then the glyph is made anew each time.
std::unique_ptr<vdContourGroup> exactCopy(const vdContourGroup& outline)
{
    // One unsuitable contour refuses the whole outline. A space has no contours, passes the loop
    // and can be shared.
    for (const vdContour* contour : outline.GetContours()) {
        if (contour->IsEmpty() || contour->IsForcedOpen()) {
            return nullptr;
        }
    }
    if (!outline.OwnsContours()) {
        return nullptr;
    }
    return std::unique_ptr<vdContourGroup>(outline.Clone());
}
}  // namespace

const txtTtfFont::Glyph& txtTtfFont::glyphOf(int code)
{
    // Both stores are emptied together, because m_byteGlyphs points into m_glyphs and would
    // otherwise dangle. A returned reference therefore lasts only until the scale changes.
    if (m_glyphScale != m_scale) {
        m_glyphs.clear();
        m_byteGlyphs.fill(nullptr);
        m_glyphScale = m_scale;
    }
    const bool byte = code >= 0 && code < static_cast<int>(m_byteGlyphs.size());
    if (byte && m_byteGlyphs[static_cast<size_t>(code)] != nullptr) {
        return *m_byteGlyphs[static_cast<size_t>(code)];
    }
    auto found = m_glyphs.find(code);
    if (found != m_glyphs.end()) {
        return found->second;
    }
    Glyph glyph;
    if (std::unique_ptr<txtChar> made = makeChar(code)) {
        if (std::unique_ptr<vdContourGroup> outline = exactCopy(*made->GetOutline())) {
            glyph.share = std::make_shared<txtGlyphShare>(std::move(outline));
        }
        glyph.advance = made->GetAdvance();
        glyph.centreOffset = made->GetCentreOffset();
        glyph.inkWidth = made->GetInkWidth();
    }
    // An unordered_map keeps its elements in place when it grows, so the address stored for a byte
    // code stays valid as more glyphs are added. A code without a character is kept too, with an
    // empty share.
    const Glyph& kept = m_glyphs.emplace(code, std::move(glyph)).first->second;
    if (byte) {
        m_byteGlyphs[static_cast<size_t>(code)] = &kept;
    }
    return kept;
}

txtChar* txtTtfFont::GetChar(int code, txtChar* previous)
{
    const Glyph& glyph = glyphOf(code);
    std::unique_ptr<txtChar> character;
    if (glyph.share) {
        character = std::make_unique<txtChar>(code, sharedDescription(), glyph.share, glyph.advance,
                                              glyph.centreOffset, glyph.inkWidth);
    }
    if (!character) {
        // No glyph kept: none for the code, or one that does not copy.
        character = makeChar(code);
        if (!character) {
            return nullptr;
        }
    }
    // Kerning depends on the neighbour, so it is applied to the new character and not to the kept
    // glyph. The caller owns the result.
    applyKerning(previous, *character, 1.0);
    return character.release();
}
