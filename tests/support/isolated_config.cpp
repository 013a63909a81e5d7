// Linked into every test program: before main runs, XDG_CONFIG_HOME points
// at a fresh folder of this process, so tests that touch the settings
// profile never share it with each other (ctest runs tests in parallel) or
// with the user's own. XDG_DATA_HOME points at a folder inside it, so what
// the program writes to the user's data folder (prepared fonts, defaults)
// stays there too. ScopedConfigHome (temp_dir.h) still gives a test a
// folder of its own within the process.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class IsolatedConfigHome {
public:
    IsolatedConfigHome()
    {
        // A TMPDIR that is no folder (the crash handler's tests make one) falls back to /tmp.
        std::error_code error;
        std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
        if (error) {
            temporary = "/tmp";
        }
        std::string pattern = (temporary / "brantol-config-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            m_folder = pattern;
            setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
            const std::string data = (m_folder / "data").string();
            setenv("XDG_DATA_HOME", data.c_str(), 1);
        }
    }
    ~IsolatedConfigHome()
    {
        if (!m_folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_folder, ignored);
        }
    }

private:
    std::filesystem::path m_folder;
};

const IsolatedConfigHome g_isolatedConfigHome;

}  // namespace
