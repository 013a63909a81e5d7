/*
 * Fills in a message request and hands it to the message service, whose answer goes back to the
 * caller unchanged.
 */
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
    // An empty caption is not null, so it is passed on as empty.
    request.caption = caption != nullptr ? caption : kProductName;
    request.style = style;
    request.iconId = kAppIconId;
    return showMessage(request);
}

int AppMessageBoxFromResource(StringId stringId, unsigned style)
{
    return AppMessageBox(appString(stringId), style, nullptr);
}
