// Fuzz target: the design file's streams. The input is a list of streams,
// each "name length (1 byte), name ("Storage/Stream"), byte count (4 bytes,
// little-endian), bytes"; they are laid into a compound file, which the
// design-file reader opens as File > Open does. The container itself is
// libgsf's: fuzzing the streams reaches our own readers.
//
// With BRANTOL_FUZZ_SEED set to a file name, the first call writes the
// streams of a small real design there, the corpus's seed.

#include <QGuiApplication>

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
#include "core/session_state.h"
#include "generated/string_ids.h"
#include "machining/toolpath_manager.h"
#include "platform/compound_file.h"
#include "tests/ui/design_file/design_file_support.h"
#include "view3d/register_classes.h"

namespace {

using Streams = std::map<std::string, std::vector<uint8_t>>;

Streams parseStreams(const uint8_t* data, size_t size)
{
    Streams streams;
    size_t at = 0;
    while (at < size) {
        const size_t nameLength = data[at++];
        if (size - at < nameLength + 4) {
            break;
        }
        std::string name(reinterpret_cast<const char*>(data + at), nameLength);
        at += nameLength;
        const size_t length = static_cast<size_t>(data[at]) | (static_cast<size_t>(data[at + 1]) << 8) |
                              (static_cast<size_t>(data[at + 2]) << 16) | (static_cast<size_t>(data[at + 3]) << 24);
        at += 4;
        const size_t taken = std::min(length, size - at);
        // One storage level, as the design file has.
        const size_t slash = name.find('/');
        if (slash != std::string::npos && slash > 0 && name.find('/', slash + 1) == std::string::npos) {
            streams[name].assign(data + at, data + at + taken);
        }
        at += taken;
    }
    return streams;
}

std::vector<uint8_t> serialise(const Streams& streams)
{
    std::vector<uint8_t> bytes;
    for (const auto& [name, content] : streams) {
        bytes.push_back(static_cast<uint8_t>(name.size()));
        bytes.insert(bytes.end(), name.begin(), name.end());
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<uint8_t>(content.size() >> shift));
        }
        bytes.insert(bytes.end(), content.begin(), content.end());
    }
    return bytes;
}

bool writeCompound(const std::string& path, const Streams& streams)
{
    CompoundFile file;
    if (!file.create(path)) {
        return false;
    }
    std::map<std::string, std::vector<std::pair<std::string, const std::vector<uint8_t>*>>> storages;
    for (const auto& [name, content] : streams) {
        const size_t slash = name.find('/');
        storages[name.substr(0, slash)].emplace_back(name.substr(slash + 1), &content);
    }
    for (const auto& [storage, entries] : storages) {
        if (!file.createStorage(storage, true)) {
            continue;
        }
        for (const auto& [stream, content] : entries) {
            OleStreamFile out;
            if (stream.empty() || !file.createStream(stream, out)) {
                continue;
            }
            if (!content->empty()) {
                out.write(content->data(), content->size());
            }
            out.Close();
        }
        file.closeStorage();
    }
    return file.close();
}

struct Fixture {
    std::unique_ptr<QGuiApplication> application;
    std::unique_ptr<ScopedToolpathManager> toolpaths;  // the job a design's window watches
    std::unique_ptr<ScopedSessionState> session;       // the snap grid and forms a design reads into
    std::unique_ptr<RecordingMessageService> messages;
    std::unique_ptr<TempDir> folder;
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
        const std::vector<uint8_t> bytes = serialise(designfile::streamsOf(file));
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
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    f.application = std::make_unique<QGuiApplication>(*argc, *argv);
    registerView3dClasses();
    f.toolpaths = std::make_unique<ScopedToolpathManager>();
    f.session = std::make_unique<ScopedSessionState>();
    f.messages = std::make_unique<RecordingMessageService>();
    f.folder = std::make_unique<TempDir>();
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
