#pragma once
// Shared helpers of the drawing-model tests: a recording 2D view, a document
// facade (layers and selection), shapes as drawing objects and archive round
// trips.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cad/cad_contour.h"
#include "cad/cad_layer_manager.h"
#include "cad/cad_view.h"
#include "cad/cad_tool.h"
#include "cad/drawing_document.h"
#include "cad/undo_manager.h"
#include "cad/selection_list.h"
#include "cad/raster_image.h"
#include "platform/archive.h"
#include "support/archive_bytes.h"

// Records what the drawing objects ask of the view. Scale: pixels per world unit.
class RecordingView : public kxCadView {
public:
    // One drawn line, with the pen as it stood at the call. filledPolygons uses it too, with
    // colour as the fill and both flags false.
    struct Polyline {
        std::vector<gePoint2> points;
        bool xorMode = false;
        int32_t colour = 0;
        bool dotted = false;
    };
    struct Marker {
        gePoint2 point;
        int halfSize = 0;
        int32_t penColour = 0;
        bool xorPen = false;
        // Empty when the marker was drawn without a fill colour.
        std::optional<int32_t> fill;
    };

    explicit RecordingView(double scale = 10.0) : m_scale(scale) {}
    void SetScale(double scale) { m_scale = scale; }

    void SetPen(int32_t colour, bool dotted) override
    {
        // Kept twice: as the current pen, which DrawPolyline copies into its record, and as
        // history in pens, where setting the same pen again adds another entry.
        penColour = colour;
        penDotted = dotted;
        pens.push_back({colour, dotted});
    }
    int32_t GetPenColour() const override { return penColour; }
    bool IsPenDotted() const override { return penDotted; }
    int32_t GetSelectionColour() const override { return selectionColour; }
    bool IsSelectionDotted() const override { return selectionDotted; }
    double GetScale() const override { return m_scale; }
    void DrawPolyline(const std::vector<gePoint2>& worldPoints, bool xorMode) override
    {
        polylines.push_back({worldPoints, xorMode, penColour, penDotted});
    }
    // The points are kept as given, without the pen; a test that needs it looks at pens or
    // penColour.
    void DrawPixelPolyline(const std::vector<gePoint2>& pixelPoints) override { pixelPolylines.push_back(pixelPoints); }
    void DrawMarker(const gePoint2& worldPoint, int halfSizePixels, int32_t colour, bool xorPen,
                    std::optional<int32_t> fillColour) override
    {
        markers.push_back({worldPoint, halfSizePixels, colour, xorPen, fillColour});
    }
    void DrawFilledCircle(const gePoint2& worldCentre, int radiusPixels, int32_t colour) override
    {
        filledCircles.push_back({worldCentre, radiusPixels, colour});
    }
    void DrawFilledPolygon(const std::vector<gePoint2>& worldPoints, int32_t colour) override
    {
        filledPolygons.push_back({worldPoints, false, colour, false});
    }
    gePoint2 WorldToPixel(const gePoint2& worldPoint) const override
    {
        // Pixel y grows downward, so y changes sign, and there is no offset, so the world origin
        // is pixel (0, 0). At scale 10 the point (2, 3) becomes (20, -30).
        return {worldPoint.x * m_scale, -worldPoint.y * m_scale};
    }
    void Invalidate() override { ++invalidations; }
    void DrawPicture(const kxRasterImage& picture, int x, int y, int width, int height) override
    {
        pictures.push_back({x, y, width, height, picture.GetPalette()});
    }
    kxDrawingDocument* GetDrawingDocument() const override { return document; }

    // A picture drawn, with the palette it carried then.
    struct Picture {
        int x = 0, y = 0, width = 0, height = 0;
        std::vector<uint32_t> palette;
    };
    std::vector<Picture> pictures;
    // Borrowed; while a test leaves it null, GetDrawingDocument answers null.
    kxDrawingDocument* document = nullptr;

    struct FilledCircle {
        gePoint2 centre;
        int radiusPixels = 0;
        int32_t colour = 0;
    };
    std::vector<FilledCircle> filledCircles;
    std::vector<Polyline> filledPolygons;

    int32_t penColour = 0;
    bool penDotted = false;
    int32_t selectionColour = 0xFF00FF;
    bool selectionDotted = true;
    std::vector<std::pair<int32_t, bool>> pens;
    std::vector<Polyline> polylines;
    std::vector<std::vector<gePoint2>> pixelPolylines;
    std::vector<Marker> markers;
    int invalidations = 0;

private:
    double m_scale;
};

