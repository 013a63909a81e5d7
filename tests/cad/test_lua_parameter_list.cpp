/*
 * Checks that Lua scripts can set and read the typed parameters of a drawing object, and that the
 * C++ side sees the same values. For every fixture test a new state is opened, the binding's
 * routine is looked up in the registry and run, and a wrapper round the fixture's own object
 * becomes a global. The tests send short chunks through run(), which turns the first result or the
 * failure into text, and then compare with the object itself. The object starts without an
 * attribute list, so the tests can also tell which calls create one. The last test uses the
 * wrapper class directly, without a state.
 */
#include "cad/lua_parameter_list.h"

#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <memory>
#include <string>

#include "cad/cad_object.h"
#include "core/parameter_list.h"
#include "platform/script_binding_registry.h"

namespace {

// A Lua state of the test with the binding registered through the recorded
// registration, and a drawing object as the global "object".
class ScriptState : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(state, nullptr);
        luaL_openlibs(state);
        const ScriptBindingRoutine routine = ScriptBindingRegistry::Find("luaParameterList");
        // Comparing addresses shows that the name leads to this very routine, not merely to some
        // routine.
        ASSERT_EQ(routine, &RegisterParameterListBinding);
        ASSERT_TRUE(routine(state));
        PushParameterList(state, &object);
        // Takes the pushed wrapper off the stack again; run() reads its result at index 1 and so
        // needs an empty stack.
        lua_setglobal(state, "object");
    }
    // Runs before the fixture's members are destroyed, so the state closes while the wrapped
    // object still exists.
    void TearDown() override { lua_close(state); }

    // Runs a chunk; its first result as text ("error: ..." when it failed).
    std::string run(const std::string& chunk)
    {
        if (luaL_dostring(state, chunk.c_str()) != 0) {
            std::string message = std::string("error: ") + lua_tostring(state, -1);
            lua_settop(state, 0);
            return message;
        }
        std::string result;
        // All results of the chunk stay on the stack, the first at index 1. A chunk that returns
        // nothing gives an empty text.
        if (lua_gettop(state) > 0) {
            // The script's own tostring also turns booleans into text; lua_tostring alone gives
            // null for them.
            lua_getglobal(state, "tostring");
            lua_pushvalue(state, 1);
            lua_call(state, 1, 1);
            result = lua_tostring(state, -1);
        }
        lua_settop(state, 0);
        return result;
    }

    lua_State* state = luaL_newstate();
    kxCadObject object;
};

TEST_F(ScriptState, TheEnumerationHoldsTheParameterTypes)
{
    EXPECT_EQ(run("return ParameterList.utp_Double"), std::to_string(utp_Double));
    EXPECT_EQ(run("return ParameterList.utp_Int"), std::to_string(utp_Int));
    EXPECT_EQ(run("return ParameterList.utp_Bool"), std::to_string(utp_Bool));
    EXPECT_EQ(run("return ParameterList.utp_String"), std::to_string(utp_String));
    EXPECT_EQ(run("return ParameterList.utp_UUID"), std::to_string(utp_UUID));
}

