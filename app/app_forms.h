#pragma once
// The forms and dialogs that the application's and the design's commands
// show, by the form's class name ("uiProfileMachineForm", "ToolpathPosForm",
// "SheetForm", "MoveForm" ...), and the few operations of other parts of
// the window that the commands call. Each form's owner registers its maker
// on the application at start-up (app/gui_root.cpp, BrantolApp::Forms());
// tests register doubles. A command whose form is not registered shows
// nothing; the procedure around a form (which panel, what is closed first,
// whether the list stays) is the command's, not the maker's.
//
//     app.Forms().Register("uiProfileMachineForm", [](const TaskPanelFormArguments&) {
//         return std::make_unique<uiProfileMachineForm>();
//     });

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "machining/tool.h"

class utTaskPanelDlg;

// What a command tells the form it makes; each form reads what concerns it.
struct TaskPanelFormArguments {
    // The material forms: the command issued again once the material has
    // been accepted and the form has closed (0: none).
    int pendingCommand = 0;
    // The job material form: a new design's (shown in the start-up panel),
    // whether it offers Cancel, lets the units change, converts the drawing
    // when they do, and may centre the material on the drawing.
    bool newFileMode = false;
    bool canCancel = true;
    bool unitsChangeable = true;
    bool convertsDrawing = false;
    bool canCentre = false;
    // The rectangle and ellipse form: a rectangle (else an ellipse).
    bool rectangle = false;
    // The text form: automatic layout.
    bool autoLayout = false;
};

class BrantolAppForms {
public:
    using Maker = std::function<std::unique_ptr<utTaskPanelDlg>(const TaskPanelFormArguments&)>;

    // A later registration of the same class replaces the earlier one.
    void Register(const std::string& formClass, Maker maker) { m_makers[formClass] = std::move(maker); }
    bool Has(const std::string& formClass) const { return m_makers.count(formClass) != 0; }
    // The new form, or null when the class is not registered.
    std::unique_ptr<utTaskPanelDlg> Make(const std::string& formClass, const TaskPanelFormArguments& arguments) const;

    // The modal tool database, allowed the listed tool types, with no tool
    // to edit or preselect and the default database; empty: not offered.
    std::function<void(const std::vector<mcToolType>& allowedTypes)> runToolDatabase;

private:
    std::map<std::string, Maker> m_makers;
};
