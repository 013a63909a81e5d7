#pragma once
// The named attributes of a drawing object as a script would see them: class
// "ParameterList" of a Lua 5.1 state, with the parameter types as
// ParameterList.utp_Double ... utp_UUID and nine methods. The program records
// the registration ("luaParameterList") but runs no script.

#include <string>
#include <string_view>

struct lua_State;
class kxCadObject;

// A small adapter over an object's attribute slot; the object's list is made
// on the first write. A null owner has no slot: writes do nothing, reads give
// their default. The adapter does not own the object, which must outlive it.
class luaParameterList {
public:
    explicit luaParameterList(kxCadObject* owner) : m_owner(owner) {}

    kxCadObject* Owner() const { return m_owner; }

    void SetDouble(std::string_view name, double value);
    void SetInt(std::string_view name, int value);
    void SetBool(std::string_view name, bool value);
    void SetString(std::string_view name, std::string_view value);
    // False when the owner has no list.
    bool ParameterExists(std::string_view name, int type) const;
    // The default when the owner has no list and create is false; otherwise
    // the list's answer, which adds the parameter with the default when
    // create is set (making the list first).
    double GetDouble(std::string_view name, double defaultValue, bool create);
    int GetInt(std::string_view name, int defaultValue, bool create);
    bool GetBool(std::string_view name, bool defaultValue, bool create);
    std::string GetString(std::string_view name, std::string_view defaultValue, bool create);

private:
    kxCadObject* m_owner;
};

// Adds class "ParameterList" (a global table of the enumeration and the
// methods, and the metatable of its userdata) to the state. False for a null
// state.
bool RegisterParameterListBinding(lua_State* state);

// Pushes a "ParameterList" userdata over the object onto the state's stack
// (the binding must be registered). The object must outlive the value.
void PushParameterList(lua_State* state, kxCadObject* object);
