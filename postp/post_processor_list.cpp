/*
 * Builds the list of usable post-processors from the ".pp" files of one folder and tracks which is
 * selected. Load reads each file into a short-lived mcConfigPostProcessor, from which
 * mcMakePostPInfo fills the entry that stays. LoadPostProcessorList does this for the process-wide
 * list, with the folder that mcInstallFolder finds.
 */
#include "postp/post_processor_list.h"

#include <system_error>

#include "core/app_profile.h"
#include "core/dir_read.h"
#include "postp/config_post_processor.h"

mcPostPList& mcPostPList::instance()
{
    static mcPostPList list;
    return list;
}

const mcPostPInfo* mcPostPList::selected() const
{
    if (m_selectedIndex < 0 || m_selectedIndex >= static_cast<int>(m_entries.size()))
        return nullptr;
    return &m_entries[static_cast<size_t>(m_selectedIndex)];
}

mcPostPInfo mcMakePostPInfo(const mcConfigPostProcessor& post, const std::filesystem::path& path)
{
    mcPostPInfo info;
    info.name = post.description();
    info.extension = post.fileExtension();
    info.fileTitle = path.stem().string();
    info.path = path.string();
    info.hasToolChange = post.Supports(mcFeatureToolChange);
    info.supportsArcs = post.Supports(mcFeatureArcs);
    info.printsDirect = post.Supports(mcFeaturePrintDirect);
    info.wrapsX = post.Supports(mcFeatureWrapX);
    info.wrapsY = post.Supports(mcFeatureWrapY);
    info.hasDirectOutput = post.Supports(mcFeatureDirectOutput);
    if (info.hasDirectOutput)
        info.directOutput = post.directOutput();
    return info;
}

bool mcPostPList::Load(const std::filesystem::path& installFolder, std::string_view folderName,
                       const mcPostPAcceptance& accept)
{
    // A filled list is never read again, but one that stayed empty is tried anew on the next call.
    if (!m_entries.empty())
        return true;
    m_selectedIndex = GetAppProfileInt("Toolpaths", "DefaultPP_Index", m_selectedIndex);

    const std::filesystem::path folder = installFolder / (folderName.empty() ? "PostP" : std::string(folderName));
    utDirRead listing;
    listing.Read(folder.string(), false);
    listing.FindFiles("*.pp");
    listing.Sort(utDirRead::kByPath);
    std::vector<std::filesystem::path> files;
    for (const utDirEntry& entry : listing.m_entries)
        files.emplace_back(entry.path);

    for (const auto& file : files) {
        // One post-processor at a time: each is read, described and destroyed.
        mcConfigPostProcessor post(file);
        // The failure test comes first, so accept is never handed a failed post-processor.
        if (post.failed() || (accept && !accept(post)))
            continue;
        m_entries.push_back(mcMakePostPInfo(post, file));
    }
    // Checked after the files are read, as skipped files shorten the list: a saved index of 7 with
    // five entries becomes 0.
    if (m_selectedIndex < 0 || m_selectedIndex >= static_cast<int>(m_entries.size()))
        m_selectedIndex = 0;
    return !m_entries.empty();
}

std::filesystem::path mcInstallFolder()
{
    std::error_code error;
    // The link names the running program, so "/opt/app/bin/prog" gives "/opt/app". If it cannot be
    // read, the parent of the current folder is used.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::filesystem::current_path(error).parent_path();
    return executable.parent_path().parent_path();
}

bool LoadPostProcessorList(std::string_view folderName, const mcPostPAcceptance& accept)
{
    return mcPostPList::instance().Load(mcInstallFolder(), folderName, accept);
}
