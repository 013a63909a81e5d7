#!/usr/bin/env python3
"""Compiles res/strings/*.tsv ("id<TAB>text" lines) into a C++ source.

Usage: generate_string_table.py OUTPUT.cpp INPUT.tsv...
A malformed line or an id given twice stops the build with file and line.
"""
import sys


def unescape(text, where):
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\":
            if i + 1 >= len(text) or text[i + 1] not in "nt\\":
                sys.exit(f"{where}: a backslash must be followed by n, t or \\")
            out.append({"n": "\n", "t": "\t", "\\": "\\"}[text[i + 1]])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def literal(text):
    # Octal escapes for everything but plain printable ASCII: always three
    # digits, so the next character can never extend an escape.
    parts = []
    for byte in text.encode("utf-8"):
        ch = chr(byte)
        if 0x20 <= byte < 0x7F and ch not in '"\\?':
            parts.append(ch)
        else:
            parts.append("\\%03o" % byte)
    return '"' + "".join(parts) + '"'


def main():
    output, inputs = sys.argv[1], sorted(sys.argv[2:])
    entries = {}
    for path in inputs:
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                line = line.rstrip("\r\n")
                where = f"{path}:{number}"
                if not line or line.startswith("#"):
                    continue
                if "\t" not in line:
                    sys.exit(f"{where}: expected id<TAB>text")
                key, text = line.split("\t", 1)
                if not key.isdigit():
                    sys.exit(f"{where}: the id must be a non-negative integer")
                ident = int(key)
                if ident in entries:
                    sys.exit(f"{where}: id {ident} is also in {entries[ident][1]}")
                entries[ident] = (unescape(text, where), where)
    rows = "\n".join(f"    {{{ident}, {literal(text)}}},"
                     for ident, (text, _) in sorted(entries.items()))
    source = (
        "// Generated from res/strings/*.tsv by cmake/generate_string_table.py.\n"
        "#include \"platform/string_table_data.h\"\n\n"
        "const StringTableEntry kStringTable[] = {\n"
        f"{rows}\n"
        "    {-1, \"\"},\n"
        "};\n"
        f"const int kStringTableSize = {len(entries)};\n"
    )
    try:
        with open(output, encoding="utf-8") as f:
            if f.read() == source:
                return
    except OSError:
        pass
    with open(output, "w", encoding="utf-8") as f:
        f.write(source)


if __name__ == "__main__":
    main()
