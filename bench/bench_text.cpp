// A page of text in DejaVu Sans: building the block and its machining
// outlines, against a plain loop that only loads the same glyphs through
// FreeType and collects their outlines' pieces, placed (what any text code
// must do at least), and against the fair one: the same loop keeping each
// glyph's pieces once loaded, as ours keeps outlines in the font; building and outlines run on one pinned thread and are
// compared by CPU time, so other work on the machine weighs little. And its
// redraw in the 2D view, against a plain QPainter program drawing the same
// outlines.

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "bench/headless_root.h"
#include "bench/pinned_thread.h"
#include "bench/text_page.h"
#include "bench/view_bench_document.h"
#include "cad/cad_layer.h"
#include "cad/cad_view.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "text/text_block.h"
#include "text/ttf_font.h"

namespace {

std::unique_ptr<txtBlock> placedPage()
{
    std::unique_ptr<txtTtfFont> font(txtTtfFont::FromFile(kBenchFontPath, 0, "DejaVu Sans", 400, false, 10.0));
    auto block = std::make_unique<txtBlock>(benchPageOfText(), *font, 0, 0, gePoint2{1, 0}, false);
    block->PlaceAtHeight(5.0, {10, 280}, 0);
    return block;
}

void BM_PageBuild(benchmark::State& state)
{
    PinnedThread pinned;
    std::unique_ptr<txtTtfFont> font(txtTtfFont::FromFile(kBenchFontPath, 0, "DejaVu Sans", 400, false, 10.0));
    const std::string page = benchPageOfText();
    for (auto _ : state) {
        txtBlock block(page, *font, 0, 0, {1, 0}, false);
        block.PlaceAtHeight(5.0, {10, 280}, 0);
        benchmark::DoNotOptimize(block.GetLineCount());
    }
}
BENCHMARK(BM_PageBuild)->Unit(benchmark::kMillisecond);

// Whether the outlines are the fair reference's pieces (below), with the
// reason when not.
bool outlinesMatchCachingWalk(const vdContourGroup& outlines, std::string& why);

void BM_PageOutlines(benchmark::State& state)
{
    PinnedThread pinned;
    std::unique_ptr<txtBlock> block = placedPage();
    {
        vdContourGroup outlines(true);
        block->AppendContours(outlines, 0.01, nullptr);
        std::string why;
        if (!outlinesMatchCachingWalk(outlines, why)) {
            state.SkipWithError(("the outlines are not the reference's pieces: " + why).c_str());
            return;
        }
    }
    for (auto _ : state) {
        vdContourGroup group(true);
        block->AppendContours(group, 0.01, nullptr);
        benchmark::DoNotOptimize(group.GetCount());
    }
    // Counted once, outside the timing: the references count their pieces
    // for nothing.
    vdContourGroup group(true);
    block->AppendContours(group, 0.01, nullptr);
    long spans = 0;
    for (const vdContour* contour : group.GetContours()) {
        spans += contour->GetSpanCount();
    }
    state.counters["spans"] = static_cast<double>(spans);
}
BENCHMARK(BM_PageOutlines)->Unit(benchmark::kMillisecond);

// The page painted whole by the 2D view into its 1920 x 1080 image, the
// view showing the whole page (a repaint after a zoom to it); its image
// fingerprint is printed on standard error.
constexpr int kViewWidth = 1920;
constexpr int kViewHeight = 1080;

struct PaintedPage {
    PaintedPage() : view(&document, nullptr)
    {
        std::unique_ptr<txtBlock> block = placedPage();
        vdContourGroup outlines(true);
        block->AppendContours(outlines, 0.01, nullptr);
        for (vdContour* contour : outlines.GetContours())
            appendContourToPath(*contour, path);
        auto* layer = new kxCadLayer("Text");
        document.layers.AddLayer(layer, -1);
        const geBox2 bounds = block->GetBounds();
        layer->AddObject(block.release());
        document.view = &view;
        view.SetViewSize(kViewWidth, kViewHeight);
        view.ZoomToBox(bounds, kxCadImageView::kZoomBorder);
    }
    ~PaintedPage() { document.view = nullptr; }
    BenchDrawingDocument document;
    kxCadImageView view;
    QPainterPath path;
};

void BM_PageRedraw(benchmark::State& state)
{
    PaintedPage page;
    for (auto _ : state) {
        page.view.PaintAll();
        benchmark::DoNotOptimize(page.view.GetImage().constBits());
    }
    std::cerr << "page image fingerprint " << std::hex << imageFingerprint(page.view.GetImage()) << std::dec << "\n";
}
BENCHMARK(BM_PageRedraw)->Unit(benchmark::kMillisecond)->UseRealTime();

// Its reference: the page's outlines as one QPainterPath (curves as curves)
// painted by QPainter into an image of the same size through the same
// transform and cosmetic pen.
void BM_PageRedrawQPainterReference(benchmark::State& state)
{
    PaintedPage page;
    QImage image(kViewWidth, kViewHeight, QImage::Format_RGB32);
    const gePoint2 topLeft = page.view.PixelToWorld(QPoint(0, 0));
    for (auto _ : state) {
        paintReferenceFrame(image, page.path, topLeft, page.view.GetScale());
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PageRedrawQPainterReference)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the least any text code must do for the page. FreeType
// loads every glyph (unscaled, unhinted, as ours are loaded) and its outline
// is walked into pieces (lines, conic and cubic curves) placed on the page in
// drawing units, kept in one vector that the next page reuses.
struct ReferencePiece {
    int kind = 0;  // 1 line, 2 conic, 3 cubic
    double points[6] = {};  // controls, then the end
};

struct ReferenceWalk {
    std::vector<ReferencePiece> pieces;
    double scale = 1.0;
    double penX = 0.0;
    double baseY = 0.0;

    void Add(int kind, std::initializer_list<const FT_Vector*> points)
    {
        ReferencePiece piece;
        piece.kind = kind;
        int at = 0;
        for (const FT_Vector* point : points) {
            piece.points[at++] = penX + static_cast<double>(point->x) * scale;
            piece.points[at++] = baseY + static_cast<double>(point->y) * scale;
        }
        pieces.push_back(piece);
    }
};

void BM_FreeTypeWalkReference(benchmark::State& state)
{
    PinnedThread pinned;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Init_FreeType(&library);
    FT_New_Face(library, kBenchFontPath, 0, &face);
    const std::string page = benchPageOfText();
    FT_Outline_Funcs walk{};
    walk.move_to = [](const FT_Vector*, void*) { return 0; };
    walk.line_to = [](const FT_Vector* to, void* user) {
        static_cast<ReferenceWalk*>(user)->Add(1, {to});
        return 0;
    };
    walk.conic_to = [](const FT_Vector* control, const FT_Vector* to, void* user) {
        static_cast<ReferenceWalk*>(user)->Add(2, {control, to});
        return 0;
    };
    walk.cubic_to = [](const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user) {
        static_cast<ReferenceWalk*>(user)->Add(3, {control1, control2, to});
        return 0;
    };
    ReferenceWalk pieces;
    // The 5-unit capital height of the placed page.
    pieces.scale = 5.0 / 1493.0;
    constexpr FT_Int32 kFlags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
    for (auto _ : state) {
        pieces.pieces.clear();
        pieces.penX = 10.0;
        pieces.baseY = 280.0;
        for (unsigned char code : page) {
            if (code == '\n') {
                pieces.penX = 10.0;
                pieces.baseY -= 7.5;
                continue;
            }
            const FT_UInt glyph = FT_Get_Char_Index(face, code);
            if (glyph != 0 && FT_Load_Glyph(face, glyph, kFlags) == 0) {
                FT_Outline_Decompose(&face->glyph->outline, &walk, &pieces);
                pieces.penX += static_cast<double>(face->glyph->metrics.horiAdvance) * pieces.scale;
            }
        }
        benchmark::DoNotOptimize(pieces.pieces.data());
        benchmark::ClobberMemory();
    }
    state.counters["pieces"] = static_cast<double>(pieces.pieces.size());
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeWalkReference)->Unit(benchmark::kMillisecond);

// The fair reference: a walk that, like ours, keeps what it loaded. Each
// character's pieces (in font units) and advance are loaded through FreeType
// once, the first time the character is met, and kept by the walk; every
// page then only places the kept pieces, as the walk above does, giving the
// same pieces.
struct CachedGlyph {
    bool loaded = false;
    std::vector<ReferencePiece> pieces;  // font units, pen at the origin
    double advance = 0.0;                // font units
    // Where each contour's pieces begin (only the check below reads them).
    std::vector<size_t> contourStarts;
};

struct CachingWalk {
    FT_Face face = nullptr;
    CachedGlyph glyphs[256];

    const CachedGlyph& Glyph(unsigned char code)
    {
        CachedGlyph& glyph = glyphs[code];
        if (glyph.loaded)
            return glyph;
        glyph.loaded = true;
        FT_Outline_Funcs walk{};
        walk.move_to = [](const FT_Vector*, void* user) {
            CachedGlyph& loading = *static_cast<CachingWalk*>(user)->m_loading;
            loading.contourStarts.push_back(loading.pieces.size());
            return 0;
        };
        walk.line_to = [](const FT_Vector* to, void* user) {
            static_cast<CachingWalk*>(user)->Keep(1, {to});
            return 0;
        };
        walk.conic_to = [](const FT_Vector* control, const FT_Vector* to, void* user) {
            static_cast<CachingWalk*>(user)->Keep(2, {control, to});
            return 0;
        };
        walk.cubic_to = [](const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user) {
            static_cast<CachingWalk*>(user)->Keep(3, {control1, control2, to});
            return 0;
        };
        constexpr FT_Int32 kFlags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
        const FT_UInt index = FT_Get_Char_Index(face, code);
        m_loading = &glyph;
        if (index != 0 && FT_Load_Glyph(face, index, kFlags) == 0) {
            FT_Outline_Decompose(&face->glyph->outline, &walk, this);
            glyph.advance = static_cast<double>(face->glyph->metrics.horiAdvance);
        }
        m_loading = nullptr;
        return glyph;
    }

    void Keep(int kind, std::initializer_list<const FT_Vector*> points)
    {
        ReferencePiece piece;
        piece.kind = kind;
        int at = 0;
        for (const FT_Vector* point : points) {
            piece.points[at++] = static_cast<double>(point->x);
            piece.points[at++] = static_cast<double>(point->y);
        }
        m_loading->pieces.push_back(piece);
    }

private:
    CachedGlyph* m_loading = nullptr;
};

void BM_CachingWalkReference(benchmark::State& state)
{
    PinnedThread pinned;
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    CachingWalk cache;
    FT_New_Face(library, kBenchFontPath, 0, &cache.face);
    const std::string page = benchPageOfText();
    std::vector<ReferencePiece> pieces;
    // The 5-unit capital height of the placed page.
    const double scale = 5.0 / 1493.0;
    for (auto _ : state) {
        pieces.clear();
        double penX = 10.0;
        double baseY = 280.0;
        for (unsigned char code : page) {
            if (code == '\n') {
                penX = 10.0;
                baseY -= 7.5;
                continue;
            }
            const CachedGlyph& glyph = cache.Glyph(code);
            for (const ReferencePiece& kept : glyph.pieces) {
                ReferencePiece placed;
                placed.kind = kept.kind;
                const int count = kept.kind * 2;
                for (int at = 0; at < count; at += 2) {
                    placed.points[at] = penX + kept.points[at] * scale;
                    placed.points[at + 1] = baseY + kept.points[at + 1] * scale;
                }
                pieces.push_back(placed);
            }
            penX += glyph.advance * scale;
        }
        benchmark::DoNotOptimize(pieces.data());
        benchmark::ClobberMemory();
    }
    state.counters["pieces"] = static_cast<double>(pieces.size());
    FT_Done_Face(cache.face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_CachingWalkReference)->Unit(benchmark::kMillisecond);

// The check: contour by contour, in order, ours and the reference's pieces
// one for one, a line for a line and a cubic for a conic (the exact cubic of
// it), their points the same within the rounding of the midpoints that
// FreeType takes between two controls in whole font units. Only the place of
// each glyph may differ (ours is kerned and placed by its ink, the walk's by
// the pen alone), so each contour is compared after the move that puts its
// first end on the reference's.
bool outlinesMatchCachingWalk(const vdContourGroup& outlines, std::string& why)
{
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    CachingWalk cache;
    FT_New_Face(library, kBenchFontPath, 0, &cache.face);
    const double scale = 5.0 / 1493.0;
    // A font unit on the page, and rounding.
    const double tolerance = scale * (1.0 + 1e-9);
    std::vector<std::vector<ReferencePiece>> contours;
    for (unsigned char code : benchPageOfText()) {
        if (code == '\n')
            continue;
        const CachedGlyph& glyph = cache.Glyph(code);
        for (size_t c = 0; c < glyph.contourStarts.size(); ++c) {
            const size_t end = c + 1 < glyph.contourStarts.size() ? glyph.contourStarts[c + 1] : glyph.pieces.size();
            std::vector<ReferencePiece> contour;
            for (size_t k = glyph.contourStarts[c]; k < end; ++k) {
                ReferencePiece placed = glyph.pieces[k];
                for (double& value : placed.points)
                    value *= scale;
                contour.push_back(placed);
            }
            contours.push_back(std::move(contour));
        }
    }
    FT_Done_Face(cache.face);
    FT_Done_FreeType(library);
    const auto near = [&](const gePoint2& a, const gePoint2& b) {
        return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance;
    };
    if (outlines.GetCount() != static_cast<int>(contours.size())) {
        why = std::to_string(outlines.GetCount()) + " contours, the reference " + std::to_string(contours.size());
        return false;
    }
    size_t index = 0;
    for (const vdContour* contour : outlines.GetContours()) {
        const std::vector<ReferencePiece>& reference = contours[index];
        const std::string where = "contour " + std::to_string(index);
        ++index;
        if (contour->GetSpanCount() != static_cast<int>(reference.size())) {
            why = where + ": " + std::to_string(contour->GetSpanCount()) + " spans, the reference " +
                  std::to_string(reference.size()) + " pieces";
            return false;
        }
        size_t k = 0;
        gePoint2 move;
        for (const vdSpan* span : contour->GetSpans()) {
            const ReferencePiece& piece = reference[k];
            const int last = 2 * (piece.kind - 1);
            const gePoint2 end{piece.points[last], piece.points[last + 1]};
            if (k == 0)
                move = span->end.XY() - end;
            const std::string at = where + " piece " + std::to_string(k);
            ++k;
            if (!near(span->end.XY(), end + move)) {
                why = at + ": its end is off";
                return false;
            }
            if (piece.kind == 1 && span->GetCurveKind() == 0)
                continue;
            if (piece.kind != 2 || span->GetCurveKind() != 2) {
                why = at + ": kind " + std::to_string(span->GetCurveKind()) + " for the reference's " +
                      std::to_string(piece.kind);
                return false;
            }
            const gePoint2 control = gePoint2{piece.points[0], piece.points[1]} + move;
            const gePoint2 start = span->start.XY();
            const gePoint2 finish = span->end.XY();
            if (!near(span->GetControlPoint(0), start + (control - start) * (2.0 / 3.0)) ||
                !near(span->GetControlPoint(1), finish + (control - finish) * (2.0 / 3.0))) {
                why = at + ": its controls are off";
                return false;
            }
        }
    }
    return true;
}
}  // namespace

int main(int argc, char** argv)
{
    // The redraw paints with QPainter, which needs the GUI application
    // (offscreen, no display).
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    return runBenchmarksInHeadlessRoot(&argc, argv,
                                       {{"BM_PageOutlines", "BM_CachingWalkReference", true},
                                        {"BM_PageBuild", "BM_CachingWalkReference", true},
                                        {"BM_PageOutlines", "BM_FreeTypeWalkReference", true},
                                        {"BM_PageBuild", "BM_FreeTypeWalkReference", true},
                                        {"BM_PageRedraw", "BM_PageRedrawQPainterReference"}});
}
