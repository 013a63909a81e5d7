/*
 * Enters the drawing model's classes and then the text library's persistent classes in the class
 * registry, in one call that keeps no state of its own.
 */
#include "text/register_classes.h"

#include "cad/register_classes.h"
#include "platform/persistent.h"
#include "text/arc_text.h"
#include "text/base_curve.h"
#include "text/single_line_font.h"
#include "text/text_block.h"
#include "text/text_constraints.h"
#include "text/text_font.h"
#include "text/text_line.h"
#include "text/text_variables.h"

void registerTextClasses()
{
    registerCadClasses();
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(txtBlock));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(txtLine));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(txtWord));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(txtChar));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(txtBaseCurve));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(txtArcText));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(txtConstraints));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(txtKerningPairs));
    // The glyph record is registered because a font's glyph table refers to it as an object. The
    // font class itself is not in this list: its header and glyph table are read through its own
    // methods.
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(txtBrantolChar));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(txtVariable));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(txtVariableList));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(plTextData));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(plTextLine));
}
