#include "cad/lua_parameter_list.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "cad/cad_object.h"
#include "core/parameter_list.h"

namespace {

constexpr const char* kClassName = "ParameterList";

// Lua errors unwind by longjmp, which skips C++ destructors: every argument
// is checked before anything with a destructor is made.
luaParameterList& self(lua_State* state)
{
    return *static_cast<luaParameterList*>(luaL_checkudata(state, 1, kClassName));
}

std::string_view checkName(lua_State* state, int index)
{
    size_t length = 0;
    const char* text = luaL_checklstring(state, index, &length);
    return {text, length};
}

int setDouble(lua_State* state)
{
    luaParameterList& list = self(state);
    const std::string_view name = checkName(state, 2);
    const double value = luaL_checknumber(state, 3);
    list.SetDouble(name, value);
    return 0;
}

int setInt(lua_State* state)
{
    luaParameterList& list = self(state);
    const std::string_view name = checkName(state, 2);
    const int value = static_cast<int>(luaL_checkinteger(state, 3));
    list.SetInt(name, value);
    return 0;
}

int setBool(lua_State* state)
{
    luaParameterList& list = self(state);
    const std::string_view name = checkName(state, 2);
    luaL_checkany(state, 3);
    const bool value = lua_toboolean(state, 3) != 0;
    list.SetBool(name, value);
    return 0;
}

int setString(lua_State* state)
{
    luaParameterList& list = self(state);
    const std::string_view name = checkName(state, 2);
    const std::string_view value = checkName(state, 3);
    list.SetString(name, value);
    return 0;
}

int parameterExists(lua_State* state)
{
    luaParameterList& list = self(state);
    const std::string_view name = checkName(state, 2);
    const int type = static_cast<int>(luaL_checkinteger(state, 3));
    lua_pushboolean(state, list.ParameterExists(name, type) ? 1 : 0);
    return 1;
}

int getDouble(lua_State* state)
{
    luaParameterList& list = self(state);
    const std::string_view name = checkName(state, 2);
    const double defaultValue = luaL_checknumber(state, 3);
    const bool create = lua_toboolean(state, 4) != 0;
    lua_pushnumber(state, list.GetDouble(name, defaultValue, create));
    return 1;
}

int getInt(lua_State* state)
{
    luaParameterList& list = self(state);
    const std::string_view name = checkName(state, 2);
    const int defaultValue = static_cast<int>(luaL_checkinteger(state, 3));
    const bool create = lua_toboolean(state, 4) != 0;
    lua_pushinteger(state, list.GetInt(name, defaultValue, create));
    return 1;
}

int getBool(lua_State* state)
{
    luaParameterList& list = self(state);
    const std::string_view name = checkName(state, 2);
    luaL_checkany(state, 3);
    const bool defaultValue = lua_toboolean(state, 3) != 0;
    const bool create = lua_toboolean(state, 4) != 0;
    lua_pushboolean(state, list.GetBool(name, defaultValue, create) ? 1 : 0);
    return 1;
}

int getString(lua_State* state)
{
    luaParameterList& list = self(state);
    const std::string_view name = checkName(state, 2);
    const std::string_view defaultValue = checkName(state, 3);
    const bool create = lua_toboolean(state, 4) != 0;
    // The text is copied onto the stack before the string goes.
    {
        const std::string value = list.GetString(name, defaultValue, create);
        lua_pushlstring(state, value.data(), value.size());
    }
    return 1;
}

const luaL_Reg kMethods[] = {
    {"SetDouble", setDouble},
    {"SetInt", setInt},
    {"SetBool", setBool},
    {"SetString", setString},
    {"ParameterExists", parameterExists},
    {"GetDouble", getDouble},
    {"GetInt", getInt},
    {"GetBool", getBool},
    {"GetString", getString},
    {nullptr, nullptr},
};

const struct {
    const char* name;
    int value;
} kParameterTypes[] = {
    {"utp_Double", utp_Double}, {"utp_Int", utp_Int}, {"utp_Bool", utp_Bool},
    {"utp_String", utp_String}, {"utp_UUID", utp_UUID},
};

}  // namespace

void luaParameterList::SetDouble(std::string_view name, double value)
{
    if (m_owner != nullptr) {
        m_owner->SetDoubleAttribute(name, value);
    }
}

void luaParameterList::SetInt(std::string_view name, int value)
{
    if (m_owner != nullptr) {
        m_owner->SetIntAttribute(name, value);
    }
}

void luaParameterList::SetBool(std::string_view name, bool value)
{
    if (m_owner != nullptr) {
        m_owner->SetBoolAttribute(name, value);
    }
}

void luaParameterList::SetString(std::string_view name, std::string_view value)
{
    if (m_owner != nullptr) {
        m_owner->SetStringAttribute(name, value);
    }
}

bool luaParameterList::ParameterExists(std::string_view name, int type) const
{
    return m_owner != nullptr && m_owner->HasAttribute(name, type);
}

double luaParameterList::GetDouble(std::string_view name, double defaultValue, bool create)
{
    if (m_owner == nullptr) {
        return defaultValue;
    }
    if (create && m_owner->GetAttributes() == nullptr) {
        // A new list answers the default and keeps it: the same as setting it.
        m_owner->SetDoubleAttribute(name, defaultValue);
        return defaultValue;
    }
    return m_owner->GetDoubleAttribute(name, defaultValue, create);
}

int luaParameterList::GetInt(std::string_view name, int defaultValue, bool create)
{
    if (m_owner == nullptr) {
        return defaultValue;
    }
    if (create && m_owner->GetAttributes() == nullptr) {
        m_owner->SetIntAttribute(name, defaultValue);
        return defaultValue;
    }
    return m_owner->GetIntAttribute(name, defaultValue, create);
}

bool luaParameterList::GetBool(std::string_view name, bool defaultValue, bool create)
{
    if (m_owner == nullptr) {
        return defaultValue;
    }
    if (create && m_owner->GetAttributes() == nullptr) {
        m_owner->SetBoolAttribute(name, defaultValue);
        return defaultValue;
    }
    return m_owner->GetBoolAttribute(name, defaultValue, create);
}

std::string luaParameterList::GetString(std::string_view name, std::string_view defaultValue, bool create)
{
    if (m_owner == nullptr) {
        return std::string(defaultValue);
    }
    if (create && m_owner->GetAttributes() == nullptr) {
        m_owner->SetStringAttribute(name, defaultValue);
        return std::string(defaultValue);
    }
    return m_owner->GetStringAttribute(name, defaultValue, create);
}

bool RegisterParameterListBinding(lua_State* state)
{
    if (state == nullptr) {
        return false;
    }
    // The class table: the methods and the enumeration, as scripts name them.
    lua_newtable(state);
    luaL_register(state, nullptr, kMethods);
    for (const auto& type : kParameterTypes) {
        lua_pushinteger(state, type.value);
        lua_setfield(state, -2, type.name);
    }
    // Values of the class find their methods through the metatable.
    luaL_newmetatable(state, kClassName);
    lua_pushvalue(state, -2);
    lua_setfield(state, -2, "__index");
    lua_pop(state, 1);
    lua_setglobal(state, kClassName);
    return true;
}

void PushParameterList(lua_State* state, kxCadObject* object)
{
    void* memory = lua_newuserdata(state, sizeof(luaParameterList));
    new (memory) luaParameterList(object);
    luaL_getmetatable(state, kClassName);
    lua_setmetatable(state, -2);
}
