#pragma once
// Message boxes as the program's callers know them: Windows style bits in,
// the pressed button's identifier out. The application installs a service
// that shows a real box; tests install a recording fake
// (tests/support/recording_message_service.h). Without a service the text
// goes to standard error and the style's default button answers.

#include <cstdint>
#include <string>

// Button sets (the low four bits of a style).
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_TYPEMASK = 0xF;
// Icons.
inline constexpr unsigned MB_ICONHAND = 0x10;
inline constexpr unsigned MB_ICONERROR = MB_ICONHAND;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr unsigned MB_ICONASTERISK = 0x40;
inline constexpr unsigned MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr unsigned MB_USERICON = 0x80;
inline constexpr unsigned MB_ICONMASK = 0xF0;
// Default button.
inline constexpr unsigned MB_DEFBUTTON1 = 0x000;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;
inline constexpr unsigned MB_DEFMASK = 0xF00;

// Identifiers of the pressed button.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Which box: the application's HTML box (owned by the main window, with the
// application's icon) or the framework's plain one.
enum class MessageKind { App, Plain };

struct MessageRequest {
    MessageKind kind = MessageKind::Plain;
    std::string text;     // UTF-8; App texts may carry the small HTML subset
    std::string caption;  // never empty: the callers fill in the product name
    unsigned style = MB_OK;
    int iconId = 0;       // the custom icon's resource id with MB_USERICON, else 0
};

class MessageService {
public:
    virtual ~MessageService() = default;
    // Shows the box modally and returns IDOK, IDCANCEL, IDYES, IDNO, ...
    virtual int show(const MessageRequest& request) = 0;
};

// The identifiers of the buttons a style shows, in order (at most three).
struct MessageButtons {
    int ids[3] = {0, 0, 0};
    int count = 0;
};
MessageButtons messageButtons(unsigned style);

// The button that Enter presses: MB_DEFBUTTON2/3 pick the second or third
// button when the set has one, else the first.
int defaultMessageButton(unsigned style);

// The message service of a program without windows (tests, benchmarks,
// the headless composition): writes caption and text to the log as a
// warning and answers the default button.
class HeadlessMessageService : public MessageService {
public:
    int show(const MessageRequest& request) override;
};

// Shows through the installed service, or as HeadlessMessageService does
// when none is installed.
int showMessage(const MessageRequest& request);

// The framework's plain message box (no owner, no custom icon), captioned
// with the product name unless a caption is given.
int showPlainMessage(const std::string& text, unsigned style = MB_OK, const std::string& caption = {});

// The product name every box without a caption of its own shows.
inline constexpr const char* kProductName = "Brantol Halix";
