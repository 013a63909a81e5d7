#pragma once
// The string table: the program's texts by numeric id. The texts live in
// res/strings/<area>.tsv, one "id<TAB>text" a line, and are compiled into the
// platform library. In a text, \n, \t and \\ stand for a line feed, a tab
// and a backslash; lines that are empty or start with "#" are ignored.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The UTF-8 text of an id, or nothing when the table lacks it.
std::optional<std::string_view> findAppString(int id);

// The text of an id, or an empty text when the table lacks it (as loading a
// missing resource string gives).
std::string appString(int id);

// Every id in the table, ascending.
std::vector<int> appStringIds();
