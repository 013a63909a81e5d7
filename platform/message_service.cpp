#include "platform/message_service.h"

#include "platform/app_services.h"
#include "platform/log_sink.h"
#include "platform/services.h"

MessageButtons messageButtons(unsigned style)
{
    MessageButtons buttons;
    auto set = [&](std::initializer_list<int> ids) {
        for (int id : ids) {
            buttons.ids[buttons.count++] = id;
        }
    };
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: set({IDOK, IDCANCEL}); break;
    case MB_ABORTRETRYIGNORE: set({IDABORT, IDRETRY, IDIGNORE}); break;
    case MB_YESNOCANCEL: set({IDYES, IDNO, IDCANCEL}); break;
    case MB_YESNO: set({IDYES, IDNO}); break;
    case MB_RETRYCANCEL: set({IDRETRY, IDCANCEL}); break;
    default: set({IDOK}); break;
    }
    return buttons;
}

int defaultMessageButton(unsigned style)
{
    MessageButtons buttons = messageButtons(style);
    int index = 0;
    if ((style & MB_DEFMASK) == MB_DEFBUTTON2) {
        index = 1;
    } else if ((style & MB_DEFMASK) == MB_DEFBUTTON3) {
        index = 2;
    }
    return index < buttons.count ? buttons.ids[index] : buttons.ids[0];
}

int HeadlessMessageService::show(const MessageRequest& request)
{
    logPrintf(LogLevel::Warning, "%s: %s\n", request.caption.c_str(), request.text.c_str());
    return defaultMessageButton(request.style);
}

int showMessage(const MessageRequest& request)
{
    if (MessageService* service = Services<MessageService>::get()) {
        return service->show(request);
    }
    return HeadlessMessageService().show(request);
}

int showPlainMessage(const std::string& text, unsigned style, const std::string& caption)
{
    // No box may open behind the top-most splash screen.
    appServices().closeSplashScreen();
    MessageRequest request;
    request.kind = MessageKind::Plain;
    request.text = text;
    request.caption = caption.empty() ? std::string(kProductName) : caption;
    request.style = style;
    return showMessage(request);
}
