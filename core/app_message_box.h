#pragma once
// The application's message box: owned by the main window, captioned with
// the product name, with the application's icon; texts plain or in a small
// HTML subset (<h2>, <font color=...>, <br>, <hr>, <b>). Shown through the
// message service (platform/message_service.h).

#include <string>

#include "platform/resource_id.h"

// The application icon's resource id, shown with MB_USERICON.
inline constexpr int kAppIconId = 259;

// Closes the splash screen when it is shown, then shows the text and
// returns the button pressed (IDOK, IDCANCEL, IDYES, IDNO). A null caption
// means the product name.
int AppMessageBox(const std::string& text, unsigned style, const char* caption = nullptr);

// AppMessageBox with the string table's text of the id, or
// "UNKNOWN STRING REQUESTED" when the table lacks it.
int AppMessageBoxFromResource(StringId stringId, unsigned style);
