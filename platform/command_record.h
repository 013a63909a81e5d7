#pragma once
// A command's record: what the menus show for it and what running it does,
// one row per command in res/commands/*.tsv, compiled by
// cmake/generate_resources.py. Menus, the task panels' links and the status
// bar list command ids and take the text, shortcut, tip and icon from here;
// handlers are registered without an effect and take it from here.

#include <span>
#include <string>
#include <string_view>

#include "platform/busy_guard.h"
#include "platform/resource_id.h"

struct CommandRecord {
    int id;
    const char* name;  // the id's name, "ID_FILE_OPEN"
    const char* text;  // the menu text with its "&" mnemonic; "" when no menu shows the command
    const char* keys;  // the shortcut in QKeySequence's portable text ("Ctrl+O"); "" for none
    const char* tip;   // the status-bar prompt, a line feed and the tooltip; "" for none
    int icon;          // the number of its icon, res/icons/<icon>.png (":/icons/<icon>.png"); 0 for none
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

// The status-bar prompt: the tip up to its line feed; "" for none.
std::string_view CommandPrompt(const CommandRecord& record);
// The tooltip: the tip after its line feed (the whole tip without one),
// followed by the shortcut in brackets when the command has one,
// "Zoom Box (Z)"; "" for no tip.
std::string CommandTooltip(const CommandRecord& record);
// The tooltip without the shortcut: the caption of a task-panel link.
std::string_view CommandShortName(const CommandRecord& record);
