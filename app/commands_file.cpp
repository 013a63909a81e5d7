// The application's handlers of the File menu and of the commands around
// it: new, open, close and save, the page setup, the recent files, the
// sample designs, import and exit. Texts, shortcuts and busy effects are
// the commands' records (res/commands/*.tsv).

#include <QMainWindow>
#include <QPageSetupDialog>
#include <QPrinter>

#include <string>
#include <utility>

#include "app/brantol_app.h"
#include "app/doc_file_commands.h"
#include "generated/command_ids.h"

void BrantolApp::installFileCommands()
{
    OnCommand(ID_FILE_NEW, [this] { OnFileNew(); });
    OnCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
    OnCommand(ID_FILE_CLOSE, [this] { OnFileClose(); });
    OnUpdate(ID_FILE_CLOSE, [this](CommandState& state) { state.enabled = CountOpenDocs() > 0; });
    OnCommand(ID_FILE_SAVE, [this] {
        if (m_document) {
            m_document->SaveDesign();
        }
    });
    OnUpdate(ID_FILE_SAVE, [this](CommandState& state) { state.enabled = CountOpenDocs() > 0; });
    OnCommand(ID_FILE_SAVE_AS, [this] {
        if (m_document) {
            m_document->SaveDesignAs();
        }
    });
    OnUpdate(ID_FILE_SAVE_AS, [this](CommandState& state) { state.enabled = CountOpenDocs() > 0; });
    OnCommand(ID_FILE_PRINT_SETUP, [this] {
        if (!m_printer) {
            m_printer = std::make_unique<QPrinter>();
        }
        QPageSetupDialog dialog(m_printer.get(), m_frame ? m_frame->Window() : nullptr);
        dialog.exec();
    });
    // Import and Load Lumetra Toolpath act on the open design (app/doc_file_commands.cpp).
    InstallDocFileCommands(*this);

    OnCommand(ID_UPDATE_MRU, [this] {
        if (CountOpenDocs() == 0 && m_frame) {
            m_frame->SetNoDocumentLayout(true);
        }
    });
    OnCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE4, [this](int id) {
        const size_t index = static_cast<size_t>(id - ID_FILE_MRU_FILE1.value);
        if (index < m_recentFiles.Entries().size()) {
            // A copy: opening moves the entry to the front of the list.
            const std::string path = m_recentFiles.Entries()[index];
            OpenDocumentFile(path);
        }
    });

    // The sample designs; the other demo ids have no file and stay out.
    const std::pair<CommandId, const char*> samples[] = {{ID_LOAD_DEMO_FILE_1, "WingSpar.dqz"},
                                                         {ID_LOAD_DEMO_FILE_2, "Gear.dqz"},
                                                         {ID_LOAD_DEMO_FILE_3, "NamePlate.dqz"},
                                                         {ID_LOAD_DEMO_FILE_4, "LocoWheel.dqz"},
                                                         {ID_LOAD_DEMO_FILE_5, "Conrod.dqz"}};
    for (const auto& [id, file] : samples) {
        const std::string name = file;
        OnCommand(id, [this, name] { OnLoadDemoFile(name); });
    }

    // Exit is taken while a computation runs (its busy effect is ViewOnly):
    // the window's close query stops the computation first.
    OnCommand(ID_APP_EXIT, [this] {
        if (m_frame && m_frame->Window()) {
            m_frame->Window()->close();
        }
    });
}
