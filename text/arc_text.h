#pragma once
// txtArcText: what is kept with text that was set on an arc: the arc's
// centre, the text's reference point on it, a radius value (only whether it
// is 0 and its sign matter here) and whether the first line hangs from the
// curve. It decides the first line's offset and the handle points that widen
// a selected block's bounds. Nothing here makes arc text: it comes in with
// design files and the clipboard and is kept, drawn and written back.

#include <cstdint>

#include "core/box2.h"
#include "core/point2.h"
#include "platform/persistent.h"

class txtBlock;

class txtArcText : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(txtArcText)

public:
    // For archives: radius 0, centre and anchor unset, not hanging, no block.
    txtArcText() = default;
    // A copy of the source's values for the new block.
    txtArcText(txtBlock* block, const txtArcText& source);

    // Record version 1: int32 version, double radius, double spareValue,
    // byte hanging, centre (x, y), anchor (x, y). Another version throws
    // "txtArcText::Serialize - wrong version".
    void Serialize(Archive& archive) override;

    // The height of the block's first line, cached on first use; 1.0 for a
    // block without lines.
    double FirstLineHeight();
    // 0 unless hanging; then FirstLineHeight.
    double FirstLineOffset();
    // The box of the handle points, each through the block's transform when
    // it has one.
    geBox2 HandleBounds();

    void SetBlock(txtBlock* block)
    {
        m_block = block;
        m_cachedLineHeight = -1.0;
    }
    double GetRadius() const { return m_radius; }
    void SetRadius(double radius) { m_radius = radius; }
    const gePoint2& GetCentre() const { return m_centre; }
    void SetCentre(const gePoint2& centre) { m_centre = centre; }
    const gePoint2& GetAnchor() const { return m_anchor; }
    void SetAnchor(const gePoint2& anchor) { m_anchor = anchor; }
    double GetSpareValue() const { return m_spareValue; }
    void SetSpareValue(double value) { m_spareValue = value; }
    bool IsHanging() const { return m_hanging; }
    void SetHanging(bool hanging)
    {
        m_hanging = hanging;
        m_cachedLineHeight = -1.0;
    }

private:
    gePoint2 unitFromCentre(const gePoint2& point) const;

    txtBlock* m_block = nullptr;
    double m_radius = 0.0;
    gePoint2 m_centre;
    gePoint2 m_anchor;
    double m_spareValue = 0.0;
    bool m_hanging = false;
    double m_cachedLineHeight = -1.0;
};
