#!/usr/bin/env python3
"""Compiles the resource tables res/<kind>/<area>.tsv into C++.

Usage: generate_resources.py OUTPUT_DIR INPUT.tsv...
The kind of a table is the name of its folder (see KINDS). Every kind gets
OUTPUT_DIR/<header> with one named constant per row, typed by the kind
(platform/resource_id.h); the string table also gets
OUTPUT_DIR/string_table_data.cpp with its texts.

Rows are tab-separated: "id<TAB>name" (and "<TAB>text" for strings). A
command row may go on with its record: "<TAB>menu text<TAB>shortcut<TAB>tip
<TAB>icon<TAB>busy effect", trailing columns left out when empty. The tip is
the status-bar prompt, "\\n" and the tooltip; the icon is the number of
res/icons/<number>.png, which must exist; the effect is one of EFFECTS
(empty: ChangesDocument). The records go to
OUTPUT_DIR/command_records_data.cpp (platform/command_record.h).
Lines
that are empty or start with "#" are ignored. In a text, \\n, \\r, \\t and
\\\\ stand for a line feed, a carriage return, a tab and a backslash. A malformed row, an id given
twice within a kind or a name given twice anywhere stops the build with the
file and line.

To add a kind: add a row to KINDS, its type to platform/resource_id.h and a
folder res/<folder>/ with its first table. Nothing in CMake changes.
"""
import os
import re
import sys
from dataclasses import dataclass


@dataclass(frozen=True)
class Kind:
    header: str      # generated header, included as "generated/<header>"
    type: str        # the id type of platform/resource_id.h
    prefix: str      # every name of the kind starts with it
    has_text: bool   # rows carry a third column, the text
    shared_ids: bool = False  # one id may carry several names
    record: bool = False      # rows may go on with a command record


KINDS = {
    "strings": Kind("string_ids.h", "StringId", "IDS_", True),
    "dialogs": Kind("dialog_ids.h", "DialogId", "IDD_", False),
    "controls": Kind("control_ids.h", "ControlId", "IDC_", False, shared_ids=True),
    "commands": Kind("command_ids.h", "CommandId", "ID_", False, record=True),
}

# The columns a command record may add after id and name, and the busy
# effects (platform/busy_guard.h) its last column may name.
RECORD_COLUMNS = ("text", "keys", "tip", "icon", "effect")
EFFECTS = ("ViewOnly", "ChangesDocument", "StartsComputation")

NAME = re.compile(r"[A-Z][A-Z0-9_]*\Z")


def unescape(text, where):
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\":
            if i + 1 >= len(text) or text[i + 1] not in "nrt\\":
                sys.exit(f"{where}: a backslash must be followed by n, r, t or \\")
            out.append({"n": "\n", "r": "\r", "t": "\t", "\\": "\\"}[text[i + 1]])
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


def comment(text):
    # The first line of a text, short enough to sit beside its name.
    first = text.split("\n", 1)[0]
    first = "".join(c if 0x20 <= ord(c) < 0x7F else "?" for c in first)
    if len(first) > 60:
        first = first[:57] + "..."
    return first.rstrip().replace("*/", "* /").replace("\\", "/")


def read_tables(inputs):
    """Answers {kind folder: {(id, name): (text, where)}}."""
    rows = {folder: {} for folder in KINDS}
    ids = {folder: {} for folder in KINDS}
    names = {}
    for path in inputs:
        folder = os.path.basename(os.path.dirname(os.path.abspath(path)))
        kind = KINDS.get(folder)
        if kind is None:
            sys.exit(f"{path}: res/{folder}/ is no kind of resource table "
                     f"(known: {', '.join(sorted(KINDS))})")
        columns = 3 if kind.has_text else 2
        shape = "id<TAB>name<TAB>text" if kind.has_text else "id<TAB>name"
        if kind.record:
            columns += len(RECORD_COLUMNS)
            shape += "[<TAB>" + "<TAB>".join(RECORD_COLUMNS) + "]"
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                line = line.rstrip("\r\n")
                where = f"{path}:{number}"
                if not line or line.startswith("#"):
                    continue
                fields = line.split("\t", columns - 1)
                if kind.record:
                    if not 2 <= len(fields) <= columns or "\t" in fields[-1]:
                        sys.exit(f"{where}: expected {shape}")
                elif len(fields) != columns or (not kind.has_text and "\t" in fields[-1]):
                    sys.exit(f"{where}: expected {shape}")
                key, name = fields[0], fields[1]
                if not key.isdigit():
                    sys.exit(f"{where}: the id must be a non-negative integer")
                if not name.startswith(kind.prefix) or not NAME.match(name):
                    sys.exit(f"{where}: the name must be {kind.prefix} and capitals, digits or _")
                ident = int(key)
                if ident in ids[folder] and not kind.shared_ids:
                    sys.exit(f"{where}: id {ident} is also in {ids[folder][ident]}")
                if name in names:
                    sys.exit(f"{where}: {name} is also in {names[name]}")
                names[name] = where
                text = unescape(fields[2], where) if kind.has_text else None
                if kind.record:
                    text = command_record(fields[2:], where, os.path.dirname(os.path.abspath(path)))
                ids[folder][ident] = where
                rows[folder][(ident, name)] = (text, where)
    return rows


