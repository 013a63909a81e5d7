#pragma once
// A German locale (comma as decimal point), built with localedef into a
// temporary LOCPATH, so tests can prove that number texts ignore the user's
// locale. The build happens once per test program.
//
//     CommaLocaleScope scope;                 // sets LC_ALL, restores "C"
//     ASSERT_TRUE(scope.active()) << scope.error();

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "support/temp_dir.h"

class CommaLocaleScope {
public:
    CommaLocaleScope()
    {
        const Built& built = build();
        if (!built.error.empty()) {
            m_error = built.error;
            return;
        }
        setenv("LOCPATH", built.folder.c_str(), 1);
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
            m_error = "setlocale(de_DE.UTF-8) failed with LOCPATH " + built.folder.string();
            return;
        }
        const std::lconv* conventions = std::localeconv();
        if (conventions == nullptr || std::string(conventions->decimal_point) != ",") {
            m_error = "the locale's decimal point is not a comma";
            std::setlocale(LC_ALL, "C");
            return;
        }
        m_active = true;
    }
    ~CommaLocaleScope()
    {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
    }
    CommaLocaleScope(const CommaLocaleScope&) = delete;
    CommaLocaleScope& operator=(const CommaLocaleScope&) = delete;

    bool active() const { return m_active; }
    const std::string& error() const { return m_error; }

private:
    struct Built {
        std::filesystem::path folder;
        std::string error;

        // Every test process of a run shares one built locale: it is made
        // in a private folder and renamed into place, so parallel builders
        // never see half a locale.
        void run()
        {
            folder = std::filesystem::temp_directory_path() / ("brantol-locales-" + std::to_string(getuid()));
            if (std::filesystem::exists(folder / "de_DE.UTF-8" / "LC_NUMERIC")) {
                return;
            }
            TempDir scratch;
            std::string command = "localedef -i de_DE -f UTF-8 '" + (scratch.path() / "de_DE.UTF-8").string() +
                                  "' >/dev/null 2>&1";
            int status = std::system(command.c_str());
            // localedef answers 1 for mere warnings; the files tell.
            if (!std::filesystem::exists(scratch.path() / "de_DE.UTF-8" / "LC_NUMERIC")) {
                error = "localedef -i de_DE -f UTF-8 failed (status " + std::to_string(status) + ")";
                return;
            }
            std::filesystem::path staged = scratch.path() / "de_DE.UTF-8";
            std::filesystem::create_directories(folder);
            std::error_code ignored;
            std::filesystem::rename(staged, folder / "de_DE.UTF-8", ignored);
            if (!std::filesystem::exists(folder / "de_DE.UTF-8" / "LC_NUMERIC")) {
                error = "cannot place the built locale in " + folder.string();
            }
        }
    };
    static const Built& build()
    {
        static Built built;
        static const bool once = (built.run(), true);
        (void)once;
        return built;
    }

    bool m_active = false;
    std::string m_error;
};
