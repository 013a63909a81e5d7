/*
 * Looks up kerning, and reads, writes and describes the metrics of a font. The constructor and the
 * archive reader of the kerning table both end in indexPairs, which builds the two indexes that
 * Lookup relies on. DescribeMetrics writes the font's state as comma-separated text and
 * ParseFontDescription reads it back, so their field order must stay in step. applyKerning uses
 * the table for two neighbouring characters of the same description and stores the amount on the
 * earlier one.
 */
#include "text/text_font.h"

#include "core/number_format.h"
#include "platform/archive.h"
#include "text/text_line.h"

BRANTOL_IMPLEMENT_PERSISTENT(txtKerningPairs, PersistentObject, 1)

namespace {
constexpr int32_t kKerningVersion = 1;
constexpr int32_t kFontHeaderVersion = 3;
constexpr int kNewestDescription = 3;
// One kerning record in an archive: two int16 codes and an int32 amount.
constexpr uint64_t kKerningRecordBytes = 8;

// The fields of a description, each the text before the next comma; a
// remainder without a comma reads as an empty field and stays unread.
class FieldReader {
public:
    // Keeps only a view: the text must outlive the reader and the fields it returns.
    explicit FieldReader(std::string_view text) : m_text(text) {}
    std::string_view Next()
    {
        const size_t comma = m_text.find(',');
        if (comma == std::string_view::npos) {
            return {};
        }
        std::string_view field = m_text.substr(0, comma);
        m_text.remove_prefix(comma + 1);
        return field;
    }

private:
    std::string_view m_text;
};
}  // namespace

// --- txtKerningPairs -------------------------------------------------------

txtKerningPairs::txtKerningPairs(std::vector<txtKerningPair> pairs, double scale)
    : m_pairs(std::move(pairs)), m_scale(scale)
{
    indexPairs();
}

// Has to run after every change to m_pairs; until then Lookup answers from the old indexes.
void txtKerningPairs::indexPairs()
{
    m_firstAmounts.clear();
    m_firstAmounts.reserve(m_pairs.size());
    m_bytePairs.assign(kBytePairWords, 0);
    for (const txtKerningPair& pair : m_pairs) {
        // emplace keeps an entry already there, so of duplicate pairs the first one counts.
        m_firstAmounts.emplace(uint32_t(pair.first) << 16 | pair.second, pair.amount);
        if (pair.first < 256 && pair.second < 256) {
            // The first code is the high byte: 65 and 86 give 65 x 256 + 86 = 16726, which is bit
            // 22 of word 261.
            const uint32_t bit = uint32_t(pair.first) << 8 | pair.second;
            m_bytePairs[bit >> 6] |= uint64_t{1} << (bit & 63);
        }
    }
}

double txtKerningPairs::Lookup(int first, int second) const
{
    // A code outside 16 bits would spill out of its half of the key and could match a wrong pair.
    if (first < 0 || first > 0xFFFF || second < 0 || second > 0xFFFF) {
        return 0.0;
    }
    // A default-made table has no bit words yet, so their size is checked before they are indexed.
    if (first < 256 && second < 256 && m_bytePairs.size() == kBytePairWords) {
        const uint32_t bit = uint32_t(first) << 8 | uint32_t(second);
        if ((m_bytePairs[bit >> 6] >> (bit & 63) & 1) == 0) {
            return 0.0;
        }
    }
    const auto found = m_firstAmounts.find(uint32_t(first) << 16 | uint32_t(second));
    return found != m_firstAmounts.end() ? m_scale * found->second : 0.0;
}

void txtKerningPairs::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << kKerningVersion << static_cast<int32_t>(m_pairs.size()) << m_scale;
        for (const txtKerningPair& pair : m_pairs) {
            // Codes above 32767 go out as negative values, 40000 as -25536; the reader's cast to
            // uint16_t brings 40000 back.
            archive << static_cast<int16_t>(pair.first) << static_cast<int16_t>(pair.second) << pair.amount;
        }
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version != kKerningVersion) {
        throwWrongVersion("txtKerningPairs::Serialize");
    }
    int32_t count = 0;
    archive >> count >> m_scale;
    m_pairs.clear();
    // A count the data cannot hold is refused before anything is allocated.
    const std::optional<uint64_t> left = archive.stream().remaining();
    // The sign is tested first because the cast would turn a negative count into a huge one. When
    // the stream cannot tell how much is left, the sign is the only test.
    if (count < 0 || (left && static_cast<uint64_t>(count) * kKerningRecordBytes > *left)) {
        throw TextException("txtKerningPairs::Serialize - out of memory");
    }
    m_pairs.resize(static_cast<size_t>(count));
    for (txtKerningPair& pair : m_pairs) {
        int16_t first = 0;
        int16_t second = 0;
        archive >> first >> second >> pair.amount;
        pair.first = static_cast<uint16_t>(first);
        pair.second = static_cast<uint16_t>(second);
    }
    indexPairs();
}

