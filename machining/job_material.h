#pragma once
// The job's material block. The application object holds it; lower layers
// reach it through this service. Its InMM flag is the application's units
// flag: mcJobApplicationServices answers isMetric() from the block, so the
// block is the flag's one source.
//
// Without an installed service mcJobMaterialBlock() answers a process-wide
// block that carries the application's current units and no material, so
// headless code sees Z zero on the top face of an empty block.

#include "machining/material_block.h"
#include "platform/app_services.h"

class mcJobMaterialService {
public:
    virtual ~mcJobMaterialService() = default;
    virtual mcMaterialBlock& JobMaterialBlock() = 0;
};

// The installed service's block, else the headless block described above.
mcMaterialBlock& mcJobMaterialBlock();

// The application services with the job's block as the units flag's source.
// A new one holds an empty block in millimetres (millimetres until a block
// sets the units). Installing it installs both services; the GUI's services
// derive from it.
class mcJobApplicationServices : public BasicApplicationServices, public mcJobMaterialService {
public:
    mcJobApplicationServices();
    bool isMetric() const override { return m_jobMaterial.InMM(); }
    // Changes only the block's units flag, never its lengths.
    void setMetric(bool inMM) override { m_jobMaterial.SetUnits(inMM, false); }
    mcMaterialBlock& JobMaterialBlock() override { return m_jobMaterial; }

private:
    mcMaterialBlock m_jobMaterial;
};

// Installs a job's services for its lifetime and puts the previous ones
// back (start-up and tests).
class mcScopedJobServices {
public:
    mcScopedJobServices();
    ~mcScopedJobServices();
    mcScopedJobServices(const mcScopedJobServices&) = delete;
    mcScopedJobServices& operator=(const mcScopedJobServices&) = delete;

    mcJobApplicationServices& services() { return m_services; }
    mcMaterialBlock& block() { return m_services.JobMaterialBlock(); }

private:
    mcJobApplicationServices m_services;
    ApplicationServices* m_previousApplication;
    mcJobMaterialService* m_previousMaterial;
};
