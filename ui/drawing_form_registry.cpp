#include "ui/drawing_form_registry.h"

#include "app/app_forms.h"
#include "ui/shape_forms.h"
#include "ui/task_panel.h"

void uiRegisterDrawingForms(BrantolAppForms& forms, const kxDrawingFormLogic::DocumentSource& activeDocument)
{
    forms.Register("RectangleEllipseForm",
                   [activeDocument](const TaskPanelFormArguments& arguments) -> std::unique_ptr<utTaskPanelDlg> {
                       return std::make_unique<RectangleEllipseFormWidget>(activeDocument, arguments.rectangle);
                   });
    forms.Register("CCircleForm", [activeDocument](const TaskPanelFormArguments&) -> std::unique_ptr<utTaskPanelDlg> {
        return std::make_unique<CCircleFormWidget>(activeDocument);
    });
}
