/*
 * Stands in for the window side of z3kReliefView, so that drawing code can run against plain
 * memory. A test sets the public fields, and the overrides hand them to the drawing code through
 * the base interface. The image takes its size from the camera, so the camera is the one place to
 * change the window size.
 */
#pragma once
// A 3D view without a window for the relief's tests: a camera, an image and
// the shading settings, and a record of the rectangles copied to the window.

#include <string>
#include <vector>

#include "view3d/relief_view.h"

class ReliefTestView : public z3kReliefView {
public:
    ReliefTestView(int width, int height, bool orthographic)
    {
        camera.SetOrthographic(orthographic);
        camera.SetWindowSize(width, height);
    }

    // Fits the list's scene into the window.
    void Fit(const z3kDrawableList& list) { camera.ZoomExtents(list); }

    z3kImageBuffer* GetImageBuffer() override
    {
        // The buffer is remade only when the camera's size differs, so at an unchanged size the
        // pixels of the last draw stay.
        if (image.width != camera.Width() || image.height != camera.Height())
            z3kImageBuffer::Make(image, camera.Width(), camera.Height());
        // Callers must handle null, which means the image holds no pixels.
        return image.pixels.empty() ? nullptr : &image;
    }
    const z3kViewCamera& Camera() const override { return camera; }
    bool GetTextureFile(std::string& path) const override
    {
        // An empty texture still overwrites path; only the result tells that there is no file.
        path = texture;
        return !texture.empty();
    }
    bool UseInlayColour() const override { return useInlay; }
    uint32_t GetInlayColour() const override { return inlayColour; }
    uint32_t BackgroundTopColour() const override { return backgroundTop; }
    uint32_t BackgroundBottomColour() const override { return backgroundBottom; }
    bool LightFollowsView() const override { return lightFollowsView; }
    bool IsDragging() const override { return dragging; }
    void DrawImageBufferRect(const z3kImageRect& rect) override { copied.push_back(rect); }

    void Invalidate() override {}
    bool IsColourShaded() const override { return colourShaded; }
    bool IsShiftAndCtrlHeld() const override { return false; }
    void ShowStatusPoint(const gePoint3&) override {}
    void ClearStatusPoint() override {}
    void SetOverlayPenColor(uint32_t) override {}
    bool DrawPolyline(const std::vector<gePoint2>&, double, int) override { return true; }
    void DrawLineStrip(const gePoint3*, int) override {}

    z3kViewCamera camera;
    z3kImageBuffer image;
    std::string texture;
    bool useInlay = false;
    uint32_t inlayColour = 0x00CCFF;  // red 255, green 204, blue 0
    uint32_t backgroundTop = 0xFFB4B4;  // red 180, green 180, blue 255
    // Red 226, green 226, blue 255: the low byte is red.
    uint32_t backgroundBottom = 0xFFE2E2;
    bool lightFollowsView = false;
    bool dragging = false;
    bool colourShaded = true;
    // Grows with each copy and is not emptied here, so clear it before counting one draw's
    // rectangles.
    std::vector<z3kImageRect> copied;
};
