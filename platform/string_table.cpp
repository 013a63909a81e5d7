#include "platform/string_table.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/string_table_data.h"

std::optional<std::string_view> findAppString(StringId id)
{
    const StringTableEntry* begin = kStringTable;
    const StringTableEntry* end = kStringTable + kStringTableSize;
    const StringTableEntry* it =
        std::lower_bound(begin, end, id.value, [](const StringTableEntry& e, int value) { return e.id < value; });
    if (it == end || it->id != id.value) {
        return std::nullopt;
    }
    return std::string_view(it->text);
}

std::string appString(StringId id)
{
    return std::string(findAppString(id).value_or(kUnknownStringText));
}

std::string appString(StringId id, const std::vector<std::string>& arguments)
{
    const std::string format = appString(id);
    std::string text;
    size_t next = 0;
    size_t i = 0;
    while (i < format.size()) {
        if (format[i] != '%') {
            text += format[i++];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            text += '%';
            i += 2;
            continue;
        }
        // Flags, width and precision, then the conversion letter.
        size_t end = i + 1;
        while (end < format.size() && std::strchr("-+0#", format[end]) != nullptr)
            ++end;
        while (end < format.size() && std::isdigit(static_cast<unsigned char>(format[end])))
            ++end;
        if (end < format.size() && format[end] == '.') {
            ++end;
            while (end < format.size() && std::isdigit(static_cast<unsigned char>(format[end])))
                ++end;
        }
        if (end < format.size() && std::strchr("sdiufgeEGxXc", format[end]) != nullptr) {
            if (next < arguments.size())
                text += arguments[next];
            ++next;
            i = end + 1;
        } else {
            text += format[i++];
        }
    }
    return text;
}

std::vector<StringId> appStringIds()
{
    std::vector<StringId> ids;
    ids.reserve(kStringTableSize);
    for (int i = 0; i < kStringTableSize; ++i) {
        ids.push_back(StringId{kStringTable[i].id});
    }
    return ids;
}
