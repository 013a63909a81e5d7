#pragma once
// The text of a text block: lines (txtLine) of words (txtWord) of characters
// (txtChar), each character with its own glyph outline centred on x = 0 with
// its baseline on y = 0. A word is all spaces (a blank word) or has none.
// Characters keep no position: the block places them by walking its base
// curve (text_block.h). Lengths are drawing units.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/block_pool.h"
#include "core/contour_group.h"
#include "core/point2.h"
#include "platform/persistent.h"

class txtBlock;

// The scalings a character took since it was made, (x, y) factor pairs in
// order. A character is scaled once or twice (placed, fitted): that many are
// kept in place, without a heap block each.
class txtScalings {
public:
    using Pair = std::pair<double, double>;
    bool empty() const { return m_size == 0; }
    size_t size() const { return m_size; }
    const Pair& operator[](size_t index) const { return begin()[index]; }
    const Pair* begin() const { return m_more.empty() ? m_inline.data() : m_more.data(); }
    const Pair* end() const { return begin() + m_size; }
    void emplace_back(double xFactor, double yFactor)
    {
        if (m_more.empty() && m_size < m_inline.size()) {
            m_inline[m_size++] = {xFactor, yFactor};
            return;
        }
        if (m_more.empty()) {
            m_more.assign(m_inline.begin(), m_inline.end());
        }
        m_more.emplace_back(xFactor, yFactor);
        ++m_size;
    }
    void clear()
    {
        m_more.clear();
        m_size = 0;
    }

private:
    std::array<Pair, 2> m_inline{};
    std::vector<Pair> m_more;  // all of them, once there are more than fit in place
    size_t m_size = 0;
};

// One glyph of a font shared by the characters made from it: its outline,
// made once, and what follows from it. Characters scaled by the same factors
// in the same order hold equal outlines, so one copy scaled so, and one
// flattening of it at a tolerance, serve them all. Nothing handed out is
// changed after: a character that must change its outline takes its own
// copy. Safe to use from several threads.
class txtGlyphShare {
public:
    using Scalings = txtScalings;
    struct Entry {
        Scalings scalings;
        double tolerance = 0.0;
        std::vector<gePoint2> points;
        geBox2 bounds;
    };
    // Takes the glyph's outline: an owning group of contours that all copy.
    explicit txtGlyphShare(std::unique_ptr<vdContourGroup> outline);
    ~txtGlyphShare();
    txtGlyphShare(const txtGlyphShare&) = delete;
    txtGlyphShare& operator=(const txtGlyphShare&) = delete;

    // The outline copied and scaled by each pair of factors in turn (as a
    // character scaled so would hold it); null when it does not copy. Kept
    // while some character holds it.
    std::shared_ptr<const vdContourGroup> Outline(const Scalings& scalings);
    // The flattening entry of the scalings and tolerance, or null.
    const Entry* Find(const Scalings& scalings, double tolerance);
    // Keeps the entry unless one of its scalings and tolerance is kept
    // already; answers the one kept.
    const Entry& Add(Entry entry);

private:
    const Entry* findLocked(const Scalings& scalings, double tolerance) const;

    std::mutex m_mutex;
    const std::shared_ptr<const vdContourGroup> m_outline;
    std::vector<std::pair<Scalings, std::weak_ptr<const vdContourGroup>>> m_scaled;
    std::vector<std::unique_ptr<Entry>> m_entries;
};

// The outlines the characters of shared glyphs took in one scaling of many
// characters (a block's lines scaled alike). Characters of one glyph that
// held the same scalings take the same outline, so each glyph's share is
// asked (a lock and a search) once rather than once per character: a page
// of text scaled asked some 3,500 times for a few dozen outlines.
class txtScaledOutlines {
public:
    // What glyph.Outline(scalings) gives, asked only the first time.
    std::shared_ptr<const vdContourGroup> Outline(txtGlyphShare& glyph, const txtScalings& scalings);

private:
    struct Taken {
        const txtGlyphShare* glyph = nullptr;
        txtScalings scalings;
        std::shared_ptr<const vdContourGroup> outline;
    };
    // By the glyph's address; a glyph that finds its place taken by another
    // asks its share and takes the place.
    std::vector<Taken> m_taken;
};

// The space code: words are split between spaces and the rest.
inline constexpr int txtSpaceCode = 32;

class txtChar : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(txtChar)

