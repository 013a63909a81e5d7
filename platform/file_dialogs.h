#pragma once
// The open and save file dialogs. The GUI shows Qt's dialogs; tests script
// the answers (tests/support/scripted_file_dialogs.h). Without a service
// every dialog is cancelled.

#include <optional>
#include <string>

#include "platform/services.h"

struct FileDialogRequest {
    std::string title;
    // Filters as the callers write them: "Name (*.a *.b)" entries separated by ";;".
    std::string filter;
    std::string folder;       // the folder to start in, empty for the last one
    std::string defaultName;  // save dialogs: the proposed file name
};

class FileDialogService {
public:
    virtual ~FileDialogService() = default;
    // The chosen path, or none when cancelled.
    virtual std::optional<std::string> GetOpenFileName(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> GetSaveFileName(const FileDialogRequest& request) = 0;
};

inline std::optional<std::string> utGetOpenFileName(const FileDialogRequest& request)
{
    FileDialogService* service = Services<FileDialogService>::get();
    return service == nullptr ? std::nullopt : service->GetOpenFileName(request);
}

inline std::optional<std::string> utGetSaveFileName(const FileDialogRequest& request)
{
    FileDialogService* service = Services<FileDialogService>::get();
    return service == nullptr ? std::nullopt : service->GetSaveFileName(request);
}
