#pragma once
// Registers the drawing panel's shape, transform, join and measure forms on
// the application by the class names its commands use, each made over the
// open design that activeDocument answers.

#include "cad/drawing_form_base.h"

class BrantolAppForms;

void uiRegisterDrawingForms(BrantolAppForms& forms, const kxDrawingFormBase::DocumentSource& activeDocument);
