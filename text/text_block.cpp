/*
 * Builds a text block from UTF-8 text, changes what it is laid along, and stores and loads it. The
 * text becomes Windows-1252 codes, which AddTextLine consumes one line at a time, opening each
 * line through AddLine and handing back where the next begins. The base curve has to be in place
 * first, because AddLine refuses a first line without one. Drawing keeps placed glyphs in
 * m_placed, so code here that alters lines, curve or arc text calls forgetPlaced.
 */
#include "text/text_block.h"

#include "core/geometry_archive.h"
#include "platform/archive.h"
#include "platform/text_encoding.h"
#include "text/text_font.h"

BRANTOL_IMPLEMENT_PERSISTENT(txtBlock, kxCadObject, 1)

namespace {
// Written at the head of the block's record and also the highest version Serialize accepts; a new
// field needs a higher number and its own version test on loading.
constexpr int32_t kBlockVersion = 4;
// A new block's straight base curve: long enough for any line of text; the
// layout shortens it.
constexpr double kInitialCurveLength = 3000.0;
// Lines after the first are this many line heights apart.
constexpr double kLineSpacingFactor = 1.5;
constexpr int kLineFeed = 10;
constexpr int kCarriageReturn = 13;

// The text as Windows-1252 codes; -1 for a character that has none.
std::vector<int> windowsCodes(std::string_view utf8)
{
    std::vector<int> codes;
    const std::u16string utf16 = utf8ToUtf16(utf8);
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t codePoint = utf16[i];
        if (codePoint >= 0xD800 && codePoint < 0xDC00 && i + 1 < utf16.size()) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // extra step of i then keeps the second half from becoming a code of its own.
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        }
        std::optional<unsigned char> code = cp1252FromCodePoint(codePoint);
        codes.push_back(code ? static_cast<int>(*code) : -1);
    }
    return codes;
}
}  // namespace

txtBlock::txtBlock() { resetPlacement(); }

txtBlock::txtBlock(std::string_view text, txtFont& font, double startX, double startY, const gePoint2& direction,
                   bool vertical)
{
    resetPlacement();
    // Set after resetPlacement, which would turn it back to false.
    m_vertical = vertical;
    const gePoint2 start{startX, startY};
    auto curve = std::make_unique<txtBaseCurve>(start, start + direction * kInitialCurveLength);
    // Without a contour the block stays without curve and lines.
    if (curve->GetContour() == nullptr) {
        return;
    }
    m_baseCurve = std::move(curve);
    // AddTextLine makes no line when there are no codes, so the one empty line is made here.
    if (text.empty()) {
        AddLine(font);
        return;
    }
    const std::vector<int> codes = windowsCodes(text);
    std::optional<size_t> position = 0;
    while (position) {
        position = AddTextLine(codes, *position, font);
    }
}

// Lines go first, then the curve and the arc text; left to the language, members would go in
// reverse order of declaration, with the lines last.
txtBlock::~txtBlock()
{
    m_lines.clear();
    m_baseCurve.reset();
    m_arcText.reset();
}

// Leaves the lines alone, so Serialize clears them itself. The values set here are also what a
// loaded block keeps for fields its older record lacks.
void txtBlock::resetPlacement()
{
    forgetPlaced();
    m_identifier = GUID{};
    m_reserved = -1;
    m_baseCurve.reset();
    m_hasTransform = false;
    m_transform = geMatrix3::Identity();
    m_inverseTransform = geMatrix3::Identity();
    m_justification = 0;
    m_arcText.reset();
    m_vertical = false;
    m_firstLineFromSpacing = false;
    m_reserved2 = 0;
    m_rotateGlyphs = 1;
}

void txtBlock::appendLine(std::unique_ptr<txtLine> line)
{
    forgetPlaced();
    line->SetBlock(this);
    m_lines.push_back(std::move(line));
}

txtLine* txtBlock::AddLine(txtFont& font)
{
    double spacing = 0.0;
    if (m_lines.empty()) {
        if (!m_baseCurve || m_baseCurve->GetContour() == nullptr) {
            return nullptr;
        }
        std::unique_ptr<vdContour> copy(m_baseCurve->GetContour()->Clone());
        if (!copy) {
            return nullptr;
        }
    } else {
        // A font height of 20 gives a spacing of 30. The spacing is fixed when the line is made.
        spacing = kLineSpacingFactor * font.GetHeight();
    }
    appendLine(std::make_unique<txtLine>(this, font.GetDescription(), spacing));
    return m_lines.back().get();
}

// For the codes 65, 13, 10, 66 the first call stops at index 1, skips both break codes and returns
// 3; the second reads 66 and returns none. Two line feeds in a row leave an empty line between
// them.
std::optional<size_t> txtBlock::AddTextLine(const std::vector<int>& codes, size_t position, txtFont& font)
{
    if (position >= codes.size()) {
        return std::nullopt;
    }
    txtLine* line = AddLine(font);
    if (line == nullptr) {
        return std::nullopt;
    }
    // Starts null for every line, so no character is kerned against one before a line break.
    txtChar* previous = nullptr;
    size_t index = position;
    for (; index < codes.size() && codes[index] != kLineFeed && codes[index] != kCarriageReturn; ++index) {
        // A character the font cannot make is left out and the text goes on;
        // it takes no part in kerning.
        if (codes[index] < 0) {
            continue;
        }
        txtChar* character = font.GetChar(codes[index], previous);
        if (character == nullptr) {
            continue;
        }
        // AppendContours and HitTest use the outline without a null test, so a character lacking
        // one must not enter a line.
        if (character->GetOutline() == nullptr) {
            delete character;
            continue;
        }
        if (line->AddChar(character)) {
            previous = character;
        }
    }
    line->Trim(true, true);
    if (index >= codes.size()) {
        return std::nullopt;
    }
    size_t next = index + 1;
    if (codes[index] == kCarriageReturn && next < codes.size() && codes[next] == kLineFeed) {
        ++next;
    }
    if (next >= codes.size()) {
        return std::nullopt;
    }
    return next;
}

