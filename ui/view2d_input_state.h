#pragma once
// The keyboard and mouse buttons at this moment, asked of Qt: the input
// state the 2D view's tools read (Shift suspends snapping, ...).

#include <QGuiApplication>

#include "cad/view_seams.h"

class QtInputState : public kxInputState {
public:
    bool IsShiftDown() const override { return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier; }
    bool IsControlDown() const override { return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier; }
    bool IsAltDown() const override { return QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier; }
    bool IsLeftButtonDown() const override { return QGuiApplication::mouseButtons() & Qt::LeftButton; }
};
