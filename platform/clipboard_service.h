#pragma once
// The system clipboard: the program's private drawing format (bytes under a
// format name) and plain text. The GUI uses the desktop's clipboard; tests
// and headless runs use MemoryClipboard, which is also what runs when no
// service is installed.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/services.h"

class ClipboardService {
public:
    virtual ~ClipboardService() = default;
    // Replaces everything on the clipboard with the bytes under the format.
    virtual void SetData(const std::string& format, const std::vector<uint8_t>& bytes) = 0;
    virtual std::optional<std::vector<uint8_t>> GetData(const std::string& format) const = 0;
    virtual bool HasData(const std::string& format) const = 0;
};

class MemoryClipboard : public ClipboardService {
public:
    void SetData(const std::string& format, const std::vector<uint8_t>& bytes) override
    {
        m_data.clear();
        m_data[format] = bytes;
    }
    std::optional<std::vector<uint8_t>> GetData(const std::string& format) const override
    {
        const auto found = m_data.find(format);
        return found == m_data.end() ? std::nullopt : std::optional(found->second);
    }
    bool HasData(const std::string& format) const override { return m_data.count(format) != 0; }

private:
    std::map<std::string, std::vector<uint8_t>> m_data;
};

// The installed clipboard, else a process-wide MemoryClipboard.
inline ClipboardService& utClipboard()
{
    static MemoryClipboard fallback;
    ClipboardService* service = Services<ClipboardService>::get();
    return service != nullptr ? *service : fallback;
}
