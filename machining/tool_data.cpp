/*
 * Copies, converts, checks, stores and compares a tool's cutting data. The field table kFields
 * drives copying, length scaling, the settings section and equality, so a field added there
 * reaches those four together, while the name and the parameters are handled beside it. Serialize
 * does not use the table: its order of reads and writes is the file format and has to be changed
 * by hand, with a new version.
 */
#include "machining/tool_data.h"

#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "core/app_message_box.h"
#include "core/profile_fields.h"
#include "core/units.h"
#include "platform/archive.h"
#include "platform/message_service.h"
#include "platform/string_table.h"
#include "platform/text_encoding.h"

BRANTOL_IMPLEMENT_PERSISTENT(mcToolData, PersistentObject, 1)

namespace {
// Written at the head of a stored record. Loading refuses a larger number and uses smaller ones to
// decide which trailing parts to expect.
constexpr int32_t kToolDataVersion = 3;
constexpr const char* kLockedKey = "ToolIsLocked";

// The rate unit texts, by rateUnits value.
constexpr StringId kRateUnitTexts[] = {IDS_RATE_MM_PER_SEC,     IDS_RATE_MM_PER_MIN,     IDS_RATE_M_PER_MIN,
                                       IDS_RATE_INCHES_PER_SEC, IDS_RATE_INCHES_PER_MIN, IDS_RATE_FEET_PER_MIN};
constexpr int kRateUnitsCount = int(std::size(kRateUnitTexts));

// A stepover may reach this fraction of the diameter; the message says 50%
// but the limit has always let exactly half and a little more pass.
constexpr double kStepoverLimit = 0.51;

// For a diameter of 10, a stepover of 5 passes and 5.2 fails. With a diameter of 0 no stepover can
// pass, so Validate then reports the stepover as well as the diameter.
bool stepoverOutOfRange(double value, double diameter)
{
    return value <= 0.0 || value > kStepoverLimit * diameter;
}

// Every field but the name, in the order of the settings keys. The four
// lengths change with the units; a missing "ClearStepover" takes the
// Stepover just read (a section saved before the clearance pass existed).
constexpr utProfileField<mcToolData> kFields[] = {
    utProfileBool("ToolInMM", &mcToolData::unitsMm),
    utProfileLength("ToolDia", &mcToolData::toolDia),
    utProfileLength("Stepdown", &mcToolData::stepdown),
    utProfileLength("Stepover", &mcToolData::stepover),
    utProfileLength("ClearStepover", &mcToolData::clearStepover, &mcToolData::stepover),
    utProfileDouble("FeedRate", &mcToolData::feedRate),
    utProfileDouble("PlungeRate", &mcToolData::plungeRate),
    utProfileInt("RateUnits", &mcToolData::rateUnits),
    utProfileInt("SpindleSpeed", &mcToolData::spindleSpeed),
    utProfileInt("ToolNumber", &mcToolData::toolNumber),
};
}  // namespace

mcToolData::mcToolData(const mcToolData& other) : PersistentObject(), utParameterObject(), name(other.name)
{
    // unitsMm is one of the table's fields, so the lengths arrive together with the units they are
    // held in.
    utCopyProfileFields(*this, other, kFields);
    CopyParameters(&other);
}

mcToolData& mcToolData::operator=(const mcToolData& other)
{
    // Passing the source's own units means no length is scaled, so an assignment brings no
    // rounding.
    if (this != &other)
        CopyInUnits(other, utUnitsFromInMM(other.unitsMm));
    return *this;
}

mcToolData::~mcToolData() = default;

void mcToolData::CopyInUnits(const mcToolData& source, utUnits units)
{
    // Converting in place changes the lengths only.
    if (this != &source) {
        utCopyProfileFields(*this, source, kFields);
        name = source.name;
        CopyParameters(&source);
    }
    // After the field copy unitsMm holds the source's units, so the test below compares those with
    // the wanted ones. A source of 0.5 inches asked for in millimetres becomes 0.5 x 25.4 = 12.7.
    // On a second call the units agree and nothing is scaled.
    const bool toMM = utInMM(units);
    if (toMM != unitsMm)
        utScaleProfileLengths(*this, kFields, toMM ? kMmPerInch : kInchesPerMm);
    unitsMm = toMM;
}

bool mcToolData::IsLocked() const
{
    const utParameter* locked = m_parameters.Find(kLockedKey, utp_Bool);
    return locked != nullptr && locked->GetBool();
}

std::string mcToolData::GetRateUnitsText() const
{
    // Loaded once per run, as the texts never change while it runs.
    static std::array<std::optional<std::string>, kRateUnitsCount> texts;
    // rateUnits can come unchecked from an archive or a settings section, so it is tested before
    // it indexes the tables.
    if (rateUnits < 0 || rateUnits >= kRateUnitsCount)
        return "?";
    std::optional<std::string>& text = texts[size_t(rateUnits)];
    if (!text)
        text = appString(kRateUnitTexts[rateUnits]);
    return *text;
}

