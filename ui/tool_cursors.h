#pragma once
// The cursors of the drawing, zoom, pan, measure and text tools: images of
// our own, drawn at run time. Each is a 32 x 32 picture in black with a
// white edge so it shows on the white material and on dark drawings alike.

#include <optional>

#include <QCursor>

// The cursor of a tool's resource id (kxDrawCursor, kxViewToolCursor, kxTabToolCursor,
// kxMeasureCursor); nothing for another id.
std::optional<QCursor> makeToolCursor(int resourceId);
