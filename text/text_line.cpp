/*
 * Builds, measures, scales and archives the characters, words and lines of a text. A line sorts
 * incoming characters into words of spaces and words of other characters; widths and heights are
 * gathered upward from the characters, while scaling and letter spacing are passed down to them.
 * Characters of one glyph can share an outline: each records the scalings applied to it, and that
 * list is the key under which txtGlyphShare finds the scaled outline and its flattened points.
 * Flattenings are made on demand and dropped when a character is scaled or read.
 */
#include "text/text_line.h"

#include <bit>

#include "core/box2.h"
#include "core/matrix3.h"
#include "platform/archive.h"
#include "platform/text_encoding.h"
#include "text/base_curve.h"
#include "text/text_block.h"
#include "text/text_font.h"
#include "text/text_tolerances.h"

BRANTOL_IMPLEMENT_PERSISTENT(txtChar, PersistentObject, 1)
BRANTOL_IMPLEMENT_PERSISTENT(txtWord, PersistentObject, 1)
BRANTOL_IMPLEMENT_PERSISTENT(txtLine, PersistentObject, 1)

namespace {
constexpr int32_t kCharVersion = 3;
constexpr int32_t kWordVersion = 1;
constexpr int32_t kLineVersion = 1;
constexpr int32_t kPositionVersion = 1;

// The height a description records; every character of a block asks for the
// same few descriptions, so the last one read is kept.
std::optional<double> descriptionHeight(const std::string& description)
{
    thread_local std::string lastDescription;
    thread_local std::optional<double> lastHeight;
    thread_local bool filled = false;
    // The flag is needed because an empty description equals the initial lastDescription and would
    // otherwise pass as already read. Each thread has its own copy of the three variables, so no
    // lock is taken.
    if (!filled || description != lastDescription) {
        std::optional<txtFontDescription> parsed = ParseFontDescription(description);
        lastHeight = parsed ? std::optional<double>(parsed->height) : std::nullopt;
        lastDescription = description;
        filled = true;
    }
    return lastHeight;
}

// A count read from an archive, checked against what the data can hold
// (every element takes at least two bytes).
int32_t readCount(Archive& archive, const char* what)
{
    int32_t count = 0;
    archive >> count;
    // Tested before the cast below, which would turn -1 into a huge count. Doubled in 64 bits, an
    // int32 count cannot overflow.
    if (count < 0) {
        throw ArchiveError(std::string(what) + ": negative count");
    }
    archive.RequireAvailable(static_cast<uint64_t>(count) * 2);
    return count;
}
}  // namespace

// --- txtChar ---------------------------------------------------------------

static_assert(sizeof(txtChar) <= vdBlockPool::kLargestBlock, "a character takes a block of the pool");

txtChar::txtChar() : m_fontDescription(std::make_shared<const std::string>()) {}

// Takes ownership of the outline and moves it so that the middle of its ink lies at x = 0. Ink
// from x = 1 to 9 gives centre offset 5 and ink width 8, and the outline then runs from -4 to 4.
// An outline without points is left as it is, and so are the offset and the width.
txtChar::txtChar(int code, std::string fontDescription, vdContourGroup* outline, double advance)
    : m_code(code), m_advance(advance), m_outline(outline),
      m_fontDescription(std::make_shared<const std::string>(std::move(fontDescription)))
{
    if (!m_outline) {
        return;
    }
    geBox2 box;
    std::vector<gePoint2> points;
    for (vdContour* contour : m_outline->GetContours()) {
        points.clear();
        contour->Flatten(points, txtInkFlattenTolerance);
        for (const gePoint2& point : points) {
            box.Extend(point);
        }
    }
    if (!box.IsEmpty()) {
        m_centreOffset = box.Centre().x;
        m_inkWidth = box.Width();
        m_outline->Transform(geMatrix3::Translation({-m_centreOffset, 0.0}));
    }
}

// Takes the centre offset and ink width as given and flattens nothing, so they have to fit the
// glyph's outline. No scaling is recorded yet, so the glyph hands out its unscaled outline. A null
// description becomes an empty string, since GetHeight and Serialize dereference it without a
// test.
txtChar::txtChar(int code, std::shared_ptr<const std::string> fontDescription, std::shared_ptr<txtGlyphShare> glyph,
                 double advance, double centreOffset, double inkWidth)
    : m_code(code), m_centreOffset(centreOffset), m_inkWidth(inkWidth), m_advance(advance),
      m_fontDescription(fontDescription ? std::move(fontDescription) : std::make_shared<const std::string>()),
      m_glyph(std::move(glyph))
{
    if (m_glyph) {
        m_sharedOutline = m_glyph->Outline(m_scalings);
    }
}

