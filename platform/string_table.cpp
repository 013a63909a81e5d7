#include "platform/string_table.h"

#include <algorithm>

#include "platform/string_table_data.h"

std::optional<std::string_view> findAppString(int id)
{
    const StringTableEntry* begin = kStringTable;
    const StringTableEntry* end = kStringTable + kStringTableSize;
    const StringTableEntry* it =
        std::lower_bound(begin, end, id, [](const StringTableEntry& e, int value) { return e.id < value; });
    if (it == end || it->id != id) {
        return std::nullopt;
    }
    return std::string_view(it->text);
}

std::string appString(int id)
{
    return std::string(findAppString(id).value_or(std::string_view()));
}

std::vector<int> appStringIds()
{
    std::vector<int> ids;
    ids.reserve(kStringTableSize);
    for (int i = 0; i < kStringTableSize; ++i) {
        ids.push_back(kStringTable[i].id);
    }
    return ids;
}
