#pragma once
// The registrations a Lua 5.1 interpreter state would be given: each a name
// and a routine that adds its classes and functions to a state. The program
// only records them; nothing creates a state or runs a script. Each library
// adds its own in its register...Classes() function.

#include <string>
#include <vector>

struct lua_State;

using ScriptBindingRoutine = bool (*)(lua_State* state);

struct ScriptBinding {
    std::string name;
    ScriptBindingRoutine routine = nullptr;
};

class ScriptBindingRegistry {
public:
    // Adds a registration; a name already recorded keeps its first routine.
    static void Add(const std::string& name, ScriptBindingRoutine routine);
    // The routine recorded under the name, or null.
    static ScriptBindingRoutine Find(const std::string& name);
    // Every registration, first added first.
    static const std::vector<ScriptBinding>& All();
};
