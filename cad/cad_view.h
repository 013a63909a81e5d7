#pragma once
// What the drawing objects need of the 2D view: a pen, the selection style,
// the pick distance, polylines and markers in world or pixel coordinates, and
// invalidation. The 2D view implements it by painting into its image; tests
// use a recording double. Colours are Windows colour values (0x00BBGGRR).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/box2.h"
#include "core/point2.h"

class kxDrawingDocument;
class kxRasterImage;
struct kxKeptPixels;

class kxCadView {
public:
    // The pick radius in pixels around the cursor.
    static constexpr int kPickPixels = 4;
    // A selection colour of this value means: draw selected objects in their
    // layer's colour, only the style changes.
    static constexpr int32_t kLayerColourSelection = -2;

    virtual ~kxCadView() = default;

    // The current pen: a Windows colour, dotted or solid.
    virtual void SetPen(int32_t colour, bool dotted) = 0;
    virtual int32_t GetPenColour() const = 0;
    virtual bool IsPenDotted() const = 0;
    // The colour and style selected objects are drawn with (the select tool
    // sets magenta 0xFF00FF, dotted); kLayerColourSelection keeps the layer's.
    virtual int32_t GetSelectionColour() const = 0;
    virtual bool IsSelectionDotted() const = 0;

    // Pixels per world unit (positive).
    virtual double GetScale() const = 0;
    // The pick radius in world units: kPickPixels divided by the scale.
    double GetPickDistance() const { return kPickPixels / GetScale(); }

    // A polyline through world points with the current pen; in XOR mode a
    // second drawing erases the first.
    virtual void DrawPolyline(const std::vector<gePoint2>& worldPoints, bool xorMode) = 0;
    // The same for points kept elsewhere; a view that can take them where
    // they lie saves the copy.
    virtual void DrawPolylinePoints(const gePoint2* worldPoints, size_t count, bool xorMode)
    {
        DrawPolyline(std::vector<gePoint2>(worldPoints, worldPoints + count), xorMode);
    }
    // The same for points the caller keeps from one paint to the next,
    // beside pixels a view may fill and reuse while its origin, scale and
    // size stay; the caller forgets the pixels whenever the points change.
    // Never XOR. A view that keeps nothing draws the points.
    virtual void DrawKeptPolyline(const std::vector<gePoint2>& worldPoints, kxKeptPixels& /*pixels*/)
    {
        DrawPolyline(worldPoints, false);
    }
    // A polyline through pixel points with the current pen.
    virtual void DrawPixelPolyline(const std::vector<gePoint2>& pixelPoints) = 0;
    // A square marker centred on a world point, reaching halfSizePixels to each
    // side, outlined with the pen colour (an XOR pen when asked) and filled
    // with the fill colour when one is given.
    virtual void DrawMarker(const gePoint2& worldPoint, int halfSizePixels, int32_t penColour,
                            bool xorPen, std::optional<int32_t> fillColour) = 0;
    // A filled circle of a pixel radius round a world point, and a filled
    // polygon through world points, both in one colour for fill and outline
    // (the solid toolpath previews). Views that record only lines ignore them.
    virtual void DrawFilledCircle(const gePoint2& /*worldCentre*/, int /*radiusPixels*/, int32_t /*colour*/) {}
    virtual void DrawFilledPolygon(const std::vector<gePoint2>& /*worldPoints*/, int32_t /*colour*/) {}
    // A picture stretched into the pixel rectangle at (x, y) (upper-left
    // corner) of width x height, without smoothing and without clipping
    // rectangle. Views that record only lines ignore it.
    virtual void DrawPicture(const kxRasterImage& /*picture*/, int /*x*/, int /*y*/, int /*width*/, int /*height*/) {}
    // The document the view shows, or null.
    virtual kxDrawingDocument* GetDrawingDocument() const { return nullptr; }
    // World to pixel coordinates (whole pixels, y down).
    virtual gePoint2 WorldToPixel(const gePoint2& worldPoint) const = 0;
    // The world box whose pixels the current paint can change (what lies
    // wholly outside it need not be drawn); empty when the whole drawing is
    // to be drawn, as by views that record or print.
    virtual geBox2 GetPaintBox() const { return {}; }
    // Asks for the whole view to be painted again.
    virtual void Invalidate() = 0;
};
