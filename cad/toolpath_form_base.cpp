#include "cad/toolpath_form_base.h"

#include "cad/toolpath_form.h"
#include "core/app_message_box.h"
#include "generated/string_ids.h"
#include "machining/job_position.h"
#include "machining/toolpath.h"
#include "platform/message_service.h"

uiToolpathFormBase::uiToolpathFormBase()
{
    mcJobPosition::ValidatePositionData();
    mcJobPosition::GetDefaultPositionData(posData);
}

uiToolpathFormBase::~uiToolpathFormBase() = default;

void uiToolpathFormBase::OnSelectTool()
{
    chooseTool(false);
}

void uiToolpathFormBase::OnEditTool()
{
    chooseTool(true);
}

void uiToolpathFormBase::chooseTool(bool edit)
{
    if (std::unique_ptr<mcTool> chosen = uiChooseFormTool(FormToolTypes(), m_tool.get(), edit)) {
        BeforeToolChange();
        m_tool = std::move(chosen);
        UpdateControls();
    }
}

void uiToolpathFormBase::OnClose()
{
    if (const auto& refresh = uiToolpathForms().refreshToolpathPanel) {
        refresh();
    }
}

mcToolpath* uiToolpathFormBase::RegisterBuilt(std::unique_ptr<mcToolpath> built, bool cancelled, bool showMessages,
                                              const GUID& editedId, kxDrawingDocument* document, uiCalculation& result)
{
    if (!built) {
        result = cancelled ? uiCalculation::Cancelled : uiCalculation::BuildFailed;
        if (showMessages && !cancelled) {
            AppMessageBoxFromResource(IDS_NO_TOOLPATH_GENERATED, MB_OK);
        }
        return nullptr;
    }
    mcToolpath* toolpath = built.get();
    if (!uiStoreBuiltToolpath(std::move(built), editedId, document)) {
        result = uiCalculation::BuildFailed;
        return nullptr;
    }
    result = uiCalculation::Built;
    return toolpath;
}
