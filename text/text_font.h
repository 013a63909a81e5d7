#pragma once
// txtFont: the font a text block is built with. It turns a character code
// (Windows-1252, 0 to 255) into a txtChar with its glyph outline, advance and
// the kerning towards the character before it, and describes itself in a
// text that every character and line keeps as the key of its font. A font
// lives for one build of a block; the block never keeps it.
// txtKerningPairs: the kerning table (codes and amounts in font units).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/persistent.h"

class Archive;
class txtChar;

// One pair as the Windows kerning call gave it: the codes of the first and
// second character and the amount in font units.
struct txtKerningPair {
    uint16_t first = 0;
    uint16_t second = 0;
    int32_t amount = 0;
};

class txtKerningPairs : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(txtKerningPairs)

public:
    // Empty, scale 1.0.
    txtKerningPairs() = default;
    // The pairs and the factor that turns their amounts into drawing units.
    txtKerningPairs(std::vector<txtKerningPair> pairs, double scale);

    // Record version 1: int32 version, int32 count, double scale, then count
    // records of int16 first, int16 second, int32 amount. Another version
    // throws "txtKerningPairs::Serialize - wrong version"; a count the data
    // cannot hold throws "txtKerningPairs::Serialize - out of memory".
    void Serialize(Archive& archive) override;

    // scale x amount of the first matching pair; 0 when none matches.
    double Lookup(int first, int second) const;
    int GetCount() const { return static_cast<int>(m_pairs.size()); }
    double GetScale() const { return m_scale; }
    const std::vector<txtKerningPair>& GetPairs() const { return m_pairs; }

private:
    // The amount of the first pair of each two codes, keyed first << 16 |
    // second: a page asks for every two neighbouring characters.
    void indexPairs();

    std::vector<txtKerningPair> m_pairs;
    double m_scale = 1.0;
    std::unordered_map<uint32_t, int32_t> m_firstAmounts;
    // One bit for every two codes below 256, set when some pair has them:
    // most neighbours have none, and this answers them without a look-up.
    static constexpr size_t kBytePairWords = 256 * 256 / 64;
    std::vector<uint64_t> m_bytePairs;
};

// Font types of a description.
enum txtFontType : int32_t {
    txtFontTrueType = 0,
    txtFontSingleLine = 1,
};

// What a font description records.
struct txtFontDescription {
    int version = 0;
    int fontType = 0;
    std::string name;  // reads empty with the writer's layout (see ParseFontDescription)
    double height = 0.0;
    double scale = 0.0;
    double ascent = 0.0;
    double descent = 0.0;
    double referenceHeight = 0.0;
    double sixthMetric = 0.0;
    bool styleFlag = false;
    int weight = 400;
    bool vertical = false;
};

// Reads a description text field by field (a field is the text before the
// next comma; a remainder without a comma reads as an empty field). Nothing
// for a version above 3. The name follows the type digits in the writer's
// layout, so the name field reads empty; the numbers read correctly.
std::optional<txtFontDescription> ParseFontDescription(std::string_view description);

class txtFont {
public:
    // The size is not used: every font starts at height 1.0.
    txtFont(double size, int32_t fontType);
    virtual ~txtFont();
    txtFont(const txtFont&) = delete;
    txtFont& operator=(const txtFont&) = delete;

    // A new character (owned by the caller) or null when the font cannot
    // make the code. When previous is given and comes from this same font,
    // its extraSpacing becomes the kerning of the pair.
    virtual txtChar* GetChar(int code, txtChar* previous) = 0;
    virtual bool IsVertical() const { return m_vertical; }
    // False, with nothing changed, for a negative height or a reference
    // height not above 0; else the height is stored and the scale becomes
    // height / reference height.
    virtual bool SetHeight(double height);
    virtual std::string GetDescription() const = 0;

    double GetHeight() const { return m_height; }
    // "3", ",<type>" with the name straight after it, ",", the height
    // (4 decimals), scale, ascent, descent and reference height (6
    // decimals), the sixth metric (4 decimals), the style flag, weight and
    // vertical flag as integers, and a final ",". Locale-free.
    std::string DescribeMetrics() const;
    // The font header, version 3: int32 version, int32 type, name, six
    // doubles, the kerning table as an object reference, int32 style flag
    // and int32 weight (from 2), bool vertical (from 3). Reading accepts up
    // to 3; a later version throws "txtFont::SerializeVersionInfo - wrong version".
    void SerializeVersionInfo(Archive& archive);

    bool IsFailed() const { return m_failed; }
    int32_t GetFontType() const { return m_fontType; }
    const std::string& GetName() const { return m_name; }
    double GetScale() const { return m_scale; }
    double GetAscent() const { return m_ascent; }
    double GetDescent() const { return m_descent; }
    double GetReferenceHeight() const { return m_referenceHeight; }
    double GetSixthMetric() const { return m_sixthMetric; }
    int32_t GetStyleFlag() const { return m_styleFlag; }
    int32_t GetWeight() const { return m_weight; }
    const txtKerningPairs* GetKerning() const { return m_kerning.get(); }

protected:
    // Sets the previous character's extraSpacing to the kerning of the pair
    // (times factor) when both come from a font of the same description.
    void applyKerning(txtChar* previous, const txtChar& next, double factor) const;

    bool m_failed = false;
    int32_t m_fontType;
    std::string m_name;
    double m_height = 1.0;
    double m_scale = 1.0;
    double m_ascent = 1.0;
    double m_descent = 0.0;
    double m_referenceHeight = 1.0;
    double m_sixthMetric = 1.0;
    int32_t m_styleFlag = 0;
    int32_t m_weight = 400;
    bool m_vertical = false;
    std::unique_ptr<txtKerningPairs> m_kerning;
};
