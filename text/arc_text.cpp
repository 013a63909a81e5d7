/*
 * Measures and stores the data of text set on an arc. The first line's height, read from the block
 * and cached, drives both the line offset and the handle points that HandleBounds collects. A
 * cached value that is not positive means it still has to be measured, and loading a record resets
 * it.
 */
#include "text/arc_text.h"

#include <vector>

#include "core/geometry_archive.h"
#include "platform/archive.h"
#include "text/text_block.h"

BRANTOL_IMPLEMENT_PERSISTENT(txtArcText, PersistentObject, 1)

namespace {
constexpr int32_t kArcTextVersion = 1;
}

// The cached height is left at its initial -1, because the new block's first line may differ from
// the source's.
txtArcText::txtArcText(txtBlock* block, const txtArcText& source)
    : m_block(block), m_radius(source.m_radius), m_centre(source.m_centre), m_anchor(source.m_anchor),
      m_spareValue(source.m_spareValue), m_hanging(source.m_hanging)
{
}

double txtArcText::FirstLineHeight()
{
    if (m_cachedLineHeight > 0.0) {
        return m_cachedLineHeight;
    }
    const txtLine* first = m_block != nullptr ? m_block->GetLine(0) : nullptr;
    // Without a line this stores 0.0 and the caller gets 1.0. As only positive values count as
    // cached, the block is asked again next time.
    m_cachedLineHeight = first != nullptr ? first->GetHeight() : 0.0;
    return first != nullptr ? m_cachedLineHeight : 1.0;
}

double txtArcText::FirstLineOffset() { return m_hanging ? FirstLineHeight() : 0.0; }

gePoint2 txtArcText::unitFromCentre(const gePoint2& point) const
{
    gePoint2 direction = point - m_centre;
    // A point on the centre has no direction; the zero vector keeps its handle on the point itself
    // and avoids dividing by zero.
    if (direction.LengthSquared() == 0.0) {
        return {0.0, 0.0};
    }
    return direction.Normalise();
}

geBox2 txtArcText::HandleBounds()
{
    const double height = FirstLineHeight();
    std::vector<gePoint2> handles;
    const txtLine* first = m_block != nullptr ? m_block->GetLine(0) : nullptr;
    gePoint2 start;
    gePoint2 end;
    // Stays in use when the line's ends coincide. Otherwise the normal is the line direction
    // turned a quarter left: (1, 0) gives (0, 1).
    gePoint2 leftNormal{0.0, 1.0};
    if (first != nullptr) {
        start = first->GetStartPoint();
        end = first->GetEndPoint();
        gePoint2 along = end - start;
        if (!start.IsUnset() && !end.IsUnset() && along.LengthSquared() > 0.0) {
            along.Normalise();
            leftNormal = {-along.y, along.x};
        }
    }
    const bool haveLine = first != nullptr && !start.IsUnset() && !end.IsUnset();
    if (!m_anchor.IsUnset() && !m_centre.IsUnset()) {
        if (!m_hanging) {
            if (m_radius != 0.0) {
                handles.push_back(m_anchor + unitFromCentre(m_anchor) * height);
            } else if (haveLine) {
                handles.push_back(m_anchor + leftNormal * height);
            }
        }
        // With radius 0, a horizontal line and height 2, an anchor at (0, 0) gives handles (0, 2)
        // and (0, 0), or just (0, -2) when hanging.
        if (!(m_radius > 0.0 && !m_hanging)) {
            if (m_radius == 0.0 && !m_hanging) {
                handles.push_back(m_anchor);
            } else if (m_radius != 0.0) {
                handles.push_back(m_anchor + unitFromCentre(m_anchor) * height);
            } else if (haveLine) {
                handles.push_back(m_anchor - leftNormal * height);
            }
        }
    }
    if (m_radius != 0.0 && haveLine) {
        handles.push_back(start);
        handles.push_back(start + unitFromCentre(start) * height);
        handles.push_back(end);
        handles.push_back(end + unitFromCentre(end) * height);
    }
    geBox2 box;
    const geMatrix3* matrix = m_block != nullptr ? m_block->GetBlockMatrix() : nullptr;
    for (const gePoint2& point : handles) {
        // Points are transformed before the box grows, since a box turned afterwards would be
        // larger than needed.
        box.Extend(matrix != nullptr ? *matrix * point : point);
    }
    return box;
}

void txtArcText::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << kArcTextVersion << m_radius << m_spareValue << m_hanging;
    } else {
        int32_t version = 0;
        archive >> version;
        // Checked before any member is read, so a wrong version leaves the object as it was.
        if (version != kArcTextVersion) {
            throwWrongVersion("txtArcText::Serialize");
        }
        archive >> m_radius >> m_spareValue >> m_hanging;
        m_cachedLineHeight = -1.0;
    }
    utSerializePoint2d(archive, m_centre);
    utSerializePoint2d(archive, m_anchor);
}
