/*
 * Saves and reloads a V-bit carving toolpath, and begins its editing by resetting parameters on
 * the toolpath before handing that same object to the form.
 */
#include "machining/drovia_toolpath.h"

#include "generated/dialog_ids.h"
#include "generated/string_ids.h"
#include "machining/toolpath_manager.h"
#include "platform/archive.h"
#include "platform/services.h"

BRANTOL_IMPLEMENT_PERSISTENT(mcDroviaToolpath, mcToolpath, 1)

void mcDroviaToolpath::Serialize(Archive& archive)
{
    mcToolpath::Serialize(archive);
    if (archive.IsStoring()) {
        // Loading accepts this number alone: raise it without widening the check below and records
        // saved earlier throw.
        archive << int32_t(1);
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version != 1)
        throwWrongVersion("mcDroviaToolpath::Serialize");
}

void mcDroviaToolpath::Edit()
{
    SetString("EditingDialog", "DroviaFlatToolpathDialog");
    SetString("ToolpathType", "DroviaToolpath");
    SetDouble("StartDepth", 0.0);
    SetDouble("FlatDepth", 0.0);
    SetBool("DoFlatBottom", false);
    SetBool("UseAreaClearTool", false);
    // With no registry nothing opens, yet the entries above have already replaced the earlier
    // depths and options.
    if (mcToolpathFormRegistry* forms = Services<mcToolpathFormRegistry>::get())
        forms->OpenForm("uiDroviaForm", IDD_DROVIA_FORM, IDS_DROVIA_TOOLPATH, *this);
}
