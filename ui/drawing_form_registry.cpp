/*
 * Registers eight factories, each under the name that opens its form, so that no widget is built
 * during the call itself. Each factory keeps its own copy of the document source and passes it to
 * the widget it makes. The caller's source may therefore go away afterwards, but anything that
 * source refers to must last as long as the registered factories.
 */
#include "ui/drawing_form_registry.h"

#include "app/app_forms.h"
#include "ui/join_form_widget.h"
#include "ui/measure_form_widget.h"
#include "ui/shape_form_widgets.h"
#include "ui/task_panel.h"
#include "ui/transform_form_widgets.h"

void uiRegisterDrawingForms(BrantolAppForms& forms, const kxDrawingFormBase::DocumentSource& activeDocument)
{
    // The only factory here that reads its arguments: arguments.rectangle goes to the constructor
    // along with the document source.
    forms.Register("RectangleEllipseForm",
                   [activeDocument](const TaskPanelFormArguments& arguments) -> std::unique_ptr<utTaskPanelDlg> {
                       return std::make_unique<RectangleEllipseFormWidget>(activeDocument, arguments.rectangle);
                   });
    // This factory and those below leave the arguments unnamed because they don't use them, but
    // the parameter has to stay for the signature to match.
    forms.Register("CCircleForm", [activeDocument](const TaskPanelFormArguments&) -> std::unique_ptr<utTaskPanelDlg> {
        return std::make_unique<CCircleFormWidget>(activeDocument);
    });
    forms.Register("MoveForm", [activeDocument](const TaskPanelFormArguments&) -> std::unique_ptr<utTaskPanelDlg> {
        return std::make_unique<MoveFormWidget>(activeDocument);
    });
    forms.Register("SizeForm", [activeDocument](const TaskPanelFormArguments&) -> std::unique_ptr<utTaskPanelDlg> {
        return std::make_unique<SizeFormWidget>(activeDocument);
    });
    forms.Register("RotateForm", [activeDocument](const TaskPanelFormArguments&) -> std::unique_ptr<utTaskPanelDlg> {
        return std::make_unique<RotateFormWidget>(activeDocument);
    });
    forms.Register("MirrorForm", [activeDocument](const TaskPanelFormArguments&) -> std::unique_ptr<utTaskPanelDlg> {
        return std::make_unique<MirrorFormWidget>(activeDocument);
    });
    forms.Register("JoinForm", [activeDocument](const TaskPanelFormArguments&) -> std::unique_ptr<utTaskPanelDlg> {
        return std::make_unique<JoinFormWidget>(activeDocument);
    });
    forms.Register("uiMeasureForm", [activeDocument](const TaskPanelFormArguments&) -> std::unique_ptr<utTaskPanelDlg> {
        return std::make_unique<uiMeasureFormWidget>(activeDocument);
    });
}
