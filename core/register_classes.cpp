/*
 * Puts the core library's persistent classes into the class registry, one call per class, after
 * the platform's own have gone in. Each class named here needs its header included above.
 */
#include "core/register_classes.h"

#include "core/class_data.h"
#include "core/curve_interpolator.h"
#include "core/parameter_list.h"
#include "core/random_value.h"
#include "core/arc_span.h"
#include "core/bezier_span.h"
#include "core/contour.h"
#include "core/contour_carriage.h"
#include "core/contour_group.h"
#include "core/drawable_contour_group.h"
#include "core/entity_group.h"
#include "core/tab_line_span.h"
#include "platform/persistent.h"

void registerCoreClasses()
{
    // Runs first, so the platform classes are already registered when the core ones are added.
    registerPlatformClasses();
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(utParameter));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(utParameterList));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(vdSpan));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(vdLineSpan));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(vdTabLineSpan));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(vdArcSpan));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(vdBezierSpan));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(utCurveInterpolator));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(utClassData));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(vdContour));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(vdContourGroup));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(vdDrawableContourGroup));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(vdContourCarriage));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(veEntityGroup));
    // An archive that names this class is the one way the program comes to make such an object, so
    // no other core code would show the entry to be needed.
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(utRandomValue));
}
