// Holding tabs: stretches of a tool-centre contour made of tab lines, over
// which the cut is raised so the part stays attached to the sheet.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/contour.h"
#include "core/contour_carriage.h"
#include "core/holding_tabs.h"
#include "core/tab_line_span.h"

namespace {

// A tab never covers more than this share of its contour.
constexpr double kTabMaxShareOfContour = 0.9;
// A stretch shorter than this (in length and in parameter) is not worth a tab.
constexpr double kTabMinStretchLength = 0.001;
constexpr double kTabMinStretchParameter = 0.01;
// A stretch covering more than this share of a span takes the whole span.
constexpr double kTabWholeSpanShare = 0.99;
// Parameters this close to a span's ends count as the end itself.
constexpr double kTabEndParameter = 0.0001;
// A ramped run is split where it passes its middle, unless its piece starts
// or ends this close to the middle.
constexpr double kTabMiddleLow = 0.49;
constexpr double kTabMiddleHigh = 0.51;

bool isTab(const vdSpan* span)
{
    return span != nullptr && span->type == vdSpanTabLine;
}

}  // namespace

// Height share at fraction f of a run's length: it climbs to 1 at the middle and falls back, so
// 0.25 and 0.75 both give 0.5. An f that rounding pushes just past 1 gives 0, the same as the end
// itself.
double vdTabRampFraction(double f)
{
    if (f < 0.0 || f > 1.0) {
        return 0.0;
    }
    if (f <= 0.5) {
        return 2 * f;
    }
    return 1.0 - 2 * (f - 0.5);
}

// Finds the contour point for the given point, walks half the tab length each way from it, and
// converts the spans between the two ends to tab lines. The spans are only marked as tabs here;
// ShapeTabs later gives them their ramps or walls.
bool vdContour::AddTab(const gePoint2& point, double tabLength, double tabHeight,
                       double snapDistance)
{
    // Written as !(x > 0) so that a NaN length or height is refused too.
    if (m_spans.empty() || point.IsUnset() || !(tabLength > 0.0) || !(tabHeight > 0.0)) {
        return false;
    }
    const double contourLength = GetLength();
    vdContourCarriage centre(this, point);
    gePoint2 onContour = centre.GetPoint(this);
    if (onContour.IsUnset() ||
        (onContour - point).LengthSquared() > snapDistance * snapDistance) {
        return false;
    }
    // On a contour 100 long, a tab of 120 is cut to 90, so each end lies 45 from the centre.
    const double half = std::min(tabLength, kTabMaxShareOfContour * contourLength) / 2;
    vdContourCarriage back(centre);
    vdContourCarriage forward(centre);
    if (!back.Move(this, -half) || !forward.Move(this, half)) {
        return false;
    }
    vdSpan* backSpan = GetSpanByIndex(back.GetSpanIndex());
    vdSpan* forwardSpan = GetSpanByIndex(forward.GetSpanIndex());
    if (backSpan == nullptr || forwardSpan == nullptr) {
        return false;
    }
    const double backParameter = back.GetParameter();
    const double forwardParameter = forward.GetParameter();
    // With the back end at or before the forward end, the tab lies inside one span. The opposite
    // order on one span means that the tab went round the contour, which is handled further down.
    if (backSpan == forwardSpan && backParameter <= forwardParameter) {
        return TabSpanRange(backSpan, backParameter, forwardParameter, tabHeight);
    }
    // The tab runs from the back end's span forward to the forward end's span.
    // Splitting a span only replaces that span, so the others stay valid; the
    // spans are listed before any is touched.
    const int spanCount = GetSpanCount();
    const bool cyclic = IsClosed() && !IsPoint();
    std::vector<vdSpan*> between;
    vdSpanPosition position = FindSpanPosition(backSpan);
    // Starts at the span after the back one, so that a wrapped tab goes once round before it meets
    // its own span again.
    GetNextSpan(position);
    int steps = 0;
    while (true) {
        if (!position) {
            if (!cyclic) {
                return false;
            }
            position = GetHeadPosition();
        }
        vdSpan* span = GetSpanAt(position);
        if (span == forwardSpan) {
            break;
        }
        // Ends the walk if the forward span is never met.
        if (++steps > 2 * spanCount) {
            return false;
        }
        between.push_back(span);
        GetNextSpan(position);
    }
    if (backSpan == forwardSpan) {
        // The tab wraps round the contour and both ends fall on one span: lay
        // the back part first, then the rest of the tab on the span's first piece.
        vdSpan* rest = nullptr;
        // Over this share TabSpanRange converts the whole span and deletes it. The front part is
        // then already tab, and no first piece is left to work on.
        const bool wholeSpan = 1.0 - backParameter > kTabWholeSpanShare;
        if (!TabSpanRange(backSpan, backParameter, 1.0, tabHeight, &rest)) {
            return false;
        }
        for (vdSpan* span : between) {
            if (!TabSpanRange(span, 0.0, 1.0, tabHeight)) {
                return false;
            }
        }
        if (wholeSpan || rest == nullptr) {
            return true;
        }
        // The first piece covers 0 to backParameter of the old span, so the forward end is
        // rescaled to it: with the back end at 0.8 and the forward end at 0.2, the cut falls at
        // 0.2 / 0.8 = 0.25.
        return TabSpanRange(rest, 0.0, forwardParameter / backParameter, tabHeight);
    }
    if (!TabSpanRange(backSpan, backParameter, 1.0, tabHeight)) {
        return false;
    }
    for (vdSpan* span : between) {
        if (!TabSpanRange(span, 0.0, 1.0, tabHeight)) {
            return false;
        }
    }
    return TabSpanRange(forwardSpan, 0.0, forwardParameter, tabHeight);
}