txtChar::~txtChar() = default;

namespace {
// Compares bits, not values: 0.0 and -0.0 differ, while a NaN equals the same NaN, so a key
// holding one is found again.
bool sameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }
}  // namespace

namespace {
// The order counts as well: the same factors applied in another order may round differently.
bool sameScalings(const txtGlyphShare::Scalings& a, const txtGlyphShare::Scalings& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (!sameBits(a[i].first, b[i].first) || !sameBits(a[i].second, b[i].second)) {
            return false;
        }
    }
    return true;
}
}  // namespace

txtGlyphShare::txtGlyphShare(std::unique_ptr<vdContourGroup> outline) : m_outline(std::move(outline)) {}

txtGlyphShare::~txtGlyphShare() = default;

// Returns the outline with the scalings applied in order, or null when the glyph has none. The
// cache holds weak references, so a scaled outline lives only while a character or a
// txtScaledOutlines holds it. The lock is kept while a new one is made: two threads asking for the
// same scalings get the same outline.
std::shared_ptr<const vdContourGroup> txtGlyphShare::Outline(const Scalings& scalings)
{
    if (scalings.empty()) {
        return m_outline;
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    // The size of the cache stands for "no expired place"; the loop notes only the first one it
    // meets.
    size_t expired = m_scaled.size();
    for (size_t i = 0; i < m_scaled.size(); ++i) {
        if (std::shared_ptr<const vdContourGroup> alive = m_scaled[i].second.lock()) {
            if (sameScalings(m_scaled[i].first, scalings)) {
                return alive;
            }
        } else if (expired == m_scaled.size()) {
            expired = i;
        }
    }
    if (!m_outline) {
        return nullptr;
    }
    // The same copy and scalings, in the same order, as a character that
    // kept its own outline would have made.
    std::unique_ptr<vdContourGroup> copy(m_outline->Clone());
    if (!copy) {
        return nullptr;
    }
    for (const auto& [xFactor, yFactor] : scalings) {
        copy->Transform(geMatrix3::Scaling(xFactor, yFactor));
    }
    std::shared_ptr<const vdContourGroup> made(copy.release());
    // An outline no character holds any more makes room for the new one.
    if (expired < m_scaled.size()) {
        m_scaled[expired] = {scalings, made};
    } else {
        m_scaled.emplace_back(scalings, made);
    }
    return made;
}

// A small cache in front of txtGlyphShare::Outline, which saves its lock and search when glyphs
// repeat. Another glyph or another list of scalings that lands on the same place replaces what is
// there. Glyphs are told apart by address alone, so they must live as long as this object is in
// use. Nothing is locked here: one object serves one thread at a time.
std::shared_ptr<const vdContourGroup> txtScaledOutlines::Outline(txtGlyphShare& glyph, const txtScalings& scalings)
{
    // Room for the glyphs of a page several times over; shares are
    // allocated apart, so their addresses differ above the low bits.
    constexpr size_t kPlaces = 256;
    if (m_taken.empty()) {
        m_taken.resize(kPlaces);
    }
    const auto address = reinterpret_cast<std::uintptr_t>(&glyph);
    // Address 0x12340 gives 0x1234 ^ 0x12 = 0x1226, and the remainder by 256 is 0x26, place 38.
    Taken& place = m_taken[((address >> 4) ^ (address >> 12)) % kPlaces];
    if (place.glyph != &glyph || !sameScalings(place.scalings, scalings)) {
        place.glyph = &glyph;
        place.scalings = scalings;
        place.outline = glyph.Outline(scalings);
    }
    return place.outline;
}

// The caller holds m_mutex. A std::mutex cannot be locked twice by one thread, so this must not
// lock it again.
const txtGlyphShare::Entry* txtGlyphShare::findLocked(const Scalings& scalings, double tolerance) const
{
    for (const auto& entry : m_entries) {
        if (sameBits(entry->tolerance, tolerance) && sameScalings(entry->scalings, scalings)) {
            return entry.get();
        }
    }
    return nullptr;
}

// The pointer can be used after the lock is released: each entry is allocated on its own, so
// growth of m_entries does not move it.
const txtGlyphShare::Entry* txtGlyphShare::Find(const Scalings& scalings, double tolerance)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return findLocked(scalings, tolerance);
}

