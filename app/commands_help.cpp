// The application's handlers of the Help menu: the installed help pages
// and the About box. Texts and busy effects are the commands' records
// (res/commands/*.tsv).

#include "app/brantol_app.h"
#include "generated/command_ids.h"

void BrantolApp::installHelpCommands()
{
    for (CommandId help : {ID_HELP_INDEX, ID_HELP_USING, ID_HELP_CONTENTS}) {
        OnCommand(help, [this] { OpenInstalledPage("Help/index.htm"); });
    }
    OnCommand(ID_WHATS_NEW, [this] { OpenInstalledPage("Help/WhatsNew/WhatsNew.htm"); });
    OnCommand(ID_APP_ABOUT, [this] { OnAppAbout(); });
}
