#pragma once
// Starting outside programs: always with an argument list, never through a
// shell, so nothing in a file name or a configuration line is ever taken as
// shell syntax.

#include <string>
#include <string_view>
#include <vector>

// Splits a command line into words at blanks and tabs. Double quotes group
// blanks into a word and are themselves dropped ("a b"c is the word a bc);
// an unclosed quote runs to the end of the line. No other character is
// special. Quoted empty text ("") is an empty word.
std::vector<std::string> utSplitCommandWords(std::string_view line);

// Starts the program detached (it outlives us) with the arguments, in no
// particular working folder. False when it could not be started (not found,
// not executable).
bool utStartDetachedProgram(const std::string& program, const std::vector<std::string>& arguments);
