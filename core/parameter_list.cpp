/*
 * Keeps named, typed values in an ordered list and moves them to and from an archive. A parameter
 * has a type tag that says where its value lies: numbers, flags and ids are raw bytes in one
 * shared cell, text has its own member. The list's setters and getters go through Find, which
 * matches name and type together, and use Append when a value has to be made. Records nest: the
 * owning object writes its version, then the list writes its own version, a count and one object
 * per parameter.
 */
#include "core/parameter_list.h"

#include <cstring>

#include "core/text_compare.h"
#include "platform/archive.h"

BRANTOL_IMPLEMENT_PERSISTENT(utParameter, PersistentObject, 1)
BRANTOL_IMPLEMENT_PERSISTENT(utParameterList, PersistentObject, 1)

namespace {
// Loading rejects only versions above these, so a parameter record marked 1 is read with the same
// layout as one marked 2. A changed layout needs a higher number here and a branch on the version
// read.
constexpr int32_t kParameterVersion = 2;
constexpr int32_t kListVersion = 1;
constexpr int32_t kObjectVersion = 1;
// The smallest object record a list can hold: a two-byte tag.
constexpr uint64_t kSmallestObjectBytes = 2;
}  // namespace

// utParameter -----------------------------------------------------------

utParameter::utParameter(std::string_view name, double value) : m_name(name)
{
    SetDouble(value);
}

utParameter::utParameter(std::string_view name, int value) : m_name(name)
{
    SetInt(value);
}

utParameter::utParameter(std::string_view name, bool value) : m_name(name)
{
    SetBool(value);
}

utParameter::utParameter(std::string_view name, const char* text) : m_name(name)
{
    SetString(text != nullptr ? std::string_view(text) : std::string_view());
}

// The tag changes together with the bytes, so setting a value of another type retypes the
// parameter. The old text stays in m_text, unused while the tag is not utp_String.
void utParameter::SetDouble(double value)
{
    m_type = utp_Double;
    std::memcpy(m_cell.data(), &value, sizeof value);
}

void utParameter::SetInt(int value)
{
    m_type = utp_Int;
    int32_t stored = value;
    std::memcpy(m_cell.data(), &stored, sizeof stored);
}

// Only the first byte of the cell is written, and GetBool reads only that one; the others keep
// what an earlier value left there.
void utParameter::SetBool(bool value)
{
    m_type = utp_Bool;
    m_cell[0] = value ? 1 : 0;
}

void utParameter::SetString(std::string_view text)
{
    m_type = utp_String;
    m_text.assign(text);
}

// The getters don't look at the tag: on another type this would reinterpret whatever bytes the
// cell holds. Callers check the type first, as the list does by searching with it.
double utParameter::GetDouble() const
{
    double value = 0;
    std::memcpy(&value, m_cell.data(), sizeof value);
    return value;
}

int utParameter::GetInt() const
{
    int32_t value = 0;
    std::memcpy(&value, m_cell.data(), sizeof value);
    return value;
}

bool utParameter::GetBool() const
{
    return m_cell[0] != 0;
}

GUID utParameter::GetGuid() const
{
    return GUID::fromBytes(m_cell.data());
}

// Builds the copy through the constructor for the current type. A type without a case here gives
// null, which Copy passes over.
std::unique_ptr<utParameter> utParameter::Clone() const
{
    switch (m_type) {
    case utp_Double: return std::make_unique<utParameter>(m_name, GetDouble());
    case utp_Int: return std::make_unique<utParameter>(m_name, GetInt());
    case utp_Bool: return std::make_unique<utParameter>(m_name, GetBool());
    case utp_String: return std::make_unique<utParameter>(m_name, m_text);
    default: return nullptr;
    }
}

// The tag goes before the value because it decides how many bytes follow. Both halves must keep
// the same order and the same cases; a type with no case has no value bytes on either side.
void utParameter::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << kParameterVersion;
        archive.WriteString(m_name);
        archive << m_type;
        switch (m_type) {
        case utp_Double: archive << GetDouble(); break;
        case utp_Int: archive << static_cast<int32_t>(GetInt()); break;
        case utp_Bool: archive << GetBool(); break;
        case utp_String: archive.WriteString(m_text); break;
        // Written without a length, so the size of m_cell is part of the record's layout.
        case utp_UUID: archive.Write(m_cell.data(), m_cell.size()); break;
        default: break;
        }
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version > kParameterVersion) {
        throwWrongVersion("utParameter::Serialize");
    }
    m_name = archive.ReadString();
    archive >> m_type;
    switch (m_type) {
    case utp_Double: {
        double value = 0;
        archive >> value;
        SetDouble(value);
        break;
    }
    case utp_Int: {
        int32_t value = 0;
        archive >> value;
        SetInt(value);
        break;
    }
    case utp_Bool: {
        bool value = false;
        archive >> value;
        SetBool(value);
        break;
    }
    case utp_String: SetString(archive.ReadString()); break;
    // Fills the cell directly, as the tag is already set from the archive.
    case utp_UUID: archive.Read(m_cell.data(), m_cell.size()); break;
    default: break;
    }
}

// utParameterList -------------------------------------------------------

utParameterList::~utParameterList()
{
    RemoveAll();
}

// Linear search that returns the first match, still owned by the list. Because the type counts
// too, SetInt("a", 1) followed by SetDouble("a", 2.0) leaves two entries named "a". An empty name
// matches nothing.
utParameter* utParameterList::Find(std::string_view name, int32_t type)
{
    if (name.empty()) {
        return nullptr;
    }
    for (const auto& parameter : m_parameters) {
        if (parameter->GetType() == type && !parameter->GetName().empty() &&
            utEqualNoCase(parameter->GetName(), name)) {
            return parameter.get();
        }
    }
    return nullptr;
}

