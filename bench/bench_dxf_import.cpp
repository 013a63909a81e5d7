// Importing DXF drawings into a design, against a plain dxflib read of the
// same file that keeps what it reads: a drawing of a million separate LINEs,
// and a chain of 80,000 LINE pieces, each starting where the one before
// ended, that the import joins into one object.

#include <benchmark/benchmark.h>

#include <dl_creationadapter.h>
#include <dl_dxf.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/headless_root.h"
#include "cad/cad_engine.h"
#include "cad/cad_engine_entities.h"
#include "cad/cad_layer.h"
#include "cad/cad_layer_manager.h"
#include "cad/cad_tool.h"
#include "cad/drawing_document.h"
#include "cad/selection_list.h"
#include "cad/undo_manager.h"
#include "core/box2.h"
#include "platform/services.h"

namespace {

constexpr int kSeparateLines = 1'000'000;
constexpr int kChainPieces = 80'000;

// A design with nothing but what an import touches.
class ImportDocument : public kxDrawingDocument {
public:
    kxCadLayerManager& GetLayerManager() override { return layers; }
    kxSelectionList& GetSelection() override { return selection; }
    kxCadToolList& GetToolList() override { return tools; }
    bool AddUndoState(std::unique_ptr<umUndoRedoState> state) override { return state != nullptr; }
    void SelectSelectTool(int, bool) override {}
    bool IsSelectToolActive(int*) override { return false; }
    void ClearSelectionAndUpdate() override { selection.RemoveAll(); }
    kxCadImageView* GetFirstView() override { return nullptr; }

    kxCadLayerManager layers;
    kxSelectionList selection;
    kxCadToolList tools;
};

void writeLine(std::FILE* out, double x1, double y1, double x2, double y2)
{
    std::fprintf(out, "  0\nLINE\n  8\n0\n 10\n%.4f\n 20\n%.4f\n 30\n0.0\n 11\n%.4f\n 21\n%.4f\n 31\n0.0\n", x1, y1, x2,
                 y2);
}

struct Drawings {
    std::filesystem::path folder;
    std::filesystem::path lines;
    std::filesystem::path chain;

    Drawings()
    {
        folder = std::filesystem::temp_directory_path() / ("brantol-bench-dxf-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        lines = folder / "lines.dxf";
        chain = folder / "chain.dxf";
        std::mt19937 random(7);
        std::uniform_real_distribution<double> coordinate(0, 1000);
        std::FILE* out = std::fopen(lines.c_str(), "w");
        std::fputs("  0\nSECTION\n  2\nENTITIES\n", out);
        for (int i = 0; i < kSeparateLines; ++i) {
            writeLine(out, coordinate(random), coordinate(random), coordinate(random), coordinate(random));
        }
        std::fputs("  0\nENDSEC\n  0\nEOF\n", out);
        std::fclose(out);
        // A zigzag: every piece turns from the one before, none goes straight back.
        out = std::fopen(chain.c_str(), "w");
        std::fputs("  0\nSECTION\n  2\nENTITIES\n", out);
        for (int i = 0; i < kChainPieces; ++i) {
            writeLine(out, i * 0.5, (i % 2) * 0.5, (i + 1) * 0.5, ((i + 1) % 2) * 0.5);
        }
        std::fputs("  0\nENDSEC\n  0\nEOF\n", out);
        std::fclose(out);
    }
    ~Drawings()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    const std::filesystem::path& of(int64_t which) const { return which == 0 ? lines : chain; }
};

const Drawings& drawings()
{
    static const Drawings made;
    return made;
}

// The process's peak memory over a run: the kernel's high-water mark, set
// back to what the process holds now (with freed memory handed back first)
// when a run starts, and read in megabytes when it ends.
void startPeakMemory()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

double peakMemoryMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024;
        }
    }
    return 0;
}

// dxflib on its own, keeping each line it reads.
class KeepLines : public DL_CreationAdapter {
public:
    void addLine(const DL_LineData& data) override { lines.push_back(data); }
    std::vector<DL_LineData> lines;
};

void BM_PlainDxflibRead(benchmark::State& state)
{
    const std::filesystem::path& path = drawings().of(state.range(0));
    size_t read = 0;
    startPeakMemory();
    for (auto _ : state) {
        std::ifstream stream(path, std::ios::binary);
        KeepLines keep;
        DL_Dxf dxf;
        dxf.in(stream, &keep);
        read = keep.lines.size();
        benchmark::DoNotOptimize(keep.lines.data());
    }
    state.counters["lines"] = static_cast<double>(read);
    state.counters["peak_MB"] = peakMemoryMegabytes();
}

// The program's own import: engine, expansion, contours, joining, layers.
void BM_ImportDrawing(benchmark::State& state)
{
    const std::filesystem::path& path = drawings().of(state.range(0));
    const bool undo = state.range(1) != 0;
    kxCadEngine engine;
    ScopedService<veCadEngineAccess> installed(&engine);
    int objects = 0;
    startPeakMemory();
    for (auto _ : state) {
        auto document = std::make_unique<ImportDocument>();
        kxCadDrawingImporter importer(*document, engine);
        geBox2 box;
        if (!importer.ImportCadEngineFile(path.string(), &box, undo, true)) {
            state.SkipWithError("the import failed");
            break;
        }
        objects = 0;
        for (kxCadLayer* layer : document->layers.GetLayers()) {
            objects += layer->GetObjects().GetCount();
        }
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    state.counters["objects"] = objects;
    state.counters["peak_MB"] = peakMemoryMegabytes();
}

// The drawing (0: a million separate lines; 1: a chain of 80,000 pieces) and
// the kind of import (0: opening the file; 1: the Import command, with undo
// and the new objects selected), which the plain read does not have. CPU
// time is the whole process's: the import reads the file on a worker thread.
void drawingsAndImports(benchmark::internal::Benchmark* bench)
{
    bench->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();
}
BENCHMARK(BM_PlainDxflibRead)->Apply(drawingsAndImports);
BENCHMARK(BM_ImportDrawing)->Apply(drawingsAndImports);

}  // namespace

int main(int argc, char** argv)
{
    return runBenchmarksInHeadlessRoot(&argc, argv, {{"BM_ImportDrawing", "BM_PlainDxflibRead", true}});
}
