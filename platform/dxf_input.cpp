#include "platform/dxf_input.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

namespace {

// Binary DXF files open with this sentinel; dxflib reads text only.
constexpr std::string_view kBinarySentinel = "AutoCAD Binary DXF";
// Slices handed to dxflib between two looks at the stop request.
constexpr size_t kSlice = 1 << 16;

// A count an entity declares and the group code of the items it counts.
struct CountRule {
    std::string_view entity;
    int countCode;
    int itemCode;
};
constexpr std::array<CountRule, 5> kCountRules = {{
    {"LWPOLYLINE", 90, 10},
    {"SPLINE", 72, 40},  // knots
    {"SPLINE", 73, 10},  // control points
    {"SPLINE", 74, 11},  // fit points
    {"LEADER", 76, 10},
}};

std::string_view trimmed(std::string_view text)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool equalNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; };
               return upper(x) == upper(y);
           });
}

// A number as dxflib reads it (strtol, which skips leading blanks and stops
// at the first character that is no digit); 0 when there is none. The whole
// line counts: dxflib reads past any number of leading zeros.
long long integerOf(std::string_view text)
{
    return std::strtoll(std::string(trimmed(text)).c_str(), nullptr, 10);
}

// A group code as dxflib takes it: the number kept to an int, so that a code
// line of 2^32 + 72 is group 72 to it (and so here).
int groupCodeOf(std::string_view line)
{
    return static_cast<int>(static_cast<uint32_t>(static_cast<unsigned long long>(integerOf(line))));
}

struct Edit {
    size_t begin;  // the line's text, without its line end
    size_t end;
    std::string replacement;
};

std::string applyEdits(const std::string& bytes, const std::vector<Edit>& edits)
{
    std::string out;
    out.reserve(bytes.size());
    size_t at = 0;
    for (const Edit& edit : edits) {
        out.append(bytes, at, edit.begin - at);
        out += edit.replacement;
        at = edit.end;
    }
    out.append(bytes, at, std::string::npos);
    return out;
}

// Each line's text range [begin, end) without "\n"; a "\r" before it stays,
// as dxflib strips it itself.
template <typename Visit>
void forEachLine(const std::string& bytes, Visit visit)
{
    size_t at = 0;
    while (at < bytes.size()) {
        const void* found = std::memchr(bytes.data() + at, '\n', bytes.size() - at);
        const size_t end = found == nullptr ? bytes.size() : static_cast<size_t>(static_cast<const char*>(found) - bytes.data());
        visit(at, end);
        at = end + 1;
    }
}

// dxflib takes a line as a C string: what follows a NUL it never sees, so
// "SPLINE" and a NUL are a spline to it. Such lines are cut at the NUL, and
// over-long ones to what its buffer holds, so that the count checks below
// read every line as dxflib will.
std::vector<Edit> lineCuts(const std::string& bytes)
{
    std::vector<Edit> edits;
    forEachLine(bytes, [&](size_t begin, size_t end) {
        const void* nul = std::memchr(bytes.data() + begin, '\0', end - begin);
        size_t seen = nul == nullptr ? end : static_cast<size_t>(static_cast<const char*>(nul) - bytes.data());
        seen = std::min(seen, begin + kDxfMaxLineLength);
        if (seen < end) {
            edits.push_back({seen, end, {}});
        }
    });
    return edits;
}

// Sets every declared count to the items of its entity: the groups of one
// entity run from its "0" group to the next.
class CountChecker {
public:
    void group(int code, size_t valueBegin, size_t valueEnd, std::string_view value)
    {
        if (code == 0) {
            finishEntity();
            m_rules.clear();
            const std::string_view kind = trimmed(value);
            for (const CountRule& rule : kCountRules) {
                if (equalNoCase(rule.entity, kind)) {
                    m_rules.push_back(&rule);
                }
            }
            return;
        }
        for (const CountRule* rule : m_rules) {
            if (code == rule->countCode) {
                m_declared.push_back({rule, valueBegin, valueEnd, integerOf(value)});
            }
        }
        if (code == 10) {
            ++m_items[0];
        } else if (code == 11) {
            ++m_items[1];
        } else if (code == 40) {
            ++m_items[2];
        }
    }

    std::vector<Edit> finish()
    {
        finishEntity();
        return std::move(m_edits);
    }

private:
    struct Declared {
        const CountRule* rule;
        size_t begin, end;
        long long value;
    };

    long long itemsOf(int code) const { return code == 10 ? m_items[0] : code == 11 ? m_items[1] : m_items[2]; }

