#pragma once
// A record of three doubles kept by the utilities' archive format. Nothing in
// the program makes one except an archive that names its class.

#include "platform/persistent.h"

class utRandomValue : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(utRandomValue)

public:
    utRandomValue() = default;
    utRandomValue(double first, double second, double third) : m_values{first, second, third} {}

    double GetValue(int index) const { return m_values[index]; }

    // Version 1: int32 version, then the three doubles in order. A later
    // version throws "utRandomValue::Serialize - wrong version".
    void Serialize(Archive& archive) override;

private:
    double m_values[3] = {0.0, 1.0, 1.0};
};
