/*
 * Puts up message boxes, taking the splash screen down first.
 */
#include "postp/pp_support.h"

#include "platform/app_services.h"
#include "platform/message_service.h"

void ppShowPlainMessage(const std::string& text)
{
    appServices().closeSplashScreen();
    showPlainMessage(text, MB_OK);
}
