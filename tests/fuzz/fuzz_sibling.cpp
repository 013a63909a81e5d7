// Fuzz target: the sibling products' files a design imports (".z3k" model
// files, ".z3n" toolpath files, ".pqw" photo-carving files). The input's
// first byte picks the kind (its value modulo 3, in that order); the rest is
// the file's streams (tests/fuzz/compound_streams.h), laid into a compound
// file that the kind's reader opens as File > Import does, into an open
// design.
//
// With BRANTOL_FUZZ_SEED set to a folder, the first call writes a small
// valid file of each kind there, as inputs: the corpus's seeds.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/brantol_cad_doc.h"
#include "core/drawable_list.h"
#include "machining/job_material.h"
#include "tests/fuzz/compound_streams.h"
#include "tests/fuzz/fuzz_program.h"
#include "tests/ui/sibling/sibling_files.h"
#include "tests/ui/support/fake_cad_doc_host.h"

namespace {

enum Kind : uint8_t { kModel = 0, kToolpaths = 1, kPhoto = 2, kKinds = 3 };

const char* const kFileNames[kKinds] = {"input.z3k", "input.z3n", "input.pqw"};

// The design the files are imported into, and the program round it.
struct Fixture : FuzzProgram {
    std::unique_ptr<mcScopedJobServices> services;
    std::unique_ptr<z3kDrawableList> drawables;
    std::unique_ptr<FakeCadDocHost> program;
};

// Never destroyed: Qt's own globals go before the statics of this file.
Fixture& fixture()
{
    static Fixture* f = new Fixture;
    return *f;
}

bool readAs(Kind kind, BrantolCadDoc& doc, const std::string& path)
{
    switch (kind) {
    case kModel:
        return doc.ImportZ3kFile(path);
    case kToolpaths:
        return doc.ReadZ3x_file(path);
    default:
        return doc.ReadLumetraFile(path);
    }
}

// Each kind's small valid file, as the sibling import tests write it.
bool writeValid(Kind kind, const std::string& path)
{
    switch (kind) {
    case kModel:
        return sibling::writeSmallModel(path);
    case kToolpaths:
        return sibling::writeSmallToolpaths(path);
    default:
        return sibling::writeSmallPhoto(path);
    }
}

// A new design for every input, with the job's toolpaths emptied.
std::unique_ptr<BrantolCadDoc> freshDesign()
{
    Fixture& f = fixture();
    mcToolpathManager::Global().DeleteAllToolpaths();
    f.messages->shown.clear();
    auto doc = std::make_unique<BrantolCadDoc>(f.program->host());
    doc->OnNewDocument();
    return doc;
}

// Each kind's valid file as an input: it must read back whole through the
// target's own path.
void writeSeeds(const std::filesystem::path& seeds)
{
    Fixture& f = fixture();
    std::filesystem::create_directories(seeds);
    for (uint8_t kind = 0; kind < kKinds; ++kind) {
        const std::string valid = (f.folder->path() / ("valid-" + std::string(kFileNames[kind]))).string();
        if (!writeValid(Kind(kind), valid)) {
            std::fprintf(stderr, "the seed %s cannot be written\n", kFileNames[kind]);
            std::exit(1);
        }
        std::vector<uint8_t> input{kind};
        const std::vector<uint8_t> streams = fuzzcompound::serialise(fuzzcompound::streamsOf(valid));
        input.insert(input.end(), streams.begin(), streams.end());
        const std::string copy = (f.folder->path() / kFileNames[kind]).string();
        auto doc = freshDesign();
        if (!fuzzcompound::writeCompound(copy, fuzzcompound::parseStreams(streams.data(), streams.size())) ||
            !readAs(Kind(kind), *doc, copy)) {
            std::fprintf(stderr, "the seed %s does not read back\n", kFileNames[kind]);
            std::exit(1);
        }
        std::ofstream(seeds / ("seed-" + std::string(kFileNames[kind])), std::ios::binary)
            .write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    Fixture& f = fixture();
    f.Start(argc, argv);
    f.services = std::make_unique<mcScopedJobServices>();
    f.drawables = std::make_unique<z3kDrawableList>();
    mcToolpathManager::Global().SetDrawableList(f.drawables.get());
    f.program = std::make_unique<FakeCadDocHost>();
    // The design's and the program's job block are one, as in the program.
    f.program->block = &f.services->block();
    f.services->block() = sibling::material(true);
    if (const char* seeds = std::getenv("BRANTOL_FUZZ_SEED"))
        writeSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    Fixture& f = fixture();
    const Kind kind = Kind(data[0] % kKinds);
    const std::string path = (f.folder->path() / kFileNames[kind]).string();
    if (!fuzzcompound::writeCompound(path, fuzzcompound::parseStreams(data + 1, size - 1)))
        return 0;
    auto doc = freshDesign();
    readAs(kind, *doc, path);
    return 0;
}
