/*
 * Fills the class registry with the drawing model's runtime classes, after having the postp
 * library add its own, and registers one script binding for named attributes.
 */
#include "cad/register_classes.h"

#include "cad/cad_bitmap.h"
#include "cad/cad_contour.h"
#include "cad/cad_layer.h"
#include "cad/cad_layer_manager.h"
#include "cad/cad_object.h"
#include "cad/cad_object_group.h"
#include "cad/cad_object_list.h"
#include "cad/guide_line.h"
#include "cad/lua_parameter_list.h"
#include "cad/snap_grid.h"
#include "cad/toolpath_outline.h"
#include "cad/toolpath_preview.h"
#include "cad/toolpath_tab.h"
#include "platform/persistent.h"
#include "platform/script_binding_registry.h"
#include "postp/register_classes.h"

void registerCadClasses()
{
    registerPostpClasses();
    // Code elsewhere finds these classes by name: SelectionHasKindOf in the select tool asks
    // ClassRegistry::find and answers false when the name is not there. A new persistent drawing
    // class therefore needs its own line here, or such lookups quietly fail to match it.
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(kxCadObject));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(kxCadObjectList));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(kxCadObjectGroup));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(kxCadLayer));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(kxCadLayerManager));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(kxCadContour));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(kxCadPolyline));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(kxCadBitmap));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(kxToolpathTab));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(kxSnapGrid));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(kxGuideLine));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(kxGuideLineManager));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(kxCadToolpathPreview));
    ClassRegistry::add(BRANTOL_RUNTIME_CLASS(kxCadToolpathOutline));
    // A script would reach a drawing object's named attributes through it.
    ScriptBindingRegistry::Add("luaParameterList", RegisterParameterListBinding);
}
