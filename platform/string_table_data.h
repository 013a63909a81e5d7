#pragma once
// The compiled string table, sorted by id (generated at build time).

struct StringTableEntry {
    int id;
    const char* text;
};

extern const StringTableEntry kStringTable[];
extern const int kStringTableSize;
