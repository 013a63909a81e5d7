/*
 * Finds commands in the generated table by binary search on the id, and cuts a record's tip at its
 * first line feed into prompt and short name. The returned views point into the record's own
 * string.
 */
#include "platform/command_record.h"

#include <algorithm>

// The generated rows (command_records_data.cpp).
extern const CommandRecord kCommandRecords[];
extern const int kCommandRecordCount;

std::span<const CommandRecord> CommandRecords()
{
    return {kCommandRecords, static_cast<size_t>(kCommandRecordCount)};
}

const CommandRecord* FindCommandRecord(int id)
{
    const std::span<const CommandRecord> records = CommandRecords();
    // Needs the rows sorted by id. With ids 10 and 20, key 15 lands on 20 and yields null.
    const auto found = std::lower_bound(records.begin(), records.end(), id,
                                        [](const CommandRecord& record, int key) { return record.id < key; });
    return found != records.end() && found->id == id ? &*found : nullptr;
}

BusyGuard::Effect CommandEffect(int id)
{
    const CommandRecord* record = FindCommandRecord(id);
    // An unknown id counts as an edit, so BusyGuard refuses it while busy.
    return record ? record->effect : BusyGuard::Effect::ChangesDocument;
}

std::string_view CommandPrompt(const CommandRecord& record)
{
    const std::string_view tip(record.tip);
    return tip.substr(0, tip.find('\n'));
}

std::string_view CommandShortName(const CommandRecord& record)
{
    const std::string_view tip(record.tip);
    const size_t newline = tip.find('\n');
    return newline == std::string_view::npos ? tip : tip.substr(newline + 1);
}

std::string CommandTooltip(const CommandRecord& record)
{
    std::string tooltip(CommandShortName(record));
    if (!tooltip.empty() && *record.keys) {
        tooltip += " (";
        tooltip += record.keys;
        tooltip += ')';
    }
    return tooltip;
}