    void finishEntity()
    {
        for (const Declared& d : m_declared) {
            const long long present = itemsOf(d.rule->itemCode);
            if (d.value != present) {
                m_edits.push_back({d.begin, d.end, std::to_string(present)});
            }
        }
        m_declared.clear();
        m_items = {};
    }

    std::vector<const CountRule*> m_rules;
    std::vector<Declared> m_declared;
    std::array<long long, 3> m_items{};
    std::vector<Edit> m_edits;
};

std::vector<Edit> countEdits(const std::string& bytes)
{
    CountChecker checker;
    bool codeLine = true;
    int code = 0;
    forEachLine(bytes, [&](size_t begin, size_t end) {
        const std::string_view line(bytes.data() + begin, end - begin);
        if (codeLine) {
            code = groupCodeOf(line);
        } else {
            checker.group(code, begin, end, line);
        }
        codeLine = !codeLine;
    });
    return checker.finish();
}

}  // namespace

bool PrepareDxfBytes(std::string& bytes, DxfInputRepairs* repairs, std::string* error)
{
    if (bytes.compare(0, kBinarySentinel.size(), kBinarySentinel) == 0) {
        if (error != nullptr) {
            *error = "The file is a binary DXF, which cannot be read. Save the drawing as a text (ASCII) DXF and "
                     "open that.";
        }
        return false;
    }
    DxfInputRepairs done;
    std::vector<Edit> edits = lineCuts(bytes);
    done.cutLines = edits.size();
    if (!edits.empty()) {
        bytes = applyEdits(bytes, edits);
    }
    edits = countEdits(bytes);
    done.correctedCounts = edits.size();
    if (!edits.empty()) {
        bytes = applyEdits(bytes, edits);
    }
    if (repairs != nullptr) {
        *repairs = done;
    }
    return true;
}

bool ReadDxfBytes(const std::filesystem::path& path, std::string& bytes, DxfInputRepairs* repairs, std::string* error)
{
    bytes.clear();
    std::ifstream stream(path, std::ios::binary);
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!stream || ec) {
        if (error != nullptr) {
            *error = "The file cannot be opened.";
        }
        return false;
    }
    try {
        bytes.resize(static_cast<size_t>(size));
    } catch (const std::exception&) {
        if (error != nullptr) {
            *error = "The file is too big to be read.";
        }
        return false;
    }
    stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(stream.gcount()));
    return PrepareDxfBytes(bytes, repairs, error);
}

DxfByteStream::Buffer::Buffer(const std::string& bytes, DxfReadWatch* watch)
    : m_begin(const_cast<char*>(bytes.data())), m_size(bytes.size()), m_watch(watch)
{
    if (m_watch != nullptr) {
        m_watch->totalBytes = m_size;
        m_watch->bytesRead = 0;
    }
    showFrom(0);
}

void DxfByteStream::Buffer::showFrom(size_t position)
{
    position = std::min(position, m_size);
    const size_t end = std::min(m_size, position + kSlice);
    setg(m_begin + position, m_begin + position, m_begin + end);
    if (m_watch != nullptr) {
        m_watch->bytesRead = position;
    }
}

DxfByteStream::Buffer::int_type DxfByteStream::Buffer::underflow()
{
    if (gptr() < egptr()) {
        return traits_type::to_int_type(*gptr());
    }
    const size_t position = static_cast<size_t>(egptr() - m_begin);
    if (position >= m_size || (m_watch != nullptr && m_watch->stop)) {
        if (m_watch != nullptr) {
            m_watch->bytesRead = position;
        }
        return traits_type::eof();
    }
    showFrom(position);
    return traits_type::to_int_type(*gptr());
}

DxfByteStream::Buffer::pos_type DxfByteStream::Buffer::seekoff(off_type offset, std::ios_base::seekdir dir,
                                                               std::ios_base::openmode which)
{
    const off_type base = dir == std::ios_base::beg   ? 0
                          : dir == std::ios_base::cur ? static_cast<off_type>(gptr() - m_begin)
                                                      : static_cast<off_type>(m_size);
    return seekpos(pos_type(base + offset), which);
}

DxfByteStream::Buffer::pos_type DxfByteStream::Buffer::seekpos(pos_type position, std::ios_base::openmode which)
{
    const off_type at = static_cast<off_type>(position);
    if ((which & std::ios_base::in) == 0 || at < 0 || static_cast<size_t>(at) > m_size) {
        return pos_type(off_type(-1));
    }
    showFrom(static_cast<size_t>(at));
    return position;
}

DxfByteStream::DxfByteStream(const std::string& bytes, DxfReadWatch* watch)
    : std::istream(nullptr), m_buffer(bytes, watch)
{
    rdbuf(&m_buffer);
}
