#pragma once
// The 3D benches' sheet: 1000 x 600 mm at 0.5 mm cells, 18 mm thick, with a
// grid of pockets 6 mm deep and grooves cut through between them.

#include <memory>

#include "view3d/drawable_relief.h"

namespace benchsheet {

constexpr float kWidthMM = 1000.0f;
constexpr float kHeightMM = 600.0f;
constexpr float kCellMM = 0.5f;
constexpr float kThicknessMM = 18.0f;

inline std::unique_ptr<rlfDrawableRelief> MakeReliefSheet()
{
    const int columns = int(kWidthMM / kCellMM);
    const int rows = int(kHeightMM / kCellMM);
    auto relief = std::make_unique<rlfDrawableRelief>(columns, rows, kWidthMM, kHeightMM);
    relief->SetMaterialZRange(0.0f, kThicknessMM);
    relief->ResetHeights(0.0f, true);
    const auto cut = [&](float x0, float y0, float x1, float y1, float depth) {
        for (int y = int(y0 / kCellMM); y < int(y1 / kCellMM); ++y)
            for (int x = int(x0 / kCellMM); x < int(x1 / kCellMM); ++x)
                relief->SetHeightAt(x, y, depth);
    };
    for (int py = 0; py < 4; ++py)
        for (int px = 0; px < 8; ++px)
            cut(40 + px * 120, 40 + py * 140, 120 + px * 120, 140 + py * 140, -6.0f);
    for (int g = 0; g < 4; ++g)
        cut(20, 30 + g * 140, 980, 33 + g * 140, -kThicknessMM);
    relief->InvalidateZRange();
    return relief;
}

}  // namespace benchsheet
