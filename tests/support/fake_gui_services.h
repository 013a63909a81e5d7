#pragma once
// Test doubles of the small GUI services, each installed while it lives:
// beeps, file dialogs with scripted answers and the wait cursor.

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/beep.h"
#include "platform/file_dialogs.h"
#include "platform/services.h"
#include "platform/wait_cursor.h"

class CountingBeep : public BeepService {
public:
    CountingBeep() : m_installed(this) {}
    void Beep(int frequency, int duration) override { beeps.emplace_back(frequency, duration); }
    std::vector<std::pair<int, int>> beeps;

private:
    ScopedService<BeepService> m_installed;
};

// Answers each dialog from the script (none: cancelled) and records the requests.
class ScriptedFileDialogs : public FileDialogService {
public:
    ScriptedFileDialogs() : m_installed(this) {}
    std::optional<std::string> GetOpenFileName(const FileDialogRequest& request) override { return next(request); }
    std::optional<std::string> GetSaveFileName(const FileDialogRequest& request) override { return next(request); }

    std::deque<std::optional<std::string>> answers;
    std::vector<FileDialogRequest> requests;

private:
    std::optional<std::string> next(const FileDialogRequest& request)
    {
        requests.push_back(request);
        if (answers.empty()) {
            return std::nullopt;
        }
        std::optional<std::string> answer = answers.front();
        answers.pop_front();
        return answer;
    }
    ScopedService<FileDialogService> m_installed;
};

class CountingWaitCursor : public WaitCursorService {
public:
    CountingWaitCursor() : m_installed(this) {}
    void BeginWait() override
    {
        ++begun;
        ++depth;
    }
    void EndWait() override { --depth; }
    int begun = 0;
    int depth = 0;

private:
    ScopedService<WaitCursorService> m_installed;
};
