#pragma once
// The "Material Setup" form of the toolpath panel in the running program:
// its host over the application and its registration by class name
// ("ToolpathPosForm"), which the Setup Material command and the toolpath
// commands held for a box-less material open.

#include <memory>

#include "machining/toolpath_pos_form.h"

class BrantolApp;

std::unique_ptr<ToolpathPosFormHost> MakeAppToolpathPosFormHost(BrantolApp& app);
void RegisterToolpathPosForm(BrantolApp& app);