public:
    // A page of text makes a character object for each of its thousands of
    // characters, and frees them together: each takes its exact size in the
    // block pool rather than a heap chunk, which a page's build spent a
    // tenth of its time taking and giving back.
    static void* operator new(std::size_t bytes) { return vdBlockPoolNew(bytes); }
    static void operator delete(void* block, std::size_t bytes) noexcept { vdBlockPoolDelete(block, bytes); }

    // For archives: no outline, everything 0, scales 1.
    txtChar();
    // Takes the outline. Its ink is centred: the contours are flattened at
    // 0.001 and, when they have points, centreOffset becomes the middle x of
    // their box, inkWidth its width, and the outline moves by -centreOffset.
    txtChar(int code, std::string fontDescription, vdContourGroup* outline, double advance);
    // A character of a shared glyph, whose outline is already centred, with
    // the ink measures the constructor above found for it (a font's kept
    // glyph). Its outline is the glyph's until it must differ.
    // The description is shared too: a page's characters all carry the same.
    txtChar(int code, std::shared_ptr<const std::string> fontDescription, std::shared_ptr<txtGlyphShare> glyph,
            double advance, double centreOffset, double inkWidth);
    ~txtChar() override;
    txtChar(const txtChar&) = delete;
    txtChar& operator=(const txtChar&) = delete;

    // Record version 3: int32 version, int32 code, description, double
    // advance, the outline as an object reference, doubles centreOffset,
    // extraSpacing, xScale, yScale, spacingScale, inkWidth (from 2; version
    // 1 takes 2 x centreOffset) and one more double written as 1.0 (from 3).
    // A later version throws "txtChar::Serialize - wrong version".
    void Serialize(Archive& archive) override;

    // Spaces scale their pen distances by spaceFactor; other characters by
    // xFactor x advanceFactor. The outline scales by (xFactor, yFactor); a
    // shared glyph's outline is taken through outlines when given (the
    // characters scaled together).
    void Scale(double xFactor, double yFactor, double spacingFactor, double spaceFactor, double advanceFactor,
               txtScaledOutlines* outlines = nullptr);
    // yScale x the height in the font description; 1.0 when it cannot be read.
    double GetHeight() const;
    // advance + extraSpacing: how far the pen moves past this character.
    double GetStep() const { return m_advance + m_extraSpacing; }
    bool IsSpace() const { return m_code == txtSpaceCode; }

    int GetCode() const { return m_code; }
    const std::string& GetFontDescription() const { return *m_fontDescription; }
    double GetCentreOffset() const { return m_centreOffset; }
    double GetInkWidth() const { return m_inkWidth; }
    double GetAdvance() const { return m_advance; }
    double GetExtraSpacing() const { return m_extraSpacing; }
    void SetExtraSpacing(double spacing) { m_extraSpacing = spacing; }
    double GetXScale() const { return m_xScale; }
    double GetYScale() const { return m_yScale; }
    double GetSpacingScale() const { return m_spacingScale; }
    // Null only for a character of a shared glyph whose outline would not
    // copy. Callers leave the outline as it is: it may be the one every
    // character of the glyph scaled alike holds.
    const vdContourGroup* GetOutline() const { return m_outline ? m_outline.get() : m_sharedOutline.get(); }
    // The outline's contours flattened at the tolerance, their points one
    // after the other. Kept until the outline changes (the character scaled
    // or read): a block takes its bounds several times while it is placed.
    const std::vector<gePoint2>& FlatOutline(double tolerance) const;
    // The box of those points; empty without any. The kept one inline: a
    // block's bounds ask for it for every glyph.
    const geBox2& FlatOutlineBounds(double tolerance) const
    {
        if (!(m_flatTolerance == tolerance && tolerance > 0.0)) {
            FlatOutline(tolerance);
        }
        return *m_flatBoundsShown;
    }
    // The outline's contours each flattened alone at the tolerance (as
    // vdContour::Flatten gives them), for drawing: contour k's points are
    // points[ends[k - 1] .. ends[k]) (from 0 for the first). Kept apart from
    // FlatOutline's, for the one tolerance a view draws at, until the outline
    // changes: a pan or a repaint at the same zoom flattens nothing again.
    struct DrawnOutline {
        double tolerance = 0.0;  // 0: nothing kept
        std::vector<gePoint2> points;
        std::vector<size_t> ends;
    };
    const DrawnOutline& FlatOutlineForDrawing(double tolerance) const;

private:
    // What a walk over the glyphs reads of every character comes first, in
    // one cache line: by the time a page's outlines are copied out, the
    // characters are no longer in the cache.
    int32_t m_code = 0;
    int32_t m_reserved = 0;
    double m_centreOffset = 0.0;
    double m_inkWidth = 0.0;
    double m_advance = 0.0;
    double m_extraSpacing = 0.0;
    // The character's own outline; none while it shares its glyph's.
    std::unique_ptr<vdContourGroup> m_outline;
    // The glyph's outline under the character's scalings while it has none
    // of its own (taken whenever they change, so reading the outline changes
    // nothing).
    std::shared_ptr<const vdContourGroup> m_sharedOutline;
    // Never null; shared by the characters a font made at one height.
    std::shared_ptr<const std::string> m_fontDescription;
    double m_xScale = 1.0;
    double m_yScale = 1.0;
    double m_spacingScale = 1.0;
    // The flattenings a character keeps of its own: its points when no
    // shared entry serves them, and its drawing's. Made when first needed,
    // so that a character fits a pool block (most share their glyph's
    // flattening and are never drawn one by one).
    struct OwnFlattenings {
        std::vector<gePoint2> points;
        geBox2 bounds;
        DrawnOutline drawn;
    };
    OwnFlattenings& ownFlattenings() const;
    // The kept flattening: the character's own or a shared entry; read only
    // while m_flatTolerance says one is kept.
    mutable double m_flatTolerance = 0.0;  // 0: no points kept
    mutable const std::vector<gePoint2>* m_flatShown = nullptr;
    mutable const geBox2* m_flatBoundsShown = nullptr;
    mutable std::unique_ptr<OwnFlattenings> m_own;
    // The glyph the character was made from and the scalings applied since.
    std::shared_ptr<txtGlyphShare> m_glyph;
    txtGlyphShare::Scalings m_scalings;
};

