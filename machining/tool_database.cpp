/*
 * Loads and saves the list of tools as one archive and builds the starter set. Loading appends to
 * the list and, if it cannot take in the whole file, remembers the path; saving consults that path
 * before it touches the disk. The bytes are built in memory first, so a tool that fails to
 * serialize leaves the old file alone.
 */
#include "machining/tool_database.h"

#include <system_error>

#include "machining/tool_shapes.h"
#include "platform/archive.h"
#include "platform/file_stream.h"
#include "platform/message_service.h"
#include "platform/string_table.h"

namespace {
constexpr int32_t kDatabaseVersion = 2;
// Files of this version or later come from a later program.
constexpr int32_t kFirstLaterVersion = 3;

std::string messageWithPath(StringId stringId, const std::filesystem::path& path)
{
    return mcFormatToolText(appString(stringId), {path.string()});
}

// Brings two spellings of one file, such as one containing "..", to the same form. If the file
// system reports an error, the path is tidied by its text alone.
std::filesystem::path comparable(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path.lexically_normal() : canonical;
}
}  // namespace

void mcToolDatabase::LoadToolDatabase(const std::filesystem::path& path)
{
    FileStream file;
    if (!file.open(path))
        return;
    try {
        Archive archive(file, Archive::Mode::Load);
        int32_t version = 0;
        archive >> version;
        if (version >= kFirstLaterVersion) {
            m_incompleteLoad = comparable(path);
            showPlainMessage(appString(IDS_TOOL_DATABASE_TOO_NEW), MB_OK);
            return;
        }
        int32_t count = 0;
        archive >> count;
        for (int32_t i = 0; i < count; ++i) {
            // The list takes ownership of the object at once, so tools read before a later failure
            // stay in it. Null objects are skipped.
            mcTool* tool = nullptr;
            archive >> tool;
            if (tool != nullptr)
                m_tools.emplace_back(tool);
        }
    } catch (const std::exception&) {
        // ArchiveError, the records' text exceptions, or memory.
        m_incompleteLoad = comparable(path);
        showPlainMessage(messageWithPath(IDS_TOOL_DATABASE_LOAD_FAILED, path), MB_OK);
    }
}

bool mcToolDatabase::IsSaveRefused(const std::filesystem::path& path) const
{
    // An empty path means that no load was cut short, so it must not match.
    return !m_incompleteLoad.empty() && comparable(path) == m_incompleteLoad;
}

std::vector<uint8_t> mcToolDatabase::ToBytes() const
{
    MemoryStream stream;
    Archive archive(stream, Archive::Mode::Store);
    archive << kDatabaseVersion << int32_t(m_tools.size());
    for (const std::unique_ptr<mcTool>& tool : m_tools)
        archive.WriteObject(tool.get());
    return stream.takeBytes();
}

bool mcToolDatabase::SaveToolDatabase(const std::filesystem::path& path)
{
    if (IsSaveRefused(path))
        return false;
    // Turns true only through commit, the last step, so a failure or exception before it counts as
    // not written.
    bool written = false;
    try {
        const std::vector<uint8_t> bytes = ToBytes();
        FileStream file;
        if (file.create(path)) {
            file.write(bytes.data(), bytes.size());
            written = file.commit();
        }
    } catch (const std::exception&) {
        written = false;
    }
    if (!written)
        showPlainMessage(messageWithPath(IDS_TOOL_DATABASE_SAVE_FAILED, path), MB_OK);
    return written;
}

std::vector<std::unique_ptr<mcTool>> mcMakeStarterTools()
{
    // Feed and plunge are in millimetres per minute, so 1500 is 25 mm per second. Both stepovers
    // get the same value.
    auto data = [](double diameter, double stepdown, double stepover, double feed, double plunge, int spindle,
                   int number) {
        mcToolData d;
        d.unitsMm = true;
        d.toolDia = diameter;
        d.stepdown = stepdown;
        d.stepover = stepover;
        d.clearStepover = stepover;
        d.feedRate = feed;
        d.plungeRate = plunge;
        d.rateUnits = mcRateMmPerMinute;
        d.spindleSpeed = spindle;
        d.toolNumber = number;
        return d;
    };
    std::vector<std::unique_ptr<mcTool>> tools;
    tools.push_back(std::make_unique<mcEndMillTool>(data(3.0, 1.5, 1.2, 1000.0, 300.0, 18000, 1)));
    tools.push_back(std::make_unique<mcEndMillTool>(data(6.0, 3.0, 2.4, 1500.0, 500.0, 18000, 2)));
    tools.push_back(std::make_unique<mcBallNoseTool>(data(6.0, 1.5, 0.6, 1500.0, 500.0, 18000, 3)));
    tools.push_back(std::make_unique<mcVBitTool>(90.0, data(12.0, 3.0, 1.0, 1200.0, 400.0, 16000, 4)));
    tools.push_back(std::make_unique<mcVBitTool>(60.0, data(12.0, 3.0, 1.0, 1200.0, 400.0, 16000, 5)));
    // The drill takes its angle after the data, the V-bit before it.
    tools.push_back(std::make_unique<mcDrillTool>(data(6.0, 3.0, 2.4, 600.0, 300.0, 12000, 6), 118.0));
    return tools;
}
