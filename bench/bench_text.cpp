// A page of text in DejaVu Sans: building the block, its machining outlines
// and its redraw, against a plain loop that only loads and walks the same
// glyphs' outlines through FreeType (what any text code must do at least).

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <memory>
#include <string>

#include "bench/headless_root.h"
#include "cad/cad_view.h"
#include "core/contour_group.h"
#include "text/text_block.h"
#include "text/ttf_font.h"

namespace {
const char* const kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// 50 lines of 70 characters.
std::string pageOfText()
{
    const std::string sentence = "The quick brown fox jumps over the lazy dog; AV Wa To 0123456789. ";
    std::string page;
    for (int line = 0; line < 50; ++line) {
        page += sentence.substr(static_cast<size_t>(line) % 7) + sentence.substr(0, static_cast<size_t>(line) % 7 + 4);
        page += "\n";
    }
    return page;
}

// Counts the points it is asked to draw.
class CountingView : public kxCadView {
public:
    void SetPen(int32_t, bool) override {}
    int32_t GetPenColour() const override { return 0; }
    bool IsPenDotted() const override { return false; }
    int32_t GetSelectionColour() const override { return 0xFF00FF; }
    bool IsSelectionDotted() const override { return true; }
    double GetScale() const override { return 4.0; }
    void DrawPolyline(const std::vector<gePoint2>& points, bool) override { drawn += points.size(); }
    void DrawPixelPolyline(const std::vector<gePoint2>&) override {}
    void DrawMarker(const gePoint2&, int, int32_t, bool, std::optional<int32_t>) override {}
    gePoint2 WorldToPixel(const gePoint2& point) const override { return point; }
    void Invalidate() override {}
    size_t drawn = 0;
};

std::unique_ptr<txtBlock> placedPage()
{
    std::unique_ptr<txtTtfFont> font(txtTtfFont::FromFile(kFontPath, 0, "DejaVu Sans", 400, false, 10.0));
    auto block = std::make_unique<txtBlock>(pageOfText(), *font, 0, 0, gePoint2{1, 0}, false);
    block->PlaceAtHeight(5.0, {10, 280}, 0);
    return block;
}

void BM_PageBuild(benchmark::State& state)
{
    std::unique_ptr<txtTtfFont> font(txtTtfFont::FromFile(kFontPath, 0, "DejaVu Sans", 400, false, 10.0));
    const std::string page = pageOfText();
    for (auto _ : state) {
        txtBlock block(page, *font, 0, 0, {1, 0}, false);
        block.PlaceAtHeight(5.0, {10, 280}, 0);
        benchmark::DoNotOptimize(block.GetLineCount());
    }
}
BENCHMARK(BM_PageBuild)->Unit(benchmark::kMillisecond);

void BM_PageOutlines(benchmark::State& state)
{
    std::unique_ptr<txtBlock> block = placedPage();
    for (auto _ : state) {
        vdContourGroup group(true);
        block->AppendContours(group, 0.01, nullptr);
        benchmark::DoNotOptimize(group.GetCount());
    }
}
BENCHMARK(BM_PageOutlines)->Unit(benchmark::kMillisecond);

void BM_PageRedraw(benchmark::State& state)
{
    std::unique_ptr<txtBlock> block = placedPage();
    CountingView view;
    for (auto _ : state) {
        block->Draw(&view, nullptr, nullptr);
    }
    benchmark::DoNotOptimize(view.drawn);
}
BENCHMARK(BM_PageRedraw)->Unit(benchmark::kMillisecond);

// The reference: FreeType loads every glyph of the page and walks its
// outline, counting the segments, with nothing kept.
void BM_FreeTypeWalkReference(benchmark::State& state)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Init_FreeType(&library);
    FT_New_Face(library, kFontPath, 0, &face);
    const std::string page = pageOfText();
    FT_Outline_Funcs walk{};
    walk.move_to = [](const FT_Vector*, void* count) { ++*static_cast<long*>(count); return 0; };
    walk.line_to = walk.move_to;
    walk.conic_to = [](const FT_Vector*, const FT_Vector*, void* count) { ++*static_cast<long*>(count); return 0; };
    walk.cubic_to = [](const FT_Vector*, const FT_Vector*, const FT_Vector*, void* count) {
        ++*static_cast<long*>(count);
        return 0;
    };
    for (auto _ : state) {
        long segments = 0;
        for (unsigned char code : page) {
            const FT_UInt glyph = FT_Get_Char_Index(face, code);
            if (glyph != 0 && FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0) {
                FT_Outline_Decompose(&face->glyph->outline, &walk, &segments);
            }
        }
        benchmark::DoNotOptimize(segments);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeWalkReference)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv)
{
    return runBenchmarksInHeadlessRoot(&argc, argv,
                                       {{"BM_PageOutlines", "BM_FreeTypeWalkReference"},
                                        {"BM_PageBuild", "BM_FreeTypeWalkReference"}});
}