class txtWord : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(txtWord)

public:
    // From the block pool, as characters are: a page has a word object for
    // every few characters.
    static void* operator new(std::size_t bytes) { return vdBlockPoolNew(bytes); }
    static void operator delete(void* block, std::size_t bytes) noexcept { vdBlockPoolDelete(block, bytes); }

    txtWord() = default;
    ~txtWord() override;

    // Record version 1: int32 version, int32 count, the characters as
    // objects. Another version throws "txtWord::Serialize - wrong version".
    void Serialize(Archive& archive) override;

    // Takes the character; refuses (and deletes) one without an outline, a
    // space offered to a non-blank word and any other character offered to
    // a blank word.
    bool AddChar(txtChar* character);
    // Has characters and every one is a space.
    bool IsBlank() const;
    // The sum of the characters' steps.
    double GetWidth() const;
    // The largest character height; 0 without characters.
    double GetHeight() const;
    void Scale(double xFactor, double yFactor, double spacingFactor, double spaceFactor, double advanceFactor,
               txtScaledOutlines* outlines = nullptr);
    void AddLetterSpacing(double spacing);

    const std::vector<std::unique_ptr<txtChar>>& GetChars() const { return m_chars; }
    bool IsEmpty() const { return m_chars.empty(); }

private:
    std::vector<std::unique_ptr<txtChar>> m_chars;
};

class txtLine : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(txtLine)

public:
    txtLine() = default;
    // An empty line of the block, made with the described font.
    txtLine(txtBlock* block, std::string fontDescription, double spacing);
    ~txtLine() override;

    // Record version 1: int32 version, int32 count, the words as objects,
    // double spacing, the font description, doubles xScale, yScale,
    // spacingScale, spaceScale. Another version throws
    // "txtLine::Serialize - wrong version".
    void Serialize(Archive& archive) override;

    // Appends the character to the last word, or to a new word when it does
    // not fit there (a space after letters, a letter after spaces). Takes
    // the character; a refused one is deleted.
    bool AddChar(txtChar* character);
    // Removes blank words at the start and/or the end.
    void Trim(bool leading, bool trailing);
    // The ink extent: the sum of the steps, plus the first character's left
    // ink margin correction and minus the last character's right one. 0 for
    // a line without characters.
    double GetWidth() const;
    // The summed steps of the blank words.
    double GetSpaceWidth() const;
    int GetCharCount() const;
    // The largest character height; else yScale x the description's height;
    // 1.0 when that is 0 or unreadable.
    double GetHeight() const;
    // yScale x the description's height; 1.0 when unreadable or 0.
    double GetNominalHeight() const;
    // No words, or every word blank.
    bool IsBlank() const;
    // Every character scaled alike; their shared outlines taken through
    // outlines when given (lines scaled together), else through the line's own.
    void Scale(double xFactor, double yFactor, double spacingFactor, double spaceFactor, double advanceFactor,
               txtScaledOutlines* outlines = nullptr);
    void AddLetterSpacing(double spacing);
    // Every character's code as one Windows-1252 byte, returned as UTF-8.
    std::string GetText() const;
    // The base curve's start (end, justified place) moved by the line's
    // offset; unset when the block has no curve with segments.
    gePoint2 GetStartPoint() const;
    gePoint2 GetEndPoint() const;
    // Justification 1: the end; 2: the middle; anything else: the start.
    gePoint2 GetJustifiedPoint(int justification) const;

    const std::vector<std::unique_ptr<txtWord>>& GetWords() const { return m_words; }
    txtBlock* GetBlock() const { return m_block; }
    void SetBlock(txtBlock* block) { m_block = block; }
    double GetSpacing() const { return m_spacing; }
    void SetSpacing(double spacing) { m_spacing = spacing; }
    const std::string& GetFontDescription() const { return m_fontDescription; }
    double GetXScale() const { return m_xScale; }
    double GetYScale() const { return m_yScale; }
    double GetSpacingScale() const { return m_spacingScale; }
    double GetSpaceScale() const { return m_spaceScale; }

private:
    gePoint2 pointAt(int startKind) const;

    std::vector<std::unique_ptr<txtWord>> m_words;
    txtBlock* m_block = nullptr;
    double m_spacing = 0.0;
    std::string m_fontDescription;
    double m_xScale = 1.0;
    double m_yScale = 1.0;
    double m_spacingScale = 1.0;
    double m_spaceScale = 1.0;
};

// Three values the text variables keep; -1 each when made.
struct txtPosition {
    int32_t values[3] = {-1, -1, -1};

    // Record version 1: int32 version and the three values. Another version
    // throws "txtPosition::Serialize - wrong version".
    void Serialize(Archive& archive);
    bool operator==(const txtPosition&) const = default;
};