TEST_F(ScriptState, WhatAScriptSetsTheObjectHoldsAndGivesBack)
{
    // The getter's default always differs from the expected text, such as 0 against 2.5, so a lost
    // value can't pass. Its last argument is false, so reading can't store anything.
    struct Case {
        const char* set;
        const char* get;
        const char* name;
        const char* type;
        const char* expected;
    };
    const Case cases[] = {
        {"object:SetDouble('Depth', 2.5)", "object:GetDouble('Depth', 0, false)", "Depth", "utp_Double", "2.5"},
        {"object:SetInt('Passes', -7)", "object:GetInt('Passes', 0, false)", "Passes", "utp_Int", "-7"},
        {"object:SetBool('Done', true)", "object:GetBool('Done', false, false)", "Done", "utp_Bool", "true"},
        {"object:SetString('Note', 'a b;c')", "object:GetString('Note', '', false)", "Note", "utp_String", "a b;c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(std::string(c.set) + " return " + c.get), c.expected) << c.set;
        EXPECT_EQ(run(std::string("return object:ParameterExists('") + c.name + "', ParameterList." + c.type + ")"),
                  "true")
            << c.set;
    }
    // The same names under another type are other parameters.
    EXPECT_EQ(run("return object:ParameterExists('Depth', ParameterList.utp_Int)"), "false");
    // The object itself holds the values.
    EXPECT_EQ(object.GetDoubleAttribute("Depth", 0), 2.5);
    EXPECT_EQ(object.GetIntAttribute("Passes", 0), -7);
    EXPECT_TRUE(object.GetBoolAttribute("Done", false));
    EXPECT_EQ(object.GetStringAttribute("Note", ""), "a b;c");
    // Setting again replaces the value.
    EXPECT_EQ(run("object:SetDouble('Depth', -0.125) return object:GetDouble('Depth', 9, true)"), "-0.125");
    // Four names were set. Neither replacing Depth, nor reading it with true, nor asking for it
    // under another type adds a fifth entry.
    EXPECT_EQ(object.GetAttributes()->GetCount(), 4u);
}

TEST_F(ScriptState, GettingFromAnObjectWithoutAttributesMakesAListOnlyWhenAskedTo)
{
    EXPECT_EQ(run("return object:ParameterExists('Depth', ParameterList.utp_Double)"), "false");
    EXPECT_EQ(run("return object:GetDouble('Depth', 1.5, false)"), "1.5");
    EXPECT_EQ(run("return object:GetString('Name', 'none', false)"), "none");
    EXPECT_EQ(object.GetAttributes(), nullptr);

    // The same default comes back, but the true now stores it, which creates the list with one
    // entry.
    EXPECT_EQ(run("return object:GetDouble('Depth', 1.5, true)"), "1.5");
    ASSERT_NE(object.GetAttributes(), nullptr);
    EXPECT_EQ(object.GetAttributes()->GetCount(), 1u);
    EXPECT_TRUE(object.HasAttribute("Depth", utp_Double));
    // The kept value answers from then on.
    EXPECT_EQ(run("return object:GetDouble('Depth', 99, false)"), "1.5");
    // A fresh object for each type makes the count of 1 the work of that getter alone.
    for (const char* chunk : {"return object:GetInt('Count', 3, true)", "return object:GetBool('On', true, true)",
                              "return object:GetString('Name', 'x', true)"}) {
        kxCadObject fresh;
        PushParameterList(state, &fresh);
        lua_setglobal(state, "fresh");
        std::string text = chunk;
        text.replace(text.find("object"), 6, "fresh");
        // rfind from position 0 matches only at the start, so this is a prefix test.
        EXPECT_NE(run(text).rfind("error", 0), 0u) << chunk;
        ASSERT_NE(fresh.GetAttributes(), nullptr) << chunk;
        EXPECT_EQ(fresh.GetAttributes()->GetCount(), 1u) << chunk;
        // The object ends with this pass, so the global must not go on naming it.
        lua_pushnil(state);
        lua_setglobal(state, "fresh");
    }
}

// The chunks miss arguments or pass a table or nil in place of the wrapper. Each must come back
// from the protected call as an error message, and none may leave a list on the object.
TEST_F(ScriptState, BadArgumentsAreScriptErrorsNotCrashes)
{
    for (const char* chunk : {"object:SetDouble(5)", "object:GetInt('a')", "ParameterList.SetDouble({}, 'a', 1)",
                              "object.SetString(nil, 'a', 'b')"}) {
        EXPECT_EQ(run(chunk).rfind("error: ", 0), 0u) << chunk;
    }
    EXPECT_EQ(object.GetAttributes(), nullptr);
}

// Without an owner there is nowhere to store, so setting has no effect and the getters return
// their default even when asked to keep it.
TEST(ParameterListBinding, ANullStateOrANullOwnerDoesNothing)
{
    EXPECT_FALSE(RegisterParameterListBinding(nullptr));
    luaParameterList orphan(nullptr);
    orphan.SetDouble("Depth", 2);
    EXPECT_FALSE(orphan.ParameterExists("Depth", utp_Double));
    EXPECT_EQ(orphan.GetDouble("Depth", 4.5, true), 4.5);
    EXPECT_EQ(orphan.GetString("Name", "none", true), "none");
}

}  // namespace
