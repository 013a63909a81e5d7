/*
 * Loads and stores the four record classes, each Serialize running in both directions according to
 * the archive's mode. A record opens with its version, which loading checks before it reads any
 * field, so a foreign layout is refused rather than misread. The storing and loading branches must
 * name the same fields in the same order, because nothing in the record labels them.
 */
#include "text/text_variables.h"

#include "platform/archive.h"

BRANTOL_IMPLEMENT_PERSISTENT(txtVariable, PersistentObject, 1)
BRANTOL_IMPLEMENT_PERSISTENT(txtVariableList, PersistentObject, 1)
BRANTOL_IMPLEMENT_PERSISTENT(plTextLine, PersistentObject, 1)
BRANTOL_IMPLEMENT_PERSISTENT(plTextData, PersistentObject, 1)

namespace {
constexpr int32_t kRecordVersion = 1;

void checkVersion(Archive& archive, const char* where)
{
    int32_t version = 0;
    archive >> version;
    if (version != kRecordVersion) {
        throwWrongVersion(where);
    }
}

// A count read from an archive; every element takes at least size bytes.
int32_t readCount(Archive& archive, uint64_t size)
{
    // A negative count is refused before the cast, where -1 would become an enormous unsigned
    // value. The product is taken in 64 bits, so even 2147483647 elements of 2 bytes cannot
    // overflow, and a count larger than the archive can hold is caught before the caller's loop
    // starts.
    int32_t count = 0;
    archive >> count;
    if (count < 0) {
        throw ArchiveError("negative count");
    }
    archive.RequireAvailable(static_cast<uint64_t>(count) * size);
    return count;
}
}  // namespace

void txtVariable::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << kRecordVersion << name << firstNumber << valueText << identifier;
    } else {
        checkVersion(archive, "txtVariable::Serialize");
        archive >> name >> firstNumber >> valueText >> identifier;
    }
    // A position serializes itself in either direction, so both calls stand between the two halves
    // of the field list; their place here is their place in the record.
    firstPosition.Serialize(archive);
    secondPosition.Serialize(archive);
    if (archive.IsStoring()) {
        archive << secondNumber << thirdNumber << firstFactor << secondFactor << thirdFactor << fourthNumber;
    } else {
        archive >> secondNumber >> thirdNumber >> firstFactor >> secondFactor >> thirdFactor >> fourthNumber;
    }
}

txtVariableList::~txtVariableList()
{
    if (owning) {
        for (txtVariable* variable : variables) {
            delete variable;
        }
    }
}

void txtVariableList::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << kRecordVersion << owning << static_cast<int32_t>(variables.size());
        for (const txtVariable* variable : variables) {
            archive.WriteObject(variable);
        }
        return;
    }
    checkVersion(archive, "txtVariableList::Serialize");
    bool storedOwning = false;
    archive >> storedOwning;
    // What an archive gives belongs to the list, whatever was stored.
    if (!owning) {
        // Borrowed variables are dropped without being deleted; left in, the destructor would
        // delete them once owning turns true. A list that already owned its variables keeps them,
        // and the read ones are appended.
        variables.clear();
    }
    // Set before the first object is read, so if a later read throws, the destructor still frees
    // those already added.
    owning = true;
    const int32_t count = readCount(archive, 2);
    for (int32_t i = 0; i < count; ++i) {
        // A null object is skipped, so the list may gain fewer entries than count.
        if (txtVariable* variable = archive.ReadOwnedObjectAs<txtVariable>()) {
            variables.push_back(variable);
        }
    }
}

void plTextLine::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << kRecordVersion << name << static_cast<int32_t>(texts.size());
        for (const std::string& text : texts) {
            archive << text;
        }
        return;
    }
    checkVersion(archive, "plTextLine::Serialize");
    archive >> name;
    const int32_t count = readCount(archive, 1);
    for (int32_t i = 0; i < count; ++i) {
        std::string text;
        archive >> text;
        texts.push_back(std::move(text));
    }
}

void plTextData::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << kRecordVersion << flag << firstNumber << secondNumber << static_cast<int32_t>(lines.size());
        for (const auto& line : lines) {
            archive.WriteObject(line.get());
        }
        return;
    }
    checkVersion(archive, "plTextData::Serialize");
    archive >> flag >> firstNumber >> secondNumber;
    const int32_t count = readCount(archive, 2);
    for (int32_t i = 0; i < count; ++i) {
        if (plTextLine* line = archive.ReadOwnedObjectAs<plTextLine>()) {
            lines.emplace_back(line);
        }
    }
}