// Turns the part of a span from t0 to t1 into tab, splitting off what lies outside. Through
// leading the caller gets the plain piece before t0, the untouched span when the stretch is too
// short, or null when no such piece was cut. After a split or conversion the caller's span pointer
// must not be used again.
bool vdContour::TabSpanRange(vdSpan* span, double t0, double t1, double height, vdSpan** leading)
{
    if (leading != nullptr) {
        *leading = nullptr;
    }
    if (span == nullptr) {
        return false;
    }
    const double length = span->GetLength(m_tolerance);
    // Both limits must be undercut: a span only 0.0005 long that is covered from 0 to 1 is still
    // converted, so a tab has no gap at tiny spans.
    if (length * (t1 - t0) < kTabMinStretchLength && t1 - t0 < kTabMinStretchParameter) {
        if (leading != nullptr) {
            *leading = span;
        }
        return true;
    }
    if (t1 - t0 > kTabWholeSpanShare) {
        return ConvertSpanToTab(span, height);
    }
    if (!FindSpanPosition(span)) {
        return false;
    }
    vdSpan* first = nullptr;
    vdSpan* second = nullptr;
    vdSpan* tab = nullptr;
    // A stretch touching one end of the span needs one cut. Treating nearly 0 and nearly 1 as the
    // ends avoids sliver pieces.
    if (t0 <= kTabEndParameter) {
        if (!SplitSpan(span, t1, false, &first, &second)) {
            return false;
        }
        tab = first;
    } else if (t1 > 1.0 - kTabEndParameter) {
        if (!SplitSpan(span, t0, false, &first, &second)) {
            return false;
        }
        tab = second;
        if (leading != nullptr) {
            *leading = first;
        }
    } else {
        if (!SplitSpan(span, t0, false, &first, &second)) {
            return false;
        }
        if (leading != nullptr) {
            *leading = first;
        }
        vdSpan* middle = second;
        // The second cut is made on the remainder, which runs from t0 to 1, so t1 is rescaled: for
        // 0.2 to 0.6 it falls at 0.4 / 0.8 = 0.5.
        if (!SplitSpan(middle, (t1 - t0) / (1.0 - t0), false, &first, &second)) {
            return false;
        }
        tab = first;
    }
    return ConvertSpanToTab(tab, height);
}