// The document as the undo states, entity groups, view and tools see it:
// layers, selection and tools held by value, the rest recorded.
class TestDocument : public kxDrawingDocument {
public:
    kxCadLayerManager& GetLayerManager() override { return layers; }
    kxSelectionList& GetSelection() override { return selection; }
    std::string GetTitle() const override { return "Test design"; }
    kxCadToolList& GetToolList() override { return tools; }
    bool AddUndoState(std::unique_ptr<umUndoRedoState> state) override
    {
        // A null state is refused and leaves the list unchanged; any other is owned here from now
        // on, in the order of arrival.
        if (!state) {
            return false;
        }
        undoStates.push_back(std::move(state));
        return true;
    }
    void SelectSelectTool(int handleMode, bool) override
    {
        // Each call is counted, but the tool is activated only when it is not active yet, so
        // asking again does not restart it. The handle mode is stored either way.
        ++selectSelectToolCalls;
        if (!IsToolActive("kxSelectTool")) {
            tools.SetActiveTool("kxSelectTool", firstView);
        }
        selectHandleMode = handleMode;
    }
    bool IsSelectToolActive(int* handleMode) override
    {
        // The stored mode is written even when the select tool is not active, so only the return
        // value tells whether it is in force. A caller that needs just that passes null.
        if (handleMode != nullptr) {
            *handleMode = selectHandleMode;
        }
        return IsToolActive("kxSelectTool");
    }
    void ClearSelectionAndUpdate() override
    {
        ++clearSelectionCalls;
        selection.RemoveAll();
    }
    kxCadImageView* GetFirstView() override { return firstView; }
    // Nothing is drawn: the names land in drawOrder, so a test can check whether the grid came
    // before the guides.
    void DrawSnapGrid(kxCadImageView*) override { drawOrder.push_back("grid"); }
    void DrawGuides(kxCadImageView*) override { drawOrder.push_back("guides"); }
    int GetGuideCount() override { return guideCount; }
    bool AreGuidesVisible() override { return guidesVisible; }
    void SetGuidesVisible(bool visible, kxCadImageView*) override { guidesVisible = visible; }

    // Members are destroyed in reverse order, so the undo states go first, then the tools, and the
    // selection goes before the layers. Reordering these lines changes that.
    kxCadLayerManager layers;
    kxSelectionList selection;
    kxCadToolList tools;
    // Borrowed, null by default; SelectSelectTool passes it on when it activates the tool, so a
    // test that needs a view there sets it first.
    kxCadImageView* firstView = nullptr;
    std::vector<std::unique_ptr<umUndoRedoState>> undoStates;
    std::vector<std::string> drawOrder;
    int selectHandleMode = 0;
    int selectSelectToolCalls = 0;
    int clearSelectionCalls = 0;
    int guideCount = 0;
    bool guidesVisible = true;
};

// An open polyline through the points (millimetre tolerance).
inline vdContour* makeOpenContour(const std::vector<gePoint2>& points)
{
    // The list must hold at least one point, since front() is read unchecked. A single point gives
    // a contour with a start and no line.
    auto* contour = new vdContour(-1, 0.001);
    contour->MoveTo2D(points.front());
    for (size_t i = 1; i < points.size(); ++i) {
        contour->LineTo2D(points[i]);
    }
    return contour;
}

// A closed anticlockwise rectangle starting at its lower-left corner.
inline vdContour* makeRectangle(double x, double y, double width, double height)
{
    // The fifth point repeats the first, so the outline is back at its start before Close is
    // called. (1, 2) with width 10 and height 5 runs (1, 2), (11, 2), (11, 7), (1, 7), (1, 2); a
    // negative width or height alone would turn it clockwise.
    vdContour* contour =
        makeOpenContour({{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}, {x, y}});
    contour->Close(0.001);
    return contour;
}

inline kxCadContour* makeRectangleObject(double x, double y, double width, double height)
{
    return new kxCadContour(makeRectangle(x, y, width, height));
}

inline kxCadContour* makeLineObject(const gePoint2& a, const gePoint2& b)
{
    return new kxCadContour(makeOpenContour({a, b}));
}

// The bytes of one object's Serialize record alone (no tag).
inline std::vector<uint8_t> recordBytes(PersistentObject& object)
{
    MemoryStream stream;
    {
        // The inner scope ends the archive before the bytes are taken, so nothing it might still
        // be holding back is missed.
        Archive archive(stream, Archive::Mode::Store);
        object.Serialize(archive);
    }
    return stream.takeBytes();
}

// With no tag in the bytes, nothing here checks the type: the caller passes an object of the type
// that wrote them, and Serialize fills it in place.
inline void readRecord(PersistentObject& object, const std::vector<uint8_t>& bytes)
{
    MemoryStream stream(bytes);
    Archive archive(stream, Archive::Mode::Load);
    object.Serialize(archive);
}
