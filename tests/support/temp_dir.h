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

// Points an XDG folder variable at a fresh temporary folder while it lives,
// and puts back what it was.
class ScopedXdgHome {
public:
    explicit ScopedXdgHome(const char* variable) : m_variable(variable)
    {
        if (const char* old = std::getenv(variable)) {
            m_old = old;
            m_hadOld = true;
        }
        setenv(variable, m_dir.path().c_str(), 1);
    }
    ~ScopedXdgHome()
    {
        if (m_hadOld) {
            setenv(m_variable, m_old.c_str(), 1);
        } else {
            unsetenv(m_variable);
        }
    }
    ScopedXdgHome(const ScopedXdgHome&) = delete;
    ScopedXdgHome& operator=(const ScopedXdgHome&) = delete;

    const std::filesystem::path& path() const { return m_dir.path(); }

private:
    TempDir m_dir;
    const char* m_variable;
    std::string m_old;
    bool m_hadOld = false;
};

// XDG_CONFIG_HOME: the settings profile of a test is its own and starts empty.
class ScopedConfigHome : public ScopedXdgHome {
public:
    ScopedConfigHome() : ScopedXdgHome("XDG_CONFIG_HOME") {}
};

// XDG_DATA_HOME: the user's data folder (where the PostScript fonts live) is
// the test's own, as for a user who never ran the program.
class ScopedDataHome : public ScopedXdgHome {
public:
    ScopedDataHome() : ScopedXdgHome("XDG_DATA_HOME") {}
    // The program's own folder in it.
    std::filesystem::path UserData() const { return path() / "Brantol" / "Brantol Halix"; }
};
