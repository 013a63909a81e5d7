#pragma once
// How a toolpath form gets a tool: "Select ..." opens the tool database over
// every tool (with the form's tool preselected), "Edit ..." opens it over
// one tool only. The application's chooser is the tool database form; the
// engine's stand-in chooses nothing, so a form without a window keeps its
// tool. The answer is the caller's: a copy of the chosen or edited tool in
// its own units, or null when the user cancelled or nothing was chosen.

#include <memory>
#include <string>
#include <vector>

#include "machining/tool.h"
#include "platform/services.h"

struct mcToolChoice {
    // "Edit ...": the tool to edit alone (cloned; never changed). Null:
    // the whole database.
    const mcTool* toolToEdit = nullptr;
    // The mcToolType codes the form accepts, in the order the type list
    // shows them; -1 entries are skipped. Empty: every type.
    std::vector<int32_t> allowedTypes;
    // The tool to select first in the list (by name and IsEqual), or null.
    const mcTool* preselect = nullptr;
    // Shown when OK is pressed on a tool of a type outside allowedTypes;
    // empty: the database's own text.
    std::string invalidTypeText;
    // False: the type of a shown tool cannot be changed, and in single-tool
    // mode its sizes and cutting data are read-only too.
    bool geometryEditable = true;
    // A caption instead of the database's own, or empty.
    std::string caption;
};

class mcToolChooser {
public:
    virtual ~mcToolChooser() = default;
    // Runs the chooser modally; a copy of the chosen tool on OK, else null.
    virtual std::unique_ptr<mcTool> ChooseTool(const mcToolChoice& choice) = 0;
};

// The stand-in the composition root installs when the application gives
// no chooser: nothing is ever chosen.
class mcNoToolChooser : public mcToolChooser {
public:
    std::unique_ptr<mcTool> ChooseTool(const mcToolChoice&) override { return nullptr; }
};

// The installed chooser's answer; null when no chooser is installed.
inline std::unique_ptr<mcTool> mcChooseTool(const mcToolChoice& choice)
{
    mcToolChooser* chooser = Services<mcToolChooser>::get();
    return chooser != nullptr ? chooser->ChooseTool(choice) : nullptr;
}