const txtGlyphShare::Entry& txtGlyphShare::Add(Entry entry)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Another thread may have added the same key since the caller's Find; the first entry stays
    // and both use it.
    if (const Entry* kept = findLocked(entry.scalings, entry.tolerance)) {
        return *kept;
    }
    m_entries.push_back(std::make_unique<Entry>(std::move(entry)));
    return *m_entries.back();
}

// Made on first use, so a character that only reads points from its glyph share carries no
// buffers.
txtChar::OwnFlattenings& txtChar::ownFlattenings() const
{
    if (!m_own) {
        m_own = std::make_unique<OwnFlattenings>();
    }
    return *m_own;
}

// Returns the points of all contours in one list and sets the bounds that belong to them. The
// glyph share is asked first; on a miss the points are made in the character's own buffers and a
// copy goes to the share for others with the same scalings. Although const, this fills caches
// without a lock, so two threads must not call it on one character at once.
const std::vector<gePoint2>& txtChar::FlatOutline(double tolerance) const
{
    if (m_flatTolerance == tolerance && tolerance > 0.0) {
        return *m_flatShown;
    }
    // 0 marks the result as not valid during the rebuild, so an exception on the way leaves no
    // half-filled list that passes for finished.
    m_flatTolerance = 0.0;
    const bool shared = m_glyph && tolerance > 0.0;
    if (shared) {
        if (const txtGlyphShare::Entry* entry = m_glyph->Find(m_scalings, tolerance)) {
            m_flatShown = &entry->points;
            m_flatBoundsShown = &entry->bounds;
            m_flatTolerance = tolerance;
            return *m_flatShown;
        }
    }
    OwnFlattenings& own = ownFlattenings();
    own.points.clear();
    if (const vdContourGroup* outline = GetOutline()) {
        for (vdContour* contour : outline->GetContours()) {
            contour->Flatten(own.points, tolerance);
        }
    }
    own.bounds.Reset();
    for (const gePoint2& point : own.points) {
        own.bounds.Extend(point);
    }
    m_flatShown = &own.points;
    m_flatBoundsShown = &own.bounds;
    if (shared) {
        const txtGlyphShare::Entry& entry = m_glyph->Add({m_scalings, tolerance, own.points, own.bounds});
        m_flatShown = &entry.points;
        m_flatBoundsShown = &entry.bounds;
    }
    // A tolerance of 0 or below is stored too, but the test at the top does not accept it: such a
    // call flattens anew each time.
    m_flatTolerance = tolerance;
    return *m_flatShown;
}

// Keeps the contours apart: ends holds the running point count, so contours of 5 and 4 points give
// 5 and 9. The result stays with the character and is not shared; a call with another tolerance
// overwrites it.
const txtChar::DrawnOutline& txtChar::FlatOutlineForDrawing(double tolerance) const
{
    DrawnOutline& drawn = ownFlattenings().drawn;
    if (drawn.tolerance == tolerance && tolerance > 0.0) {
        return drawn;
    }
    drawn.tolerance = 0.0;
    drawn.points.clear();
    drawn.ends.clear();
    std::vector<gePoint2> contourPoints;
    if (const vdContourGroup* outline = GetOutline()) {
        for (vdContour* contour : outline->GetContours()) {
            // Alone: appended to points already there, a flattening would
            // leave out its start point.
            contourPoints.clear();
            contour->Flatten(contourPoints, tolerance);
            drawn.points.insert(drawn.points.end(), contourPoints.begin(), contourPoints.end());
            drawn.ends.push_back(drawn.points.size());
        }
    }
    drawn.tolerance = tolerance > 0.0 ? tolerance : 0.0;
    return drawn;
}