// Replaces a span in the list by tab lines and deletes it: a line becomes one tab line, another
// kind a chain of chords at the contour's tolerance.
bool vdContour::ConvertSpanToTab(vdSpan* span, double height)
{
    if (span == nullptr) {
        return false;
    }
    // Where tabs overlap, the earlier tab line stays and keeps its own height.
    if (isTab(span)) {
        return true;
    }
    vdSpanPosition position = FindSpanPosition(span);
    if (!position) {
        return false;
    }
    if (span->IsLineKind()) {
        // The new span copies the ends before the old one is deleted.
        SetSpanAt(position, new vdTabLineSpan(span->start, span->end, height));
        delete span;
        return true;
    }
    // The points are gathered first, so a failed walk leaves the list unchanged.
    std::vector<gePoint3> points;
    bool walked = span->VisitPoints(
        [&](const gePoint3& point, int, const vdSpan&, int) {
            points.push_back(point);
            return true;
        },
        false, m_tolerance);
    if (!walked || points.size() < 2) {
        return false;
    }
    const double z = span->start.z;
    for (size_t i = 1; i < points.size(); ++i) {
        // Inserting before the same position keeps the chords in travel order: 5 points give 4 tab
        // lines, all at the z of the span's start. The curve itself goes last, as it holds the
        // position.
        InsertSpanBefore(position, new vdTabLineSpan(gePoint3(points[i - 1].x, points[i - 1].y, z),
                                                     gePoint3(points[i].x, points[i].y, z), height));
    }
    delete RemoveSpanAt(position);
    return true;
}

// Gathers neighbouring tab lines into runs and shapes each run as one tab. The walk starts behind
// a plain span, so a run that crosses the list's end on a closed contour is not cut in two. A
// contour made of tab lines alone has no such start and is left as it is.
bool vdContour::ShapeTabs(bool ramp)
{
    if (m_spans.empty()) {
        return true;
    }
    auto firstPlain = std::find_if(m_spans.begin(), m_spans.end(),
                                   [](const vdSpan* span) { return !isTab(span); });
    if (firstPlain == m_spans.end()) {
        return true;
    }
    const bool closed = IsClosed();
    // Collect the runs first: shaping inserts tab walls next to a run, which
    // a walk over the changing list would take for another run.
    struct Run {
        vdSpanPosition first;
        vdSpanPosition last;
        double length = 0.0;
    };
    std::vector<Run> runs;
    const int limit = GetSpanCount() + 1;
    auto it = std::next(firstPlain);
    bool inRun = false;
    Run current;
    for (int step = 0; step < limit; ++step) {
        if (it == m_spans.end()) {
            if (!closed) {
                break;
            }
            it = m_spans.begin();
        }
        if (it == firstPlain) {
            break;
        }
        if (isTab(*it)) {
            if (!inRun) {
                current = Run{vdSpanPosition(it), vdSpanPosition(it), 0.0};
                inRun = true;
            }
            current.last = vdSpanPosition(it);
            // The sum is later the divisor that turns distances into ramp fractions, so it is
            // measured before shaping.
            current.length += (*it)->GetLength(m_tolerance);
        } else if (inRun) {
            runs.push_back(current);
            inRun = false;
        }
        ++it;
    }
    // The walk can stop at its starting span or at the list's end with a run still open.
    if (inRun) {
        runs.push_back(current);
    }
    for (const Run& run : runs) {
        if (!ShapeTabRun(run.first, run.last, run.length, ramp)) {
            return false;
        }
    }
    return true;
}

// Shapes one run, with walls at its ends or with a ramp up to the middle and down again. The first
// tab line's height is applied to the whole run, even where tabs of different heights have merged.
bool vdContour::ShapeTabRun(vdSpanPosition first, vdSpanPosition last, double runLength,
                            bool ramp)
{
    if (!first || !last || !(runLength > 0.0)) {
        return false;
    }
    auto* firstTab = dynamic_cast<vdTabLineSpan*>(GetSpanAt(first));
    auto* lastTab = dynamic_cast<vdTabLineSpan*>(GetSpanAt(last));
    if (firstTab == nullptr || lastTab == nullptr || !isTab(firstTab) || !isTab(lastTab) ||
        !(firstTab->height > 0.0)) {
        return false;
    }
    const double height = firstTab->height;
    if (!ramp) {
        return AddTabWalls(first, last, firstTab, lastTab, height);
    }
    const bool closed = IsClosed();
    double before = 0.0;
    vdSpanPosition position = first;
    for (int step = 0; step <= GetSpanCount(); ++step) {
        // Noted before the split below, which takes the position by reference.
        bool atLast = position == last;
        auto* tab = dynamic_cast<vdTabLineSpan*>(GetSpanAt(position));
        if (tab != nullptr && isTab(tab)) {
            tab->height = height;
            // Read before a split, which deletes the tab line.
            const double own = tab->GetLength(m_tolerance);
            const double f0 = before / runLength;
            const double f1 = (before + own) / runLength;
            if (f0 < kTabMiddleLow && f1 > kTabMiddleHigh) {
                if (!SplitTabAtMiddle(tab, position, f0, f1)) {
                    return false;
                }
            } else {
                tab->SetFractions(vdTabRampFraction(f0), vdTabRampFraction(f1));
                tab->ApplyHeights(false);
            }
            before += own;
        }
        if (atLast) {
            break;
        }
        GetNextSpan(position);
        if (!position) {
            if (!closed) {
                break;
            }
            position = GetHeadPosition();
        }
    }
    InvalidateCache();
    return true;
}

