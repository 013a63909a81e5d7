#include "core/app_message_box.h"

#include "platform/app_services.h"
#include "platform/message_service.h"
#include "platform/string_table.h"

int AppMessageBox(const std::string& text, unsigned style, const char* caption)
{
    appServices().closeSplashScreen();
    MessageRequest request;
    request.kind = MessageKind::App;
    request.text = text;
    request.caption = caption != nullptr ? caption : kProductName;
    request.style = style;
    request.iconId = kAppIconId;
    return showMessage(request);
}

int AppMessageBoxFromResource(int stringId, unsigned style)
{
    std::optional<std::string_view> text = findAppString(stringId);
    return AppMessageBox(text ? std::string(*text) : std::string("UNKNOWN STRING REQUESTED"), style, nullptr);
}
