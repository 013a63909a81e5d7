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
    const auto found = std::lower_bound(records.begin(), records.end(), id,
                                        [](const CommandRecord& record, int key) { return record.id < key; });
    return found != records.end() && found->id == id ? &*found : nullptr;
}

BusyGuard::Effect CommandEffect(int id)
{
    const CommandRecord* record = FindCommandRecord(id);
    return record ? record->effect : BusyGuard::Effect::ChangesDocument;
}
