// Fuzz target: a tool database file, loaded as the tool database form loads
// one; a database shared between users is outside data. What loads is saved
// and loaded again: the second save must give the first's bytes, or a tool
// read from a damaged file would change each time it is kept.
//
// With BRANTOL_FUZZ_SEED set to a file name, the first call writes a
// database of every tool shape there (a form tool's profile, a locked tool,
// parameters), the corpus's seed beside the shipped database.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/contour_data.h"
#include "machining/register_classes.h"
#include "machining/tool_database.h"
#include "platform/message_service.h"
#include "platform/services.h"
#include "tests/machining/tool_fixtures.h"

namespace {

// Load faults show a message: here it is only answered.
class SilentMessages : public MessageService {
public:
    int show(const MessageRequest& request) override { return defaultMessageButton(request.style); }
};

const std::filesystem::path& inputPath()
{
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("brantol-fuzz-tools-" + std::to_string(getpid()) + ".tool_db");
    return path;
}

void writeFile(const uint8_t* data, size_t size)
{
    std::ofstream out(inputPath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void writeSeed(const char* path)
{
    mcToolDatabase database;
    for (const toolfix::ShapeCase& shape : toolfix::shapeCases())
        database.Tools().push_back(shape.make(toolfix::cuttingData(6.0, true)));
    auto profile = veContourDataFromPoints({{0, 0}, {2, 1}, {2, 8}, {0, 8}});
    database.Tools().push_back(std::make_unique<mcFormTool>(*profile, toolfix::cuttingData(4.0, true, "Ogee")));
    database.Tools()[1]->SetLocked(true);
    database.Tools()[2]->Parameters().SetDouble("Wear", 0.05);
    const std::vector<uint8_t> bytes = database.ToBytes();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static SilentMessages messages;
    Services<MessageService>::install(&messages);
    registerMachiningClasses();
    if (const char* seed = std::getenv("BRANTOL_FUZZ_SEED"))
        writeSeed(seed);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    writeFile(data, size);
    mcToolDatabase first;
    first.LoadToolDatabase(inputPath());
    const std::vector<uint8_t> saved = first.ToBytes();
    writeFile(saved.data(), saved.size());
    mcToolDatabase again;
    again.LoadToolDatabase(inputPath());
    if (again.ToBytes() != saved) {
        std::fprintf(stderr, "a loaded tool database saves differently once loaded again\n");
        std::abort();
    }
    std::error_code ignored;
    std::filesystem::remove(inputPath(), ignored);
    return 0;
}