void txtChar::Scale(double xFactor, double yFactor, double spacingFactor, double spaceFactor, double advanceFactor,
                    txtScaledOutlines* outlines)
{
    if (IsSpace()) {
        // A space takes spaceFactor where other characters take xFactor and advanceFactor, so gaps
        // can be widened without the letters.
        m_centreOffset *= spaceFactor;
        m_inkWidth *= spaceFactor;
        m_advance *= spaceFactor;
        m_xScale *= spaceFactor;
        m_yScale *= yFactor;
        m_extraSpacing *= spacingFactor;
    } else {
        m_inkWidth *= xFactor;
        m_extraSpacing *= spacingFactor;
        // The offset grows with the advance, which keeps the ink centre at the same relative place
        // in it. With xFactor 2 and advanceFactor 1.5, an advance of 10 and an offset of 4 become
        // 30 and 12, while an ink width of 6 becomes 12.
        m_centreOffset *= xFactor * advanceFactor;
        m_advance *= xFactor * advanceFactor;
        m_xScale *= xFactor;
        m_yScale *= yFactor;
        m_spacingScale *= spacingFactor;
    }
    // The buffers stay allocated; tolerance 0 only marks their contents as out of date.
    m_flatTolerance = 0.0;
    if (m_own) {
        m_own->drawn.tolerance = 0.0;
    }
    if (m_outline) {
        m_outline->Transform(geMatrix3::Scaling(xFactor, yFactor));
    }
    if (m_glyph) {
        // Recorded even when the character has an outline of its own, because FlatOutline still
        // searches the share by this list.
        m_scalings.emplace_back(xFactor, yFactor);
        if (!m_outline) {
            m_sharedOutline =
                outlines != nullptr ? outlines->Outline(*m_glyph, m_scalings) : m_glyph->Outline(m_scalings);
        }
    }
}

double txtChar::GetHeight() const
{
    std::optional<double> height = descriptionHeight(*m_fontDescription);
    return height ? m_yScale * *height : 1.0;
}

void txtChar::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        // The archive knows objects by address, and a shared outline would
        // be written once for all its characters: each writes a copy of its
        // own, kept from then on (the archive holds its address until done).
        if (!m_outline && m_sharedOutline) {
            m_outline.reset(m_sharedOutline->Clone());
            m_sharedOutline.reset();
        }
        archive << kCharVersion << m_code << *m_fontDescription << m_advance;
        archive.WriteObject(m_outline.get());
        // The closing 1.0 fills the version 3 field, which the reader takes in and drops.
        archive << m_centreOffset << m_extraSpacing << m_xScale << m_yScale << m_spacingScale << m_inkWidth << 1.0;
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version > kCharVersion) {
        throwWrongVersion("txtChar::Serialize");
    }
    std::string description;
    archive >> m_code >> description >> m_advance;
    m_fontDescription = std::make_shared<const std::string>(std::move(description));
    m_flatTolerance = 0.0;
    if (m_own) {
        m_own->drawn.tolerance = 0.0;
    }
    // The character now gets an outline of its own. With the old share and scalings still set,
    // FlatOutline could return the points of the glyph held before.
    m_glyph.reset();
    m_scalings.clear();
    m_sharedOutline.reset();
    m_outline.reset(archive.ReadOwnedObjectAs<vdContourGroup>());
    archive >> m_centreOffset >> m_extraSpacing >> m_xScale >> m_yScale >> m_spacingScale;
    if (version >= 2) {
        archive >> m_inkWidth;
    } else {
        // Version 1 records no ink width. Twice the centre offset is right for ink that starts at
        // the origin: offset 5 gives width 10.
        m_inkWidth = 2.0 * m_centreOffset;
    }
    if (version >= 3) {
        double ignored = 0.0;
        archive >> ignored;
    }
    // A character always has an outline, if only an empty one: a record
    // without one would leave nothing for the walk to place.
    if (!m_outline) {
        m_outline = std::make_unique<vdContourGroup>(true);
    }
    m_outline->SetZ(0.0);
}

// --- txtWord ---------------------------------------------------------------

txtWord::~txtWord() = default;

// Takes ownership in every case: a refused character is deleted, so the caller must not use it
// after false. The first character fixes whether the word is blank, and one of the other kind is
// refused.
bool txtWord::AddChar(txtChar* character)
{
    std::unique_ptr<txtChar> owned(character);
    if (!owned || owned->GetOutline() == nullptr) {
        return false;
    }
    if (!m_chars.empty() && owned->IsSpace() != IsBlank()) {
        return false;
    }
    if (m_chars.empty()) {
        // Room for a usual word at once, not grown a character at a time.
        constexpr size_t kUsualWordLength = 8;
        m_chars.reserve(kUsualWordLength);
    }
    m_chars.push_back(std::move(owned));
    return true;
}

bool txtWord::IsBlank() const
{
    // An empty word is not blank, so Trim stops at it; a line without words, by contrast, counts
    // as blank.
    if (m_chars.empty()) {
        return false;
    }
    for (const auto& character : m_chars) {
        if (!character->IsSpace()) {
            return false;
        }
    }
    return true;
}

double txtWord::GetWidth() const
{
    double width = 0.0;
    for (const auto& character : m_chars) {
        width += character->GetStep();
    }
    return width;
}

