#pragma once
// The master variables a post-processor owns: one of each row of the table
// below, constructed in table order, which is also the order names are
// looked up in (first match wins). Numeric variables start with their
// default format, text variables with their fixed short name.

#include <memory>
#include <string_view>
#include <vector>

#include "postp/pp_variable.h"

// The rows of the table, in order.
enum class mcPP_Var : int {
    SpindleSpeed, PlungeRate, FeedRate, CutRate, LineNumber,
    XPosition, YPosition, ZPosition, XHomePosition, YHomePosition, ZHomePosition, SafeZHeight,
    XMin, YMin, ZMin, XMax, YMax, ZMax, XLength, YLength, ZLength, WrapDiameter,
    ToolNumber, PreviousToolNumber,
    ToolName, ToolpathName, ToolpathPathname, ToolpathFilename, ToolpathDir, ToolpathExtension,
    ArcStartX, ArcStartY, ArcMidX, ArcMidY, ArcMidXInc, ArcMidYInc,
    ArcCentreIInc, ArcCentreJInc, ArcCentreIAbs, ArcCentreJAbs, ArcRadius, ArcAngle,
    APosition, AHomePosition,
    Count
};

struct mcPP_MasterVariableDefinition {
    const char* longName;
    const char* formatOrShortName;  // a default format for numbers, the short name for texts
    bool numeric;
};

// The table itself, indexed by mcPP_Var.
const mcPP_MasterVariableDefinition& mcPP_MasterDefinition(mcPP_Var var);

// The name table of one post-processor. It belongs to its post-processor, so
// two post-processors alive at once never find each other's variables.
class mcPP_MasterVariables {
public:
    mcPP_MasterVariables();
    mcPP_MasterVariables(const mcPP_MasterVariables&) = delete;
    mcPP_MasterVariables& operator=(const mcPP_MasterVariables&) = delete;

    // Look-ups ignore case; null when no variable has the name.
    mcPP_MasterVariable* FindByLongName(std::string_view name) const;
    mcPP_MasterVariable* FindByShortName(std::string_view name) const;

    mcPP_MasterNumericVariable& numeric(mcPP_Var var) const;
    mcPP_MasterStringVariable& text(mcPP_Var var) const;
    mcPP_MasterVariable& at(mcPP_Var var) const { return *m_variables[static_cast<size_t>(var)]; }
    size_t size() const { return m_variables.size(); }

private:
    std::vector<std::unique_ptr<mcPP_MasterVariable>> m_variables;
};

// ASCII comparison without regard to case, as the .pp language uses it.
bool ppEqualNoCase(std::string_view a, std::string_view b);