// --- Descriptions ----------------------------------------------------------

std::optional<txtFontDescription> ParseFontDescription(std::string_view description)
{
    FieldReader fields(description);
    txtFontDescription result;
    result.version = atoiC(fields.Next());
    if (result.version > kNewestDescription) {
        return std::nullopt;
    }
    // From 3,0Sans,,12, the type field is 0Sans and reads as 0, the name field is the gap between
    // the two commas, and the height reads as 12.
    result.fontType = atoiC(fields.Next());
    result.name = std::string(fields.Next());
    result.height = atofC(fields.Next());
    result.scale = atofC(fields.Next());
    result.ascent = atofC(fields.Next());
    result.descent = atofC(fields.Next());
    result.referenceHeight = atofC(fields.Next());
    result.sixthMetric = atofC(fields.Next());
    // A version 1 description ends before these fields: the style flag stays false and the weight
    // 400.
    if (result.version > 1) {
        result.styleFlag = atoiC(fields.Next()) != 0;
        result.weight = atoiC(fields.Next());
    }
    if (result.version > 2) {
        result.vertical = atoiC(fields.Next()) != 0;
    }
    return result;
}

// --- txtFont ---------------------------------------------------------------

txtFont::txtFont(double /*size*/, int32_t fontType) : m_fontType(fontType) {}

txtFont::~txtFont() = default;

bool txtFont::SetHeight(double height)
{
    // The negated comparison also refuses a reference height that is NaN.
    if (height < 0.0 || !(m_referenceHeight > 0.0)) {
        return false;
    }
    m_height = height;
    // A height of 12 over a reference height of 1000 gives 0.012.
    m_scale = height / m_referenceHeight;
    return true;
}

std::string txtFont::DescribeMetrics() const
{
    std::string text = "3";
    text += "," + formatInt(m_fontType) + m_name + ",";
    text += "," + formatFixed(m_height, 4, 4);
    for (double value : {m_scale, m_ascent, m_descent, m_referenceHeight}) {
        text += "," + formatFixed(value, 4, 6);
    }
    text += "," + formatFixed(m_sixthMetric, 4, 4);
    text += "," + formatInt(m_styleFlag != 0 ? 1 : 0);
    text += "," + formatInt(m_weight);
    text += "," + formatInt(m_vertical ? 1 : 0);
    // The closing comma is needed: FieldReader takes a remainder without one as empty, and the
    // vertical flag would be lost.
    text += ",";
    return text;
}

void txtFont::SerializeVersionInfo(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << kFontHeaderVersion << m_fontType << m_name << m_height << m_scale << m_ascent << m_descent
                << m_referenceHeight << m_sixthMetric;
        archive.WriteObject(m_kerning.get());
        archive << m_styleFlag << m_weight << m_vertical;
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version > kFontHeaderVersion) {
        throwWrongVersion("txtFont::SerializeVersionInfo");
    }
    archive >> m_fontType >> m_name >> m_height >> m_scale >> m_ascent >> m_descent >> m_referenceHeight >>
        m_sixthMetric;
    m_kerning.reset(archive.ReadOwnedObjectAs<txtKerningPairs>());
    // Fields newer than the record are not read and keep the values the font already has.
    if (version >= 2) {
        archive >> m_styleFlag >> m_weight;
    }
    if (version >= 3) {
        archive >> m_vertical;
    }
}

void txtFont::applyKerning(txtChar* previous, const txtChar& next, double factor) const
{
    if (previous == nullptr || !m_kerning) {
        return;
    }
    // Characters of one font share their description: the same text is
    // then equal without a look at it.
    const std::string& previousFont = previous->GetFontDescription();
    const std::string& nextFont = next.GetFontDescription();
    if (&previousFont != &nextFont && previousFont != nextFont) {
        return;
    }
    // Replaces the spacing instead of adding to it, so a pair without kerning sets 0. Lookup has
    // already applied the table's scale; factor comes on top.
    previous->SetExtraSpacing(m_kerning->Lookup(previous->GetCode(), next.GetCode()) * factor);
}
