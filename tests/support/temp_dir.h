#pragma once
// A temporary folder removed with everything in it when the object dies.

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "brantol-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder");
        }
        m_path = pattern;
    }
    ~TempDir()
    {
        // Saving a design makes its folder the current one: leave it first, or
        // every later test of the program runs in a folder that is gone.
        std::error_code ignored;
        const std::filesystem::path current = std::filesystem::current_path(ignored);
        if (ignored || current == m_path || current.string().rfind(m_path.string() + "/", 0) == 0) {
            std::filesystem::current_path(m_path.parent_path(), ignored);
        }
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Points XDG_CONFIG_HOME at a fresh temporary folder while it lives, so the
// settings profile of a test is its own and starts empty.
class ScopedConfigHome {
public:
    ScopedConfigHome()
    {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
            m_old = old;
            m_hadOld = true;
        }
        setenv("XDG_CONFIG_HOME", m_dir.path().c_str(), 1);
    }
    ~ScopedConfigHome()
    {
        if (m_hadOld) {
            setenv("XDG_CONFIG_HOME", m_old.c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
    }
    const std::filesystem::path& path() const { return m_dir.path(); }

private:
    TempDir m_dir;
    std::string m_old;
    bool m_hadOld = false;
};
