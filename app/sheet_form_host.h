#pragma once
// The job material form in the running program: what it does to the open
// design and the window (SheetFormHost over the application), its options
// from a command's arguments, and its registration as "SheetForm".

#include <memory>

#include "app/app_forms.h"
#include "machining/sheet_form.h"

class BrantolApp;

SheetFormOptions SheetFormOptionsOf(const TaskPanelFormArguments& arguments);
std::unique_ptr<SheetFormHost> MakeAppSheetFormHost(BrantolApp& app);
// app.Forms() makes "SheetForm" for the job's material block.
void RegisterSheetForm(BrantolApp& app);