def command_record(columns, where, folder):
    """Answers the record's columns by name, every one filled in."""
    record = dict(zip(RECORD_COLUMNS, (unescape(c, where) for c in columns)))
    for column in RECORD_COLUMNS:
        record.setdefault(column, "")
    if record["icon"] and not record["icon"].isdigit():
        sys.exit(f"{where}: the icon must be a bitmap number")
    if record["icon"] and not os.path.isfile(os.path.join(folder, "..", "icons", record["icon"] + ".png")):
        sys.exit(f"{where}: res/icons/{record['icon']}.png does not exist")
    if record["effect"] and record["effect"] not in EFFECTS:
        sys.exit(f"{where}: the busy effect must be one of {', '.join(EFFECTS)}")
    if (record["keys"] or record["tip"] or record["icon"]) and not record["text"]:
        sys.exit(f"{where}: a command with a shortcut, tip or icon needs its menu text")
    return record


def header(folder, kind, entries):
    lines = [
        "#pragma once",
        f"// Generated from res/{folder}/*.tsv by cmake/generate_resources.py:",
        "// edit the tables, not this file.",
        "",
        '#include "platform/resource_id.h"',
        "",
    ]
    for (ident, name), (text, _) in sorted(entries.items()):
        line = f"inline constexpr {kind.type} {name}{{{ident}}};"
        if isinstance(text, dict):
            text = text["text"].replace("&", "")
        if text is not None and comment(text):
            line += f"  // {comment(text)}"
        lines.append(line)
    return "\n".join(lines) + "\n"


def string_data(entries):
    rows = "\n".join(f"    {{{ident}, {literal(text)}}},"
                     for (ident, _), (text, _) in sorted(entries.items()))
    return (
        "// Generated from res/strings/*.tsv by cmake/generate_resources.py.\n"
        "#include \"platform/string_table_data.h\"\n\n"
        "const StringTableEntry kStringTable[] = {\n"
        f"{rows}\n"
        "    {-1, \"\"},\n"
        "};\n"
        f"const int kStringTableSize = {len(entries)};\n"
    )


def command_data(entries):
    rows = []
    for (ident, name), (record, _) in sorted(entries.items()):
        effect = record["effect"] or "ChangesDocument"
        rows.append(f"    {{{ident}, {literal(name)}, {literal(record['text'])}, {literal(record['keys'])}, "
                    f"{literal(record['tip'])}, {int(record['icon'] or 0)}, BusyGuard::Effect::{effect}}},")
    body = "\n".join(rows)
    return (
        "// Generated from res/commands/*.tsv by cmake/generate_resources.py.\n"
        "#include \"platform/command_record.h\"\n\n"
        "extern const CommandRecord kCommandRecords[];\n"
        "extern const int kCommandRecordCount;\n\n"
        "const CommandRecord kCommandRecords[] = {\n"
        f"{body}\n"
        "};\n"
        f"const int kCommandRecordCount = {len(rows)};\n"
    )


def write_if_changed(path, text):
    # An unchanged output keeps its time, so nothing that includes it rebuilds.
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: generate_resources.py OUTPUT_DIR INPUT.tsv...")
    output, inputs = sys.argv[1], sorted(sys.argv[2:])
    rows = read_tables(inputs)
    os.makedirs(output, exist_ok=True)
    for folder, kind in KINDS.items():
        write_if_changed(os.path.join(output, kind.header), header(folder, kind, rows[folder]))
    write_if_changed(os.path.join(output, "string_table_data.cpp"), string_data(rows["strings"]))
    write_if_changed(os.path.join(output, "command_records_data.cpp"), command_data(rows["commands"]))


if __name__ == "__main__":
    main()
