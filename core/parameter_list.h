#pragma once
// The parameter store: ordered lists of named, typed values. A name and a
// type together make a key; names compare without regard to case, so one
// name can hold a double and an integer side by side. Lists are archived in
// design files, tool databases and sibling files; the records below are a
// file format.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/guid.h"
#include "platform/persistent.h"

enum utParameterType : int32_t {
    utp_None = -1,  // made by dynamic creation, before it is read
    utp_Double = 0,
    utp_Int = 1,
    utp_Bool = 2,
    utp_String = 3,
    utp_UUID = 4,
};

// One named value. The double, the integer, the boolean (first byte) and
// the GUID share one 16-byte cell; the text is kept apart.
class utParameter : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(utParameter)

public:
    utParameter() = default;
    utParameter(std::string_view name, double value);
    utParameter(std::string_view name, int value);
    utParameter(std::string_view name, bool value);
    utParameter(std::string_view name, const char* text);  // null: empty text
    utParameter(std::string_view name, const std::string& text) : utParameter(name, text.c_str()) {}

    const std::string& GetName() const { return m_name; }
    int32_t GetType() const { return m_type; }

    void SetDouble(double value);
    void SetInt(int value);
    void SetBool(bool value);
    void SetString(std::string_view text);  // empty text: empty value

    // The cell read as each type, whatever the parameter's type.
    double GetDouble() const;
    int GetInt() const;
    bool GetBool() const;
    GUID GetGuid() const;
    std::string_view GetString() const { return m_text; }

    // The same name, type and value for types 0 to 3; null for a GUID or a
    // parameter without a value.
    std::unique_ptr<utParameter> Clone() const;

    // Version 2: int32 version, name, int32 type, the value by type (double;
    // int32; one byte; text; 16 raw bytes; nothing for other types).
    void Serialize(Archive& archive) override;

private:
    std::string m_name;
    int32_t m_type = utp_None;
    std::array<uint8_t, 16> m_cell{};
    std::string m_text;
};

class utParameterList : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(utParameterList)

public:
    utParameterList() = default;
    utParameterList(const utParameterList&) = delete;
    utParameterList& operator=(const utParameterList&) = delete;
    ~utParameterList() override;

    // The first parameter of that type whose name equals the given one
    // without regard to case; an empty name finds nothing.
    utParameter* Find(std::string_view name, int32_t type);
    const utParameter* Find(std::string_view name, int32_t type) const;
    bool Exists(std::string_view name, int32_t type) const { return Find(name, type) != nullptr; }

    // Overwrite the parameter of that name and type in place, or append one.
    void SetDouble(std::string_view name, double value);
    void SetInt(std::string_view name, int value);
    void SetBool(std::string_view name, bool value);
    void SetString(std::string_view name, std::string_view value);

    // The stored value, or the default; with create the missing default is
    // first appended. GetString's view lives while the parameter does and is
    // not set again (or is the caller's default itself).
    double GetDouble(std::string_view name, double defaultValue, bool create = false);
    int GetInt(std::string_view name, int defaultValue, bool create = false);
    bool GetBool(std::string_view name, bool defaultValue, bool create = false);
    std::string_view GetString(std::string_view name, std::string_view defaultValue, bool create = false);

    // Deletes every parameter, tail first.
    void RemoveAll();
    // RemoveAll, then a clone of each of other's parameters in order (GUID
    // and valueless parameters are left out); a null other just empties.
    void Copy(const utParameterList* other);
    void Append(std::unique_ptr<utParameter> parameter);

    size_t GetCount() const { return m_parameters.size(); }
    bool IsEmpty() const { return m_parameters.empty(); }
    utParameter* GetAt(size_t index) { return m_parameters.at(index).get(); }
    const utParameter* GetAt(size_t index) const { return m_parameters.at(index).get(); }

    // Version 1: int32 version, int32 count, the parameters as objects.
    // Reading appends to the current contents.
    void Serialize(Archive& archive) override;

    // Appends one parameter per directive of a machine configuration file
    // (D|, I|, S|, B| name=value lines; ";" comments). False when the path
    // is empty, the file cannot be opened, or a line is bad; a bad line is
    // reported in a plain message box and ends the reading, keeping the
    // parameters appended before it.
    bool ReadMachineDirectives(const std::string& path);

private:
    std::vector<std::unique_ptr<utParameter>> m_parameters;
};

// The base of every object that carries named values.
class utParameterObject {
public:
    utParameterObject() = default;
    virtual ~utParameterObject();
    utParameterObject(const utParameterObject&) = delete;
    utParameterObject& operator=(const utParameterObject&) = delete;

    void SetDouble(std::string_view name, double value) { m_parameters.SetDouble(name, value); }
    void SetInt(std::string_view name, int value) { m_parameters.SetInt(name, value); }
    void SetBool(std::string_view name, bool value) { m_parameters.SetBool(name, value); }
    void SetString(std::string_view name, std::string_view value) { m_parameters.SetString(name, value); }
    bool ParameterExists(std::string_view name, int32_t type) const { return m_parameters.Exists(name, type); }
    double GetDouble(std::string_view name, double defaultValue, bool create = false)
    {
        return m_parameters.GetDouble(name, defaultValue, create);
    }
    int GetInt(std::string_view name, int defaultValue, bool create = false)
    {
        return m_parameters.GetInt(name, defaultValue, create);
    }
    bool GetBool(std::string_view name, bool defaultValue, bool create = false)
    {
        return m_parameters.GetBool(name, defaultValue, create);
    }
    std::string_view GetString(std::string_view name, std::string_view defaultValue, bool create = false)
    {
        return m_parameters.GetString(name, defaultValue, create);
    }

    // Copies other's list into this one (see utParameterList::Copy).
    virtual void CopyParameters(const utParameterObject* other);

    // int32 version 1, then the embedded list's record.
    void ParametersSerialize(Archive& archive);

    utParameterList& GetParameterList() { return m_parameters; }
    const utParameterList& GetParameterList() const { return m_parameters; }

protected:
    utParameterList m_parameters;
};