const utParameter* utParameterList::Find(std::string_view name, int32_t type) const
{
    // Casting const away is sound because the other overload changes nothing.
    return const_cast<utParameterList*>(this)->Find(name, type);
}

void utParameterList::SetDouble(std::string_view name, double value)
{
    if (utParameter* parameter = Find(name, utp_Double)) {
        parameter->SetDouble(value);
    } else {
        Append(std::make_unique<utParameter>(name, value));
    }
}

void utParameterList::SetInt(std::string_view name, int value)
{
    if (utParameter* parameter = Find(name, utp_Int)) {
        parameter->SetInt(value);
    } else {
        Append(std::make_unique<utParameter>(name, value));
    }
}

void utParameterList::SetBool(std::string_view name, bool value)
{
    if (utParameter* parameter = Find(name, utp_Bool)) {
        parameter->SetBool(value);
    } else {
        Append(std::make_unique<utParameter>(name, value));
    }
}

void utParameterList::SetString(std::string_view name, std::string_view value)
{
    if (utParameter* parameter = Find(name, utp_String)) {
        parameter->SetString(value);
    } else {
        // The constructor takes a zero-terminated pointer, which a string_view does not promise,
        // so the parameter starts empty and receives the text with its length afterwards.
        auto added = std::make_unique<utParameter>(name, static_cast<const char*>(nullptr));
        added->SetString(value);
        Append(std::move(added));
    }
}

// Not const, because create stores the default when nothing is found. On an empty list
// GetDouble("w", 5.0, true) returns 5.0 and keeps it, so a later call with default 7.0 still
// returns 5.0.
double utParameterList::GetDouble(std::string_view name, double defaultValue, bool create)
{
    if (const utParameter* parameter = Find(name, utp_Double)) {
        return parameter->GetDouble();
    }
    if (create) {
        SetDouble(name, defaultValue);
    }
    return defaultValue;
}

int utParameterList::GetInt(std::string_view name, int defaultValue, bool create)
{
    if (const utParameter* parameter = Find(name, utp_Int)) {
        return parameter->GetInt();
    }
    if (create) {
        SetInt(name, defaultValue);
    }
    return defaultValue;
}

bool utParameterList::GetBool(std::string_view name, bool defaultValue, bool create)
{
    if (const utParameter* parameter = Find(name, utp_Bool)) {
        return parameter->GetBool();
    }
    if (create) {
        SetBool(name, defaultValue);
    }
    return defaultValue;
}

std::string_view utParameterList::GetString(std::string_view name, std::string_view defaultValue, bool create)
{
    if (const utParameter* parameter = Find(name, utp_String)) {
        return parameter->GetString();
    }
    if (create) {
        SetString(name, defaultValue);
    }
    // This is the caller's own view even when create has just stored a copy, so it lasts only as
    // long as the caller's text.
    return defaultValue;
}

// Destroys from the last parameter to the first, an order that clear() would not promise.
void utParameterList::RemoveAll()
{
    while (!m_parameters.empty()) {
        m_parameters.pop_back();
    }
}

void utParameterList::Copy(const utParameterList* other)
{
    if (other == this) {
        return;  // a list copied onto itself stays as it is
    }
    // Emptied before the null test, so copying from null leaves an empty list.
    RemoveAll();
    if (other == nullptr) {
        return;
    }
    for (const auto& parameter : other->m_parameters) {
        if (auto clone = parameter->Clone()) {
            Append(std::move(clone));
        }
    }
}

// Null is ignored. Names are not compared, so a second entry with the same name and type stays
// hidden behind the first in Find.
void utParameterList::Append(std::unique_ptr<utParameter> parameter)
{
    if (parameter) {
        m_parameters.push_back(std::move(parameter));
    }
}

// Loading adds to the parameters already held; it does not clear them first.
void utParameterList::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << kListVersion << static_cast<int32_t>(m_parameters.size());
        for (const auto& parameter : m_parameters) {
            archive.WriteObject(parameter.get());
        }
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version > kListVersion) {
        throwWrongVersion("utParameterList::Serialize");
    }
    int32_t count = 0;
    archive >> count;
    // Must come before the cast below, which would turn -1 into a huge unsigned number.
    if (count < 0) {
        throw ArchiveError("utParameterList: negative parameter count");
    }
    // Checks the claimed count against the archive before the loop: 1000 parameters need at least
    // 2000 bytes. Widening to 64 bits first keeps the product from overflowing.
    archive.RequireAvailable(static_cast<uint64_t>(count) * kSmallestObjectBytes);
    for (int32_t i = 0; i < count; ++i) {
        // Owned: a back-reference would give one parameter two owners. A
        // null object holds nothing to keep.
        std::unique_ptr<utParameter> parameter(archive.ReadOwnedObjectAs<utParameter>());
        Append(std::move(parameter));
    }
}

// utParameterObject -----------------------------------------------------

utParameterObject::~utParameterObject()
{
    m_parameters.RemoveAll();
}

// A null source is passed on as a null list, which empties this object's parameters.
void utParameterObject::CopyParameters(const utParameterObject* other)
{
    m_parameters.Copy(other != nullptr ? &other->m_parameters : nullptr);
}

// Two versions stand in a row in the archive, this one and then the list's own, so either layout
// can change separately.
void utParameterObject::ParametersSerialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << kObjectVersion;
        m_parameters.Serialize(archive);
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version > kObjectVersion) {
        throwWrongVersion("utParameterObject::ParametersSerialize");
    }
    m_parameters.Serialize(archive);
}