double txtWord::GetHeight() const
{
    double height = 0.0;
    for (const auto& character : m_chars) {
        height = std::max(height, character->GetHeight());
    }
    return height;
}

void txtWord::Scale(double xFactor, double yFactor, double spacingFactor, double spaceFactor, double advanceFactor,
                    txtScaledOutlines* outlines)
{
    for (const auto& character : m_chars) {
        character->Scale(xFactor, yFactor, spacingFactor, spaceFactor, advanceFactor, outlines);
    }
}

// Adds to the spacing already set, so kerning stored there earlier is kept.
void txtWord::AddLetterSpacing(double spacing)
{
    for (const auto& character : m_chars) {
        character->SetExtraSpacing(character->GetExtraSpacing() + spacing);
    }
}

void txtWord::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << kWordVersion << static_cast<int32_t>(m_chars.size());
        for (const auto& character : m_chars) {
            archive.WriteObject(character.get());
        }
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version != kWordVersion) {
        throwWrongVersion("txtWord::Serialize");
    }
    m_chars.clear();
    const int32_t count = readCount(archive, "txtWord");
    for (int32_t i = 0; i < count; ++i) {
        // Null references are left out, so the loops over m_chars need no null test.
        if (txtChar* character = archive.ReadOwnedObjectAs<txtChar>()) {
            m_chars.emplace_back(character);
        }
    }
}

// --- txtLine ---------------------------------------------------------------

txtLine::txtLine(txtBlock* block, std::string fontDescription, double spacing)
    : m_block(block), m_spacing(spacing), m_fontDescription(std::move(fontDescription))
{
}

txtLine::~txtLine() = default;

// Starts a new word when the kind changes: a, b, two spaces and c become three words, "ab", the
// two spaces and "c". The word takes over the character and deletes it if it refuses it.
bool txtLine::AddChar(txtChar* character)
{
    std::unique_ptr<txtChar> owned(character);
    if (!owned) {
        return false;
    }
    if (m_words.empty()) {
        m_words.push_back(std::make_unique<txtWord>());
    }
    txtWord* last = m_words.back().get();
    // An empty word accepts either kind. One stays behind when a new word refuses its first
    // character for having no outline, which is why GetWidth tests for it too.
    if (!last->IsEmpty() && owned->IsSpace() != last->IsBlank()) {
        m_words.push_back(std::make_unique<txtWord>());
        last = m_words.back().get();
    }
    return last->AddChar(owned.release());
}

void txtLine::Trim(bool leading, bool trailing)
{
    if (leading) {
        while (!m_words.empty() && m_words.front()->IsBlank()) {
            m_words.erase(m_words.begin());
        }
    }
    if (trailing) {
        while (!m_words.empty() && m_words.back()->IsBlank()) {
            m_words.pop_back();
        }
    }
}

// Measures from the left edge of the first ink to the right edge of the last, not over the full
// advances.
double txtLine::GetWidth() const
{
    double width = 0.0;
    for (const auto& word : m_words) {
        width += word->GetWidth();
    }
    if (m_words.empty()) {
        return width;
    }
    if (!m_words.front()->IsEmpty()) {
        const txtChar& first = *m_words.front()->GetChars().front();
        // Ink starts at the centre offset less half its width: offset 5 and width 8 start at 1,
        // and that 1 comes off.
        width += first.GetInkWidth() / 2.0 - first.GetCentreOffset();
    }
    if (!m_words.back()->IsEmpty()) {
        const txtChar& last = *m_words.back()->GetChars().back();
        // With an advance of 12 and no extra spacing, the same ink ends at 5 + 4 = 9, and the 3
        // beyond it come off.
        width -= last.GetExtraSpacing() + last.GetAdvance() - (last.GetInkWidth() / 2.0 + last.GetCentreOffset());
    }
    return width;
}

double txtLine::GetSpaceWidth() const
{
    double width = 0.0;
    for (const auto& word : m_words) {
        if (word->IsBlank()) {
            width += word->GetWidth();
        }
    }
    return width;
}

int txtLine::GetCharCount() const
{
    int count = 0;
    for (const auto& word : m_words) {
        count += static_cast<int>(word->GetChars().size());
    }
    return count;
}

// The tallest word decides. A line without characters falls back on the recorded font height times
// its own y scale, such as 12 x 2 = 24, and after that on 1.0, so the result is never 0.
double txtLine::GetHeight() const
{
    double height = 0.0;
    for (const auto& word : m_words) {
        height = std::max(height, word->GetHeight());
    }
    if (height != 0.0) {
        return height;
    }
    std::optional<double> recorded = descriptionHeight(m_fontDescription);
    if (!recorded || m_yScale * *recorded == 0.0) {
        return 1.0;
    }
    return m_yScale * *recorded;
}

