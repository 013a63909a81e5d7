/*
 * Builds the name table of a post-processor from a fixed list of definitions and answers look-ups
 * in it. The constructor turns each row into a numeric or a text variable, in row order, so one
 * mcPP_Var value indexes both the definitions and the variables made from them. Look-ups by name
 * walk the variables from the start, while numeric() and text() go straight to a row and cast it
 * to its class.
 */
#include "postp/pp_master_variables.h"

#include <array>
#include <cassert>

namespace {

// The rows must stand in the order of mcPP_Var. A swapped pair still compiles but makes at()
// answer the wrong variable, and a forgotten row leaves a null name at the end, from which no
// std::string may be built. "[X|A||1.3]" reads as short name X, always output, no prefix, width 1
// and 3 decimals.
constexpr std::array<mcPP_MasterVariableDefinition, static_cast<size_t>(mcPP_Var::Count)> kDefinitions = {{
    {"SPINDLE_SPEED", "[S|A||1.0]", true},
    {"PLUNGE_RATE", "[FP|A||1.0]", true},
    {"FEED_RATE", "[F|A||1.0]", true},
    {"CUT_RATE", "[FC|A||1.0]", true},
    {"LINE_NUMBER", "[N|A||1.0]", true},
    {"X_POSITION", "[X|A||1.3]", true},
    {"Y_POSITION", "[Y|A||1.3]", true},
    {"Z_POSITION", "[Z|A||1.3]", true},
    {"X_HOME_POSITION", "[XH|A||1.3]", true},
    {"Y_HOME_POSITION", "[YH|A||1.3]", true},
    {"Z_HOME_POSITION", "[ZH|A||1.3]", true},
    {"SAFE_Z_HEIGHT", "[SAFEZ|A||1.3]", true},
    {"X_MIN", "[XMIN|A||1.3]", true},
    {"Y_MIN", "[YMIN|A||1.3]", true},
    {"Z_MIN", "[ZMIN|A||1.3]", true},
    {"X_MAX", "[XMAX|A||1.3]", true},
    {"Y_MAX", "[YMAX|A||1.3]", true},
    {"Z_MAX", "[ZMAX|A||1.3]", true},
    {"X_LENGTH", "[XLENGTH|A||1.3]", true},
    {"Y_LENGTH", "[YLENGTH|A||1.3]", true},
    {"Z_LENGTH", "[ZLENGTH|A||1.3]", true},
    {"WRAP_DIAMETER", "[WRAP_DIA|A||1.3]", true},
    {"TOOL_NUMBER", "[T|A||1.0]", true},
    {"PREVIOUS_TOOL_NUMBER", "[TP|A||1.0]", true},
    {"TOOL_NAME", "TOOLNAME", false},
    {"TOOLPATH_NAME", "TOOLPATH_NAME", false},
    {"TOOLPATH_PATHNAME", "PATHNAME", false},
    {"TOOLPATH_FILENAME", "TP_FILENAME", false},
    {"TOOLPATH_DIR", "TP_DIR", false},
    {"TOOLPATH_EXTENSION", "TP_EXT", false},
    {"ARC_START_X_POSITION", "[ArcStartX|A||1.3]", true},
    {"ARC_START_Y_POSITION", "[ArcStartY|A||1.3]", true},
    {"ARC_MID_X_POSITION", "[ArcMidX|A||1.3]", true},
    {"ARC_MID_Y_POSITION", "[ArcMidY|A||1.3]", true},
    {"ARC_MID_X_INC_POSITION", "[ArcMidXI|A||1.3]", true},
    {"ARC_MID_Y_INC_POSITION", "[ArcMidYI|A||1.3]", true},
    {"ARC_CENTRE_I_INC_POSITION", "[I|A||1.3]", true},
    {"ARC_CENTRE_J_INC_POSITION", "[J|A||1.3]", true},
    {"ARC_CENTRE_I_ABS_POSITION", "[IA|A||1.3]", true},
    {"ARC_CENTRE_J_ABS_POSITION", "[JA|A||1.3]", true},
    {"ARC_RADIUS", "[Radius|A||1.3]", true},
    {"ARC_ANGLE", "[Angle|A||1.3]", true},
    {"A_POSITION", "[A|A||1.3]", true},
    {"A_HOME_POSITION", "[AH|A||1.3]", true},
}};

// Bytes outside A to Z pass unchanged, so the result does not depend on the locale and accented
// letters must match exactly.
char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool ppEqualNoCase(std::string_view a, std::string_view b)
{
    // The loop below indexes b by the length of a, so the sizes must be equal first.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

// No range check is made: var must be below mcPP_Var::Count.
const mcPP_MasterVariableDefinition& mcPP_MasterDefinition(mcPP_Var var)
{
    return kDefinitions[static_cast<size_t>(var)];
}

mcPP_MasterVariables::mcPP_MasterVariables()
{
    m_variables.reserve(kDefinitions.size());
    for (const auto& definition : kDefinitions) {
        // A numeric variable takes its short name out of its format, while a text variable gets it
        // as it stands in the row.
        if (definition.numeric)
            m_variables.push_back(
                std::make_unique<mcPP_MasterNumericVariable>(definition.longName, definition.formatOrShortName));
        else
            m_variables.push_back(
                std::make_unique<mcPP_MasterStringVariable>(definition.longName, definition.formatOrShortName));
    }
}

mcPP_MasterVariable* mcPP_MasterVariables::FindByLongName(std::string_view name) const
{
    for (const auto& variable : m_variables)
        if (ppEqualNoCase(variable->longName(), name))
            return variable.get();
    return nullptr;
}

// Compares the current short names, not those of the table: once SetFormat has given X_POSITION
// the name XX, "XX" finds it and "X" no longer does.
mcPP_MasterVariable* mcPP_MasterVariables::FindByShortName(std::string_view name) const
{
    for (const auto& variable : m_variables)
        if (ppEqualNoCase(variable->shortName(), name))
            return variable.get();
    return nullptr;
}

// The cast holds because the constructor chose the class by the same numeric flag. The assert
// checks this only in builds without NDEBUG.
mcPP_MasterNumericVariable& mcPP_MasterVariables::numeric(mcPP_Var var) const
{
    assert(mcPP_MasterDefinition(var).numeric && "not a numeric variable");
    return static_cast<mcPP_MasterNumericVariable&>(at(var));
}

mcPP_MasterStringVariable& mcPP_MasterVariables::text(mcPP_Var var) const
{
    assert(!mcPP_MasterDefinition(var).numeric && "not a text variable");
    return static_cast<mcPP_MasterStringVariable&>(at(var));
}
