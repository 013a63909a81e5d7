// Fuzz target: the design file's streams (tests/fuzz/compound_streams.h),
// laid into a compound file, which the design-file reader opens as File >
// Open does.
//
// With BRANTOL_FUZZ_SEED set to a file name, the first call writes the
// streams of a small real design there, the corpus's seed.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/brantol_cad_doc.h"
#include "app/design_file.h"
#include "core/contour_group.h"
#include "generated/string_ids.h"
#include "machining/toolpath_manager.h"
#include "tests/fuzz/compound_streams.h"
#include "tests/fuzz/fuzz_program.h"
#include "tests/ui/design_file/design_file_support.h"

namespace {

using fuzzcompound::parseStreams;
using fuzzcompound::serialise;
using fuzzcompound::writeCompound;

struct Fixture : FuzzProgram {
    std::unique_ptr<designfile::Job> job;
};

// Never destroyed: Qt's own globals go before the statics of this file.
Fixture& fixture()
{
    static Fixture* f = new Fixture;
    return *f;
}

void writeSeed(const std::string& seedPath)
{
    Fixture& f = fixture();
    auto doc = f.job->newDoc();
    auto* group = new vdContourGroup(true);
    group->AddContour(testshape::drawnSquare(0, 0, 10));
    doc->AddContoursToActiveLayer(group, false, false, IDS_LAYER_1);
    f.job->material.Set(true, 100.0, 50.0, 10.0, 0, {0.0, 0.0}, 0);
    const std::string file = (*f.folder / "seed.dqz").string();
    if (WriteDesignFile(*doc, file, f.job->job)) {
        const std::vector<uint8_t> bytes = serialise(fuzzcompound::streamsOf(file));
        std::ofstream(seedPath, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<std::streamsize>(bytes.size()));
        // The seed must read back whole through the target's own path.
        const std::string copy = (*f.folder / "seed-copy.dqz").string();
        auto again = f.job->newDoc();
        if (!writeCompound(copy, parseStreams(bytes.data(), bytes.size())) ||
            !ReadDesignFile(*again, copy, f.job->job)) {
            std::fprintf(stderr, "the seed does not read back\n");
            std::exit(1);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    Fixture& f = fixture();
    f.Start(argc, argv);
    f.job = std::make_unique<designfile::Job>();
    if (const char* seed = std::getenv("BRANTOL_FUZZ_SEED")) {
        writeSeed(seed);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fixture& f = fixture();
    const std::string path = (*f.folder / "input.dqz").string();
    if (!writeCompound(path, parseStreams(data, size))) {
        return 0;
    }
    f.job->manager.DeleteAllToolpaths();
    f.messages->shown.clear();
    auto doc = f.job->newDoc();
    ReadDesignFile(*doc, path, f.job->job);
    return 0;
}