txtLine* txtBlock::GetLine(int index) const
{
    if (index < 0 || index >= GetLineCount()) {
        return nullptr;
    }
    return m_lines[static_cast<size_t>(index)].get();
}

// Sums the spacings up to the line: with 0, 15 and 15 the third line lies at 30, or -30 when
// vertical. The first line's own spacing counts only under m_firstLineFromSpacing, which takes
// precedence over the arc text's offset.
double txtBlock::GetLineOffset(const txtLine* line) const
{
    if (m_lines.empty()) {
        return 0.0;
    }
    double offset = 0.0;
    if (m_firstLineFromSpacing) {
        offset = m_lines.front()->GetSpacing();
    } else if (m_arcText) {
        offset = m_arcText->FirstLineOffset();
    }
    bool found = m_lines.front().get() == line;
    for (size_t i = 1; i < m_lines.size() && !found; ++i) {
        offset += m_lines[i]->GetSpacing();
        found = m_lines[i].get() == line;
    }
    if (!found) {
        return 0.0;
    }
    return m_vertical ? -offset : offset;
}

void txtBlock::SetBaseCurve(txtBaseCurve* curve)
{
    forgetPlaced();
    // The test for the current curve must precede the reset, which would delete that curve and
    // keep a dangling pointer.
    if (curve == nullptr || curve == m_baseCurve.get()) {
        return;
    }
    if (curve->GetContour() == nullptr) {
        delete curve;
        return;
    }
    m_baseCurve.reset(curve);
    ComputeBounds();
}

void txtBlock::SetArcText(txtArcText* arcText)
{
    forgetPlaced();
    m_arcText.reset(arcText);
    if (m_arcText) {
        m_arcText->SetBlock(this);
    }
}

// The offset is in the curve's own coordinates, before the block matrix, and the bounds are not
// recomputed.
void txtBlock::moveBaseCurve(const gePoint2& offset)
{
    forgetPlaced();
    if (m_baseCurve) {
        m_baseCurve->Transform(geMatrix3::Translation(offset));
    }
}

void txtBlock::Serialize(Archive& archive)
{
    forgetPlaced();
    kxCadObject::Serialize(archive);
    if (archive.IsStoring()) {
        // The loading half reads in this same order, and the members' types set the width of the
        // fields, so a change to either must be made on both sides and under a new version.
        archive << kBlockVersion << static_cast<int32_t>(m_lines.size());
        for (const auto& line : m_lines) {
            archive.WriteObject(line.get());
        }
        archive << m_identifier << m_reserved;
        archive.WriteObject(m_baseCurve.get());
        archive << m_justification << m_rotateGlyphs << m_hasTransform;
        utSerializeBlock72(archive, m_transform);
        utSerializeBlock72(archive, m_inverseTransform);
        archive.WriteObject(m_arcText.get());
        archive << m_vertical << m_firstLineFromSpacing << m_reserved2;
        return;
    }
    int32_t version = 0;
    archive >> version;
    // Tested before the lines and placement are cleared, so a refused record leaves them as they
    // were.
    if (version > kBlockVersion) {
        throwWrongVersion("txtLine::Serialize");
    }
    m_lines.clear();
    resetPlacement();
    int32_t count = 0;
    archive >> count;
    if (count < 0) {
        throw ArchiveError("txtBlock: negative line count");
    }
    // Widened before doubling, since twice a count of 2,000,000,000 would overflow 32 bits.
    archive.RequireAvailable(static_cast<uint64_t>(count) * 2);
    for (int32_t i = 0; i < count; ++i) {
        // A null object is passed over, so the block may end up with fewer lines than the stored
        // count.
        if (txtLine* line = archive.ReadOwnedObjectAs<txtLine>()) {
            appendLine(std::unique_ptr<txtLine>(line));
        }
    }
    archive >> m_identifier >> m_reserved;
    m_baseCurve.reset(archive.ReadOwnedObjectAs<txtBaseCurve>());
    archive >> m_justification >> m_rotateGlyphs >> m_hasTransform;
    utSerializeBlock72(archive, m_transform);
    utSerializeBlock72(archive, m_inverseTransform);
    m_arcText.reset(archive.ReadOwnedObjectAs<txtArcText>());
    // A version 2 record supplies m_vertical but leaves m_firstLineFromSpacing false and
    // m_reserved2 at 0.
    if (version >= 2) {
        archive >> m_vertical;
    }
    if (version >= 3) {
        archive >> m_firstLineFromSpacing;
    }
    if (version >= 4) {
        archive >> m_reserved2;
    }
    if (m_arcText) {
        m_arcText->SetBlock(this);
    }
    // The bounds are empty after loading until ComputeBounds runs.
    m_bounds.Reset();
}
