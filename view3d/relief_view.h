#pragma once
// What a ray-cast surface needs of the 3D view: its software image, its
// camera, the shading settings and the copy of a rendered rectangle to the
// window. The GL view implements it; tests implement it without a window.

#include <cstdint>
#include <string>

#include "core/drawable_list.h"
#include "view3d/image_buffer.h"
#include "view3d/view_camera.h"

class z3kReliefView : public z3kDrawableView {
public:
    // The image, made on first use at the window's size; null when it cannot
    // be had.
    virtual z3kImageBuffer* GetImageBuffer() = 0;
    virtual const z3kViewCamera& Camera() const = 0;
    int ViewWidth() const { return Camera().Width(); }
    int ViewHeight() const { return Camera().Height(); }

    // The texture file of the chosen material; false when there is none.
    virtual bool GetTextureFile(std::string& path) const = 0;
    virtual bool UseInlayColour() const = 0;
    // Windows colour values (0x00BBGGRR).
    virtual uint32_t GetInlayColour() const = 0;
    virtual uint32_t BackgroundTopColour() const = 0;
    virtual uint32_t BackgroundBottomColour() const = 0;
    virtual bool LightFollowsView() const = 0;
    // True while a left or right drag turns, pans or zooms the view.
    virtual bool IsDragging() const = 0;
    // Copies a rendered rectangle of the image to the window.
    virtual void DrawImageBufferRect(const z3kImageRect& rect) = 0;

    // The rectangle clamped to the window, its first corner no greater than
    // its second.
    z3kImageRect ClampRectToView(z3kImageRect rect) const;
};

// Windows colour value (0x00BBGGRR) to the renderer's 0x00RRGGBB and back.
inline uint32_t z3kSwapRedBlue(uint32_t colour)
{
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}