bool mcToolData::Validate(bool show, bool checkStepover, bool checkClearStepover, std::string* messages) const
{
    std::string list;
    bool valid = true;
    auto fail = [&](StringId stringId) {
        list += appString(stringId);
        valid = false;
    };
    if (toolDia <= 0.0)
        fail(IDS_TOOL_DIAMETER_INVALID);
    if (stepdown <= 0.0)
        fail(IDS_TOOL_PASS_DEPTH_INVALID);
    // The clearance stepover is looked at only when the ordinary one was asked for and passed, so
    // one call reports at most one stepover line.
    if (checkStepover) {
        if (stepoverOutOfRange(stepover, toolDia))
            fail(IDS_TOOL_STEPOVER_INVALID);
        else if (checkClearStepover && stepoverOutOfRange(clearStepover, toolDia))
            fail(IDS_TOOL_CLEAR_STEPOVER_INVALID);
    }
    if (feedRate <= 0.0)
        fail(IDS_TOOL_FEED_RATE_INVALID);
    if (plungeRate <= 0.0)
        fail(IDS_TOOL_PLUNGE_RATE_INVALID);
    if (spindleSpeed <= 0)
        fail(IDS_TOOL_SPINDLE_SPEED_INVALID);
    if (messages != nullptr)
        *messages += list;
    if (!valid && show)
        AppMessageBox(appString(IDS_TOOL_DATA_INVALID) + list, MB_USERICON);
    return valid;
}

void mcToolData::SaveToProfile(std::string_view section) const
{
    utSaveProfileFields(*this, kFields, section);
}

void mcToolData::LoadFromProfile(std::string_view section)
{
    utLoadProfileFields(*this, kFields, section);
}

void mcToolData::Serialize(Archive& archive)
{
    // Fields that depend on the version come after the name, which lets one sequence of reads
    // serve versions 1 to 3.
    if (archive.IsStoring()) {
        archive << kToolDataVersion << unitsMm << toolDia << stepdown << stepover << feedRate << plungeRate
                << rateUnits << spindleSpeed << toolNumber;
        if (name) {
            // The record holds Windows-1252 text, so characters that code page lacks do not come
            // back on loading.
            std::string bytes = utf8ToCp1252Lossy(*name);
            // The name is NUL-terminated in the record: it ends at its first NUL.
            bytes.resize(std::strlen(bytes.c_str()));
            // The length counts the NUL: "Drill" is stored as 6, an empty name as 1, and 0 is left
            // to mean no name.
            archive << int32_t(bytes.size() + 1);
            archive.Write(bytes.c_str(), bytes.size() + 1);
        } else {
            archive << int32_t(0);
        }
        archive << clearStepover;
        ParametersSerialize(archive);
        return;
    }

    int32_t version = 0;
    archive >> version;
    // Tested before the first field is read, so a refused record leaves the object's values as
    // they were.
    if (version > kToolDataVersion)
        throwWrongVersion("mcToolData::Serialize");
    archive >> unitsMm >> toolDia >> stepdown >> stepover >> feedRate >> plungeRate >> rateUnits >> spindleSpeed >>
        toolNumber;
    int32_t nameLength = 0;
    archive >> nameLength;
    if (nameLength > 0) {
        // The length comes from the file, so it is checked against the archive before a buffer is
        // sized from it.
        archive.RequireAvailable(uint64_t(nameLength));
        std::vector<char> bytes;
        try {
            // The extra zero byte ends the text for strlen even when the stored name has no NUL of
            // its own.
            bytes.resize(size_t(nameLength) + 1, '\0');
        } catch (const std::bad_alloc&) {
            throw TextException("mcToolData::Serialize - out of memory");
        }
        archive.Read(bytes.data(), size_t(nameLength));
        name = cp1252ToUtf8(std::string_view(bytes.data(), std::strlen(bytes.data())));
    } else {
        name.reset();
    }
    if (version >= 2)
        archive >> clearStepover;
    else
        clearStepover = stepover;
    if (version >= 3)
        ParametersSerialize(archive);
}

bool mcToolData::IsSameAs(const mcToolData& other) const
{
    // The units are compared too, so 1 inch and 25.4 mm count as different data.
    if (!utProfileFieldsEqual(*this, other, kFields) || name != other.name)
        return false;
    const utParameterList& mine = m_parameters;
    const utParameterList& theirs = other.m_parameters;
    if (mine.GetCount() != theirs.GetCount())
        return false;
    // Parameters are matched by position, so the same set in another order is not equal.
    for (size_t i = 0; i < mine.GetCount(); ++i) {
        const utParameter& a = *mine.GetAt(i);
        const utParameter& b = *theirs.GetAt(i);
        if (a.GetName() != b.GetName() || a.GetType() != b.GetType())
            return false;
        bool same = true;
        switch (a.GetType()) {
        case utp_Double: same = a.GetDouble() == b.GetDouble(); break;
        case utp_Int: same = a.GetInt() == b.GetInt(); break;
        case utp_Bool: same = a.GetBool() == b.GetBool(); break;
        case utp_String: same = a.GetString() == b.GetString(); break;
        case utp_UUID: same = a.GetGuid() == b.GetGuid(); break;
        default: break;
        }
        if (!same)
            return false;
    }
    return true;
}