// Ignores the characters. Unlike GetHeight it tests only the recorded height for 0, so a y scale
// of 0 gives 0.
double txtLine::GetNominalHeight() const
{
    std::optional<double> recorded = descriptionHeight(m_fontDescription);
    if (!recorded || *recorded == 0.0) {
        return 1.0;
    }
    return m_yScale * *recorded;
}

bool txtLine::IsBlank() const
{
    for (const auto& word : m_words) {
        if (!word->IsBlank()) {
            return false;
        }
    }
    return true;
}

void txtLine::Scale(double xFactor, double yFactor, double spacingFactor, double spaceFactor, double advanceFactor,
                    txtScaledOutlines* outlines)
{
    // The line keeps the products itself, since without characters its height can come only from
    // them and the description.
    m_xScale *= xFactor;
    m_yScale *= yFactor;
    m_spacingScale *= spacingFactor;
    m_spaceScale *= spaceFactor;
    // When the caller passes no cache, this one still saves look-ups for glyphs repeated within
    // the line; it ends with the call.
    txtScaledOutlines own;
    txtScaledOutlines* taken = outlines != nullptr ? outlines : &own;
    for (const auto& word : m_words) {
        word->Scale(xFactor, yFactor, spacingFactor, spaceFactor, advanceFactor, taken);
    }
}

void txtLine::AddLetterSpacing(double spacing)
{
    for (const auto& word : m_words) {
        word->AddLetterSpacing(spacing);
    }
}

// Spaces are characters in words of their own, so the words are joined without a separator. Code
// 0x80 comes out as the euro sign, three bytes in UTF-8.
std::string txtLine::GetText() const
{
    std::string bytes;
    for (const auto& word : m_words) {
        for (const auto& character : word->GetChars()) {
            bytes.push_back(static_cast<char>(character->GetCode() & 0xFF));
        }
    }
    return cp1252ToUtf8(bytes);
}

gePoint2 txtLine::pointAt(int startKind) const
{
    // Serialize does not record the block, so the pointer can be null. That, a missing curve and a
    // curve without segments all give a default point.
    const txtBaseCurve* curve = m_block != nullptr ? m_block->GetBaseCurve() : nullptr;
    if (curve == nullptr || curve->GetSegmentCount() == 0) {
        return {};
    }
    txtCurvePosition position(curve, -m_block->GetLineOffset(this), startKind);
    return position.Point();
}

gePoint2 txtLine::GetStartPoint() const { return pointAt(txtCurveStartBegin); }

gePoint2 txtLine::GetEndPoint() const { return pointAt(txtCurveStartEnd); }

// 1 gives the end and 2 the middle; other values, 0 included, give the start.
gePoint2 txtLine::GetJustifiedPoint(int justification) const
{
    switch (justification) {
    case 1:
        return pointAt(txtCurveStartEnd);
    case 2:
        return pointAt(txtCurveStartMiddle);
    default:
        return pointAt(txtCurveStartBegin);
    }
}

void txtLine::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << kLineVersion << static_cast<int32_t>(m_words.size());
        for (const auto& word : m_words) {
            archive.WriteObject(word.get());
        }
        archive << m_spacing << m_fontDescription << m_xScale << m_yScale << m_spacingScale << m_spaceScale;
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version != kLineVersion) {
        throwWrongVersion("txtLine::Serialize");
    }
    m_words.clear();
    const int32_t count = readCount(archive, "txtLine");
    for (int32_t i = 0; i < count; ++i) {
        if (txtWord* word = archive.ReadOwnedObjectAs<txtWord>()) {
            m_words.emplace_back(word);
        }
    }
    // These fields follow the words in the record, so they can be read only after the loop, in the
    // order they were written.
    archive >> m_spacing >> m_fontDescription >> m_xScale >> m_yScale >> m_spacingScale >> m_spaceScale;
}

// --- txtPosition -----------------------------------------------------------

void txtPosition::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << kPositionVersion << values[0] << values[1] << values[2];
        return;
    }
    int32_t version = 0;
    archive >> version;
    // Tested before values is touched, so a wrong version leaves the position unchanged.
    if (version != kPositionVersion) {
        throwWrongVersion("txtPosition::Serialize");
    }
    archive >> values[0] >> values[1] >> values[2];
}
