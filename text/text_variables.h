#pragma once
// Four record classes kept only as archive records: text variables and
// their list, and named text lines with their holder. Nothing in the program
// makes, changes or reads them; an archive that names them reads and writes
// back unchanged.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/guid.h"
#include "platform/persistent.h"
#include "text/text_line.h"

class txtVariable : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(txtVariable)

public:
    // Record version 1 (exactly; else "txtVariable::Serialize - wrong
    // version"): name, int32, value text, 16-byte identifier, two positions,
    // two int32, three doubles, int32.
    void Serialize(Archive& archive) override;

    std::string name;
    int32_t firstNumber = 0;
    std::string valueText;
    GUID identifier;
    txtPosition firstPosition;
    txtPosition secondPosition;
    int32_t secondNumber = 0;
    int32_t thirdNumber = 0;
    double firstFactor = 1.0;
    double secondFactor = 1.0;
    double thirdFactor = 1.0;
    int32_t fourthNumber = -1;
};

class txtVariableList : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(txtVariableList)

public:
    txtVariableList() = default;
    // An owning list deletes its variables.
    ~txtVariableList() override;
    txtVariableList(const txtVariableList&) = delete;
    txtVariableList& operator=(const txtVariableList&) = delete;

    // Record version 1 (exactly; else "txtVariableList::Serialize - wrong
    // version"): bool owning, int32 count, the variables as objects. A list
    // read from an archive always owns its variables.
    void Serialize(Archive& archive) override;

    // Borrowed unless owning.
    std::vector<txtVariable*> variables;
    bool owning = false;
};

class plTextLine : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(plTextLine)

public:
    // Record version 1 (exactly; else "plTextLine::Serialize - wrong
    // version"): name, int32 count, the texts; read texts are appended.
    void Serialize(Archive& archive) override;

    std::string name;
    std::vector<std::string> texts;
};

class plTextData : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(plTextData)

public:
    // Record version 1 (exactly; else "plTextData::Serialize - wrong
    // version"): bool flag, int32, int32, int32 count, the lines as objects;
    // read lines are appended.
    void Serialize(Archive& archive) override;

    bool flag = false;
    int32_t firstNumber = 0;
    int32_t secondNumber = 124;
    std::vector<std::unique_ptr<plTextLine>> lines;
};