// Cuts a tab line where the run reaches its middle, so that one piece climbs to full height and
// the other descends. For f0 = 0.4 and f1 = 1 the cut is at 0.1 / 0.6, a sixth of the line.
bool vdContour::SplitTabAtMiddle(vdSpan* span, vdSpanPosition& position, double f0, double f1)
{
    auto* tab = dynamic_cast<vdTabLineSpan*>(span);
    if (tab == nullptr || !position || GetSpanAt(position) != span || !(f1 > f0)) {
        return false;
    }
    std::unique_ptr<vdSpan> firstPiece;
    std::unique_ptr<vdSpan> secondPiece;
    if (!tab->SplitAt((0.5 - f0) / (f1 - f0), firstPiece, secondPiece) || !firstPiece ||
        !secondPiece) {
        return false;
    }
    auto* first = dynamic_cast<vdTabLineSpan*>(firstPiece.get());
    auto* second = dynamic_cast<vdTabLineSpan*>(secondPiece.get());
    if (first == nullptr || second == nullptr) {
        return false;
    }
    first->SetFractions(vdTabRampFraction(f0), 1.0);
    second->SetFractions(1.0, vdTabRampFraction(f1));
    first->ApplyHeights(false);
    second->ApplyHeights(false);
    // The second piece takes over the old slot and the first goes in before it, so the caller's
    // walk goes on behind both. Each release hands a piece to the list, and only then is the
    // replaced span deleted.
    SetSpanAt(position, secondPiece.release());
    InsertSpanBefore(position, firstPiece.release());
    delete span;
    return true;
}

// Raises a run to full height between two vertical tab lines. With the foot at z = -3 and a height
// of 2, the first wall climbs from -3 to -1 and the last one drops back to the z of the run's end.
bool vdContour::AddTabWalls(vdSpanPosition first, vdSpanPosition last, vdSpan* firstTab,
                            vdSpan* lastTab, double height)
{
    if (!first || !last || firstTab == nullptr || lastTab == nullptr) {
        return false;
    }
    const gePoint3 foot = firstTab->start;
    auto* rise = new vdTabLineSpan(foot, gePoint3(foot.x, foot.y, foot.z + height), height);
    rise->SetFractions(0.0, 1.0);
    InsertSpanBefore(first, rise);

    // Copied, like the foot, before the loop below applies heights to the run.
    const gePoint3 landing = lastTab->end;
    auto* fall = new vdTabLineSpan(gePoint3(landing.x, landing.y, landing.z + height), landing, height);
    fall->SetFractions(1.0, 0.0);
    // When the run ends the list this is the end iterator, and the wall is appended.
    auto afterLast = std::next(last.m_it);
    m_spans.insert(afterLast, fall);

    const bool closed = IsClosed();
    vdSpanPosition position = first;
    for (int step = 0; step <= GetSpanCount(); ++step) {
        auto* tab = dynamic_cast<vdTabLineSpan*>(GetSpanAt(position));
        // The walls keep their own fractions; the other tab lines of the run get 1 at both ends.
        if (tab != nullptr && tab != rise && tab != fall) {
            tab->height = height;
            tab->SetFractions(1.0, 1.0);
            tab->ApplyHeights(false);
        }
        if (position == last) {
            break;
        }
        GetNextSpan(position);
        if (!position) {
            if (!closed) {
                break;
            }
            position = GetHeadPosition();
        }
    }
    // The loop changes spans directly, and the insertion of the last wall goes straight to the
    // list, so the cache is dropped here.
    InvalidateCache();
    return true;
}
