/*
 * Produces the text of each piece of an output line, together with a flag that tells whether its
 * value changed. Instances in lines hold no value of their own but ask their master variable, so
 * all uses of one master share its value, format and changed flag. For a number, SetFormat and
 * SetValue mark the cached text as stale when needed, and GetText rebuilds it and clears the
 * changed flag.
 */
#include "postp/pp_variable.h"

#include <cassert>
#include <cmath>

#include "core/number_format.h"
#include "platform/string_table.h"
#include "platform/text_encoding.h"

std::string mcPP_Variable::GetText(bool& changed)
{
    changed = false;
    return {};
}

std::string mcPP_ConstantVariable::GetText(bool& changed)
{
    changed = true;
    return m_text;
}

// Code 0 does not throw: the object exists but is marked failed, so the creator has to ask
// failed().
mcPP_CharVariable::mcPP_CharVariable(unsigned char code) : m_code(code)
{
    m_failed = code == 0;
}

std::string mcPP_CharVariable::GetText(bool& changed)
{
    changed = true;
    // In memory every text is UTF-8; the line writer turns it back into this
    // very code (every Windows-1252 byte round-trips).
    return cp1252ToUtf8(std::string(1, static_cast<char>(m_code)));
}

mcPP_MasterVariable::mcPP_MasterVariable(std::string longName, std::string shortName, bool numeric)
    : m_longName(std::move(longName)), m_shortName(std::move(shortName)), m_numeric(numeric)
{
}

// The short name starts empty and is filled in by SetFormat from the default format.
mcPP_MasterNumericVariable::mcPP_MasterNumericVariable(std::string longName, std::string_view defaultFormat)
    : mcPP_MasterVariable(std::move(longName), {}, true)
{
    [[maybe_unused]] const auto error = SetFormat(defaultFormat);
    assert(!error && "default variable format must read");
}

// Reads all parts into locals first and stores them only once everything has passed, so an error
// leaves the variable untouched. With "[X|C|X|1.3|-1]" the value 2.5 is written as "X-2.500", and
// only when it changed.
std::optional<std::string> mcPP_MasterNumericVariable::SetFormat(std::string_view format)
{
    if (format.empty() || format.front() != '[')
        return appString(IDS_PP_FORMAT_NO_OPENING_BRACKET);
    if (format.size() < 2 || format.back() != ']')
        return appString(IDS_PP_FORMAT_NO_CLOSING_BRACKET);
    const std::string_view inner = format.substr(1, format.size() - 2);

    const size_t nameEnd = inner.find('|');
    if (nameEnd == std::string_view::npos)
        return appString(IDS_PP_FORMAT_NO_BAR);
    const std::string_view name = inner.substr(0, nameEnd);
    if (name.empty())
        return appString(IDS_PP_FORMAT_INVALID_NAME);

    size_t pos = nameEnd + 1;
    // A format that ends right after the name's bar gives '\0' here and so falls through to the
    // bad flag error.
    const char flag = pos < inner.size() ? inner[pos] : '\0';
    bool always;
    if (flag == 'A' || flag == 'a' || flag == '@')
        always = true;
    else if (flag == 'C' || flag == 'c' || flag == '#')
        always = false;
    else
        return appString(IDS_PP_FORMAT_BAD_FLAG);
    ++pos;
    if (pos >= inner.size() || inner[pos] != '|')
        return appString(IDS_PP_FORMAT_BAR_AFTER_FLAG);
    ++pos;

    const size_t prefixEnd = inner.find('|', pos);
    if (prefixEnd == std::string_view::npos)
        return appString(IDS_PP_FORMAT_NO_PREFIX_END);
    const std::string_view prefix = inner.substr(pos, prefixEnd - pos);
    pos = prefixEnd + 1;

    // The scale and its bar are optional. pos is at most inner.size(), which substr accepts; the
    // number is then empty and Parse refuses it.
    const size_t numberEnd = inner.find('|', pos);
    const std::string_view number =
        inner.substr(pos, numberEnd == std::string_view::npos ? std::string_view::npos : numberEnd - pos);
    double scale = 1.0;
    if (numberEnd != std::string_view::npos) {
        const std::string_view scaleText = inner.substr(numberEnd + 1);
        if (!scaleText.empty()) {
            // A decimal number; what does not read (or reads as 0) is refused,
            // since a zero scale would write every value as 0.
            // Read as "%lf" would, never through the user's locale.
            scale = parseDouble(scaleText).value_or(0.0);
            if (scale == 0.0 || !std::isfinite(scale))
                return appString(IDS_PP_FORMAT_INVALID_SCALE);
        }
    }
    const auto parsed = mcPP_NumberFormat::Parse(number);
    if (!parsed)
        return appString(IDS_PP_FORMAT_INVALID_NUMBER);

    m_shortName = std::string(name);
    m_alwaysOutput = always;
    m_prefix = std::string(prefix);
    m_scale = scale;
    m_format = *parsed;
    // Only the text is renewed. The changed flag stays as it was, so a new format alone does not
    // make a changed-only variable print.
    m_textStale = true;
    return std::nullopt;
}

