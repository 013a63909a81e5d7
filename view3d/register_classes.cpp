/*
 * Registers the text library's classes first, then the relief drawable for archiving.
 */
#include "view3d/register_classes.h"

#include "platform/persistent.h"
#include "text/register_classes.h"
#include "view3d/drawable_relief.h"

void registerView3dClasses()
{
    registerTextClasses();
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(rlfDrawableRelief));
}
