#pragma once
// The string table: the program's texts by id. The texts live in
// res/strings/<area>.tsv, one "id<TAB>name<TAB>text" a line, and are compiled
// into the platform library; the names become StringId constants in
// "generated/string_ids.h" (cmake/generate_resources.py). In a text, \n, \t
// and \\ stand for a line feed, a tab and a backslash; lines that are empty
// or start with "#" are ignored.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generated/string_ids.h"
#include "platform/resource_id.h"

// What a lookup of an id the table lacks answers, so that the gap shows
// where the text should be instead of leaving a blank.
inline constexpr std::string_view kUnknownStringText = "UNKNOWN STRING REQUESTED";

// The UTF-8 text of an id, or nothing when the table lacks it.
std::optional<std::string_view> findAppString(StringId id);

// The text of an id, or kUnknownStringText when the table lacks it.
std::string appString(StringId id);

// The text of an id with its printf-style placeholders (%s, %d, %4.2f, ...)
// replaced in order by the arguments, which the caller formats as the
// placeholder says; "%%" is a "%". A placeholder without an argument is
// dropped. A "%" that starts no placeholder ("50% of") stays.
std::string appString(StringId id, const std::vector<std::string>& arguments);

// Every id in the table, ascending.
std::vector<StringId> appStringIds();
