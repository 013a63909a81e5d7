#pragma once
// A command's record: what the menus show for it and what running it does,
// one row per command in res/commands/*.tsv, compiled by
// cmake/generate_resources.py. Menus list command ids and take the text,
// shortcut, tip and icon from here; handlers are registered without an
// effect and take it from here.

#include <span>

#include "platform/busy_guard.h"
#include "platform/resource_id.h"

struct CommandRecord {
    int id;
    const char* name;  // the id's name, "ID_FILE_OPEN"
    const char* text;  // the menu text with its "&" mnemonic; "" when no menu shows the command
    const char* keys;  // the shortcut in QKeySequence's portable text ("Ctrl+O"); "" for none
    const char* tip;   // the status-bar tip; "" for none
    int icon;          // the bitmap number of its icon; 0 for none
    BusyGuard::Effect effect;
};

// Every record, sorted by id.
std::span<const CommandRecord> CommandRecords();
// The id's record; null for an id no table names (a script's command).
const CommandRecord* FindCommandRecord(int id);
inline const CommandRecord* FindCommandRecord(CommandId id)
{
    return FindCommandRecord(id.value);
}
// The effect of running the command: its record's, or ChangesDocument for an id without one.
BusyGuard::Effect CommandEffect(int id);