void mcPP_MasterNumericVariable::SetValue(double value)
{
    // The flag is set anew on each call, compared with the last value set and not the last one
    // written. Setting the same value after MarkChanged therefore clears the mark, so MarkChanged
    // has to come after SetValue.
    m_changed = value != m_value;
    if (m_changed)
        m_textStale = true;
    m_value = value;
}

double mcPP_MasterNumericVariable::GetValue(bool& changed) const
{
    changed = m_changed;
    return m_value;
}

// The limit applies after scaling, and NaN is written as 0 too. The prefix stands outside the
// width and the decimal comma: prefix X with "8.3" writes 1.5 as "X", three blanks and "1.500".
std::string mcPP_MasterNumericVariable::FormatValue(double value) const
{
    double product = value * m_scale;
    if (product > kLargestWritten || product < -kLargestWritten || std::isnan(product))
        product = 0.0;
    return m_prefix + m_format.Format(product);
}

void mcPP_MasterNumericVariable::refreshText()
{
    m_text = FormatValue(m_value);
    m_textStale = false;
}

// Reading uses up the change: a second call without a new value answers the same text with changed
// false.
std::string mcPP_MasterNumericVariable::GetText(bool& changed)
{
    if (m_changed || m_textStale)
        refreshText();
    changed = m_changed;
    m_changed = false;
    return m_text;
}

std::string mcPP_MasterNumericVariable::PeekText(bool& changed)
{
    if (m_changed || m_textStale)
        refreshText();
    changed = m_changed;
    return m_text;
}

// Makes a changed-only variable print once more although its value is the same.
void mcPP_MasterNumericVariable::MarkChanged()
{
    refreshText();
    m_changed = true;
}

mcPP_MasterStringVariable::mcPP_MasterStringVariable(std::string longName, std::string shortName)
    : mcPP_MasterVariable(std::move(longName), std::move(shortName), false)
{
}

void mcPP_MasterStringVariable::SetText(std::optional<std::string_view> text)
{
    m_text = text ? std::string(*text) : std::string();
    m_changed = true;
}

std::string mcPP_MasterStringVariable::GetText(bool& changed)
{
    changed = m_changed;
    m_changed = false;
    return m_text;
}

// The master is not owned and must outlive this piece. A null one, as a look-up without a match
// answers, marks the piece failed.
mcPP_InstanceVariable::mcPP_InstanceVariable(mcPP_MasterVariable* master) : m_master(master)
{
    m_failed = master == nullptr;
}

std::string mcPP_InstanceVariable::GetText(bool& changed)
{
    if (m_master == nullptr) {
        changed = false;
        return {};
    }
    return m_master->GetText(changed);
}

// Asks the master each time, so a later SetFormat also takes effect in lines already built.
bool mcPP_InstanceVariable::IsAlwaysOutput() const
{
    return m_master != nullptr && m_master->IsAlwaysOutput();
}
