// Joining pieces back into contours: a sheet of rounded parts cut into one-
// span pieces, shuffled and partly reversed, as the join form receives a
// user's exploded vectors (millimetres, tolerance 0.01); the same spans
// in their own direction; and the spans in the order they follow each
// other, handed over one by one as an offset walk does.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "bench/headless_root.h"
#include "core/contour.h"
#include "core/contour_rejoiner.h"

namespace {

constexpr double kBulge = 0.41421356237309503;  // a quarter circle

// Every span of every part as a contour of its own, in shuffled order or
// as they follow each other.
std::vector<std::unique_ptr<vdContour>> pieces(int columns, int rows, bool reverseSome, bool shuffle = true)
{
    std::vector<std::unique_ptr<vdContour>> result;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const double x = column * 50.0;
            const double y = row * 40.0;
            const double w = 45.0;
            const double h = 35.0;
            const double r = 5.0;
            const gePoint2 corners[] = {{x + r, y},         {x + w - r, y},     {x + w, y + r},
                                        {x + w, y + h - r}, {x + w - r, y + h}, {x + r, y + h},
                                        {x, y + h - r},     {x, y + r}};
            for (int i = 0; i < 8; ++i) {
                auto piece = std::make_unique<vdContour>(-1, 0.01);
                const gePoint2& from = corners[i];
                const gePoint2& to = corners[(i + 1) % 8];
                if (i % 2 == 0) {
                    piece->AddLine2D(from, to);
                } else {
                    piece->AddArc2D(from, to, kBulge);
                }
                result.push_back(std::move(piece));
            }
        }
    }
    std::mt19937 random(3);
    if (shuffle) {
        std::shuffle(result.begin(), result.end(), random);
    }
    if (reverseSome) {
        for (size_t i = 0; i < result.size(); i += 3) {
            result[i]->Reverse();
        }
    }
    return result;
}

void BM_RejoinShuffledPieces(benchmark::State& state)
{
    const bool likeEnds = state.range(0) != 0;
    const int parts = 40 * 25;
    int closed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto input = pieces(40, 25, likeEnds);
        vdContourRejoiner rejoiner;
        for (auto& piece : input) {
            rejoiner.AddContour(piece.release());
        }
        state.ResumeTiming();
        if (!rejoiner.Rejoin(0.01, likeEnds, nullptr, !likeEnds)) {
            state.SkipWithError("rejoin failed");
            return;
        }
        closed = rejoiner.GetClosedCount();
    }
    if (closed != parts) {
        state.SkipWithError("not every part closed");
    }
    state.counters["closed"] = closed;
    state.SetItemsProcessed(state.iterations() * parts * 8);
}
// 0: the offset creator's mode (pieces in their own direction); 1: the join form's.
BENCHMARK(BM_RejoinShuffledPieces)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);


void BM_RejoinHeldSpansInOrder(benchmark::State& state)
{
    const int shapes = 40 * 25;
    int closed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto input = pieces(40, 25, false, false);
        vdContourRejoiner rejoiner;
        state.ResumeTiming();
        for (auto& piece : input) {
            if (!rejoiner.AddPiece(piece)) {
                rejoiner.AddContour(piece.release());
            }
        }
        if (!rejoiner.Rejoin(0.01, false, nullptr, true)) {
            state.SkipWithError("rejoin failed");
            return;
        }
        closed = rejoiner.GetClosedCount();
    }
    if (closed != shapes) {
        state.SkipWithError("not every shape closed");
    }
    state.counters["closed"] = closed;
    state.SetItemsProcessed(state.iterations() * shapes * 8);
}
BENCHMARK(BM_RejoinHeldSpansInOrder)->Unit(benchmark::kMillisecond);

}  // namespace

BRANTOL_BENCHMARK_MAIN()
