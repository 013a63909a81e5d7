#pragma once
// The toolpath class of V-bit carving. Its moves come from the V-bit carving
// form's calculation or from sibling products' files; the class adds only its
// archive version and the way it is edited.

#include "machining/toolpath.h"

class mcDroviaToolpath : public mcToolpath {
    BRANTOL_DECLARE_PERSISTENT(mcDroviaToolpath)

public:
    using mcToolpath::mcToolpath;

    // The base record, then int32 version 1; another version throws
    // "mcDroviaToolpath::Serialize - wrong version".
    void Serialize(Archive& archive) override;

    // Writes the V-bit carving form's entries into the parameters
    // ("EditingDialog" "DroviaFlatToolpathDialog", "ToolpathType"
    // "DroviaToolpath", "StartDepth" 0, "FlatDepth" 0, "DoFlatBottom" and
    // "UseAreaClearTool" false) and opens that form (uiDroviaForm, IDD_DROVIA_FORM,
    // caption IDS_DROVIA_TOOLPATH) in the toolpath panel through the form registry.
    void Edit() override;
};
