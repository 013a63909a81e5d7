/*
 * Allocates a zeroed image; the dimensions are set only after the allocation succeeds, so a failed
 * call leaves an empty image.
 */
#include "view3d/image_buffer.h"

#include <new>

bool z3kImageBuffer::Make(z3kImageBuffer& image, int width, int height)
{
    image = {};
    if (width <= 0 || height <= 0)
        return false;
    try {
        image.pixels.assign(size_t(width) * size_t(height) * 4, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    image.width = width;
    image.height = height;
    image.stride = width * 4;
    return true;
}
