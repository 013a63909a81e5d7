#pragma once
// The post-processors the program offers: every ".pp" file of the install
// folder's "PostP" that reads without error, read once at start-up, in name
// order. The saver shows them by name and outputs through the chosen one,
// whose index is remembered in the settings ("Toolpaths"/"DefaultPP_Index").

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class mcConfigPostProcessor;

struct mcPostPInfo {
    std::string name;       // POST_NAME
    std::string extension;  // FILE_EXTENSION
    std::string fileTitle;  // the file's name without folder and extension
    std::string path;       // full path of the ".pp" file
    bool hasToolChange = false;
    bool supportsArcs = false;
    bool printsDirect = false;
    bool wrapsX = false;
    bool wrapsY = false;
    bool hasDirectOutput = false;
    std::string directOutput;  // filled only when the post names an outside controller
};

// Decides whether a post-processor that read without error is offered.
using mcPostPAcceptance = std::function<bool(const mcConfigPostProcessor&)>;

class mcPostPList {
public:
    // The process-wide list the application fills at start-up.
    static mcPostPList& instance();

    // Reads "<installFolder>/<folderName>" (folderName "PostP" when empty)
    // unless the list already has entries: each "*.pp" file (any case, not
    // in sub-folders) in name order without regard to case becomes an entry
    // when it reads without error and the test (if any) accepts it. A broken
    // file has shown its own box and is left out. The selected index is read
    // from the settings first and set to 0 when it lies outside the list.
    // Answers whether the list holds any entry.
    bool Load(const std::filesystem::path& installFolder, std::string_view folderName,
              const mcPostPAcceptance& accept = {});

    const std::vector<mcPostPInfo>& entries() const { return m_entries; }
    int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index) { m_selectedIndex = index; }
    // The entry at the selected index, or null when the index is outside the list.
    const mcPostPInfo* selected() const;

private:
    std::vector<mcPostPInfo> m_entries;
    int m_selectedIndex = 0;
};

// The entry describing a post-processor read from path.
mcPostPInfo mcMakePostPInfo(const mcConfigPostProcessor& post, const std::filesystem::path& path);

// The folder above the running program's folder, where "PostP" is shipped.
std::filesystem::path mcInstallFolder();

// Start-up's call: the process-wide list from the install folder.
bool LoadPostProcessorList(std::string_view folderName = "PostP", const mcPostPAcceptance& accept = {});
