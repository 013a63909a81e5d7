#pragma once
// The desktop's implementations of the platform's small GUI services.

#include "cad/view_seams.h"
#include "platform/beep.h"
#include "platform/clipboard_service.h"
#include "platform/file_dialogs.h"
#include "platform/message_service.h"
#include "platform/wait_cursor.h"

// QMessageBox: the application's HTML box as rich text with the program's
// icon, the plain box as plain text; buttons and icon from the style bits.
class QtMessageService : public MessageService {
public:
    int show(const MessageRequest& request) override;
};

// QApplication::beep(): Linux has no call for a tone of a chosen pitch and length.
class QtBeepService : public BeepService {
public:
    void Beep(int frequency, int duration) override;
};

class QtFileDialogService : public FileDialogService {
public:
    std::optional<std::string> GetOpenFileName(const FileDialogRequest& request) override;
    std::optional<std::string> GetSaveFileName(const FileDialogRequest& request) override;
};

// The desktop clipboard; each format travels as the MIME type
// "application/x-brantol-" followed by the format's name.
class QtClipboardService : public ClipboardService {
public:
    void SetData(const std::string& format, const std::vector<uint8_t>& bytes) override;
    std::optional<std::vector<uint8_t>> GetData(const std::string& format) const override;
    bool HasData(const std::string& format) const override;
};

// A QMenu over the 2D view's window (at the cursor when the window is not
// found): entries with a submenu name go into that submenu, command 0 is a
// separator, greyed entries are disabled.
class QtPopupMenuService : public kxPopupMenuService {
public:
    int TrackPopupMenu(kxCadImageView* view, int clientX, int clientY, const std::string& title,
                       const std::vector<kxMenuItem>& items) override;
};

class QtWaitCursorService : public WaitCursorService {
public:
    void BeginWait() override;
    void EndWait() override;
};
