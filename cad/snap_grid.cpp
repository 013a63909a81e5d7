/*
 * Reads, stores and draws the snap grid, with every value living in one session record instead of
 * in the object. Construction fills that record from the profile, Serialize exchanges it with a
 * design, and the snapping and drawing methods read it afresh on each call. SnapPoint rounds each
 * coordinate with RoundToGrid and accepts the result only near the raw point. Draw asks MarkerStep
 * how many grid points to skip, then uses the same rounding for its first marker, so that markers
 * fall on points that snapping can reach.
 */
#include "cad/snap_grid.h"

#include <cmath>
#include <cstdint>

#include <QPoint>

#include "cad/view.h"
#include "core/app_profile.h"
#include "core/session_state.h"
#include "platform/app_services.h"
#include "platform/archive.h"

BRANTOL_IMPLEMENT_PERSISTENT(kxSnapGrid, PersistentObject, 1)

namespace {

SessionState::SnapGrid& settings()
{
    return sessionState().snapGrid;
}

}  // namespace

bool kxSnapGrid::IsVisible()
{
    return settings().visible;
}

void kxSnapGrid::SetVisible(bool visible)
{
    settings().visible = visible;
}

bool kxSnapGrid::IsSnapOn()
{
    return settings().snap;
}

void kxSnapGrid::SetSnapOn(bool snap)
{
    settings().snap = snap;
}

double kxSnapGrid::GetSpacing()
{
    return settings().spacing;
}

void kxSnapGrid::SetSpacing(double spacing)
{
    settings().spacing = spacing;
}

namespace {

constexpr const char* kSection = "kxSnapGrid";
// Beyond this many rows or columns the grid is not drawn: a spacing that
// small against the view would mark nothing visible anyway.
constexpr double kMaxGridLines = 1e9;

// SetSpacing, the profile and a design record store any number unchecked, so snapping and drawing
// test the spacing here before dividing by it.
bool usableSpacing(double spacing) { return std::isfinite(spacing) && spacing > 0.0; }

}  // namespace

kxSnapGrid::kxSnapGrid()
{
    const bool metric = appIsMetric();
    // The unit default has to be in place before the profile is read below, because the present
    // value serves as the fallback there.
    if (settings().spacing == 0.0) {
        settings().spacing = metric ? 5.0 : 0.25;
    }
    WriteAppProfileInt(kSection, "kxSnapGridVersion", 1);
    settings().visible = GetAppProfileBool(kSection, "kxSnapGridVisible", settings().visible);
    settings().snap = GetAppProfileBool(kSection, "kxSnapGridDoSnap", settings().snap);
    // Each unit system has its own key, so a spacing saved in millimetres is not read back as
    // inches.
    settings().spacing =
        GetAppProfileDouble(kSection, metric ? "kxSnapGridSpacingMM" : "kxSnapGridSpacingInches", settings().spacing);
}

void kxSnapGrid::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << int32_t(1) << settings().visible << settings().snap << settings().spacing;
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version > 1) {
        throwWrongVersion("kxSnapGrid::Serialize");
    }
    // The fields go through locals so that an exception during reading leaves the shared settings
    // as they were.
    bool visible = false;
    bool snap = false;
    double spacing = 0.0;
    archive >> visible >> snap >> spacing;
    settings().visible = visible;
    settings().snap = snap;
    settings().spacing = spacing;
}

bool kxSnapGrid::IsSnapping() const
{
    return settings().snap && usableSpacing(settings().spacing);
}

double kxSnapGrid::RoundToGrid(double value, int every)
{
    const double step = settings().spacing * (every > 0 ? every : 1);
    if (step == 0.0 || !std::isfinite(step)) {
        return value;
    }
    // Working on the magnitude makes halves round away from zero: with spacing 5, -7.5 leaves
    // remainder 2.5, becomes 10 and returns as -10.
    const double magnitude = std::fabs(value);
    const double remainder = std::fmod(magnitude, std::fabs(step));
    double rounded = magnitude - remainder;
    if (remainder >= std::fabs(step) * 0.5) {
        rounded += std::fabs(step);
    }
    return value < 0.0 ? -rounded : rounded;
}

bool kxSnapGrid::SnapPoint(const gePoint2& raw, double tolerance, gePoint2& out) const
{
    if (!IsSnapping()) {
        return false;
    }
    const gePoint2 candidate{RoundToGrid(raw.x, 1), RoundToGrid(raw.y, 1)};
    if (!candidate.IsWithin(raw, tolerance)) {
        return false;
    }
    out = candidate;
    return true;
}

int kxSnapGrid::MarkerStep(double scale, double spacing)
{
    if (!usableSpacing(spacing) || !(scale > 0.0)) {
        return 1;
    }
    const double minimum = kMarkerSpacingPixels / scale;
    if (spacing >= minimum) {
        return 1;
    }
    // Rounds to the nearest count, so the gap can fall somewhat below the minimum. At scale 2 and
    // spacing 5 the minimum is 12.5 units, 12.5 / 5 + 0.5 gives 3, and markers stand 30 pixels
    // apart.
    const double every = std::floor(minimum / spacing + 0.5);
    if (every >= kMaxGridLines) {
        return static_cast<int>(kMaxGridLines);
    }
    return every < 1.0 ? 1 : static_cast<int>(every);
}

void kxSnapGrid::Draw(kxCadImageView* view) const
{
    if (view == nullptr || !settings().visible || !usableSpacing(settings().spacing)) {
        return;
    }
    const geBox2& box = view->GetVisibleBox();
    if (box.IsEmpty()) {
        return;
    }
    const double rowsValue = std::floor(box.Height() / settings().spacing) + 1.0;
    const double columnsValue = std::floor(box.Width() / settings().spacing) + 1.0;
    // Written as negated comparisons so that a NaN count also stops here, before the casts to
    // integer.
    if (!(rowsValue < kMaxGridLines) || !(columnsValue < kMaxGridLines)) {
        return;
    }
    const auto rows = static_cast<int64_t>(rowsValue);
    const auto columns = static_cast<int64_t>(columnsValue);
    const int every = MarkerStep(view->GetScale(), settings().spacing);
    const double firstX = RoundToGrid(box.minX, every);
    const double firstY = RoundToGrid(box.minY, every);

    const int32_t oldColour = view->GetPenColour();
    const bool oldDotted = view->IsPenDotted();
    view->SetPen(kMarkerColour, false);
    // The loops count grid points, not markers, so stepping by every keeps each marker on a
    // multiple of spacing x every.
    for (int64_t i = 0; i < rows; i += every) {
        for (int64_t j = 0; j < columns; j += every) {
            const gePoint2 world{firstX + static_cast<double>(j) * settings().spacing,
                                 firstY + static_cast<double>(i) * settings().spacing};
            const QPoint p = view->WorldToPixelPoint(world);
            const QPoint cross[5] = {{p.x() - 1, p.y()}, {p.x() + 1, p.y()}, p, {p.x(), p.y() + 1},
                                     {p.x(), p.y() - 1}};
            view->DrawPixelPolyline(cross, 5, false);
        }
    }
    view->SetPen(oldColour, oldDotted);
}
