#pragma once
// The application as main() starts it, for tests that drive it through its
// commands: the real design template, a frame of the test's choice (a
// RecordingFrame, or a MainFrameSeam on the real main window), the
// application's own services with recorded messages and scripted input,
// snapping, beeps and file dialogs, and File New.
//
// A fixture derives from it (after ::testing::Test), does what must come
// before the start (settings, say) and calls Start(); members are public so
// the tests read them as their own.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QTest>

#include "app/brantol_app.h"
#include "app/brantol_cad_doc.h"
#include "app/gui_root.h"
#include "app/main_frame_seam.h"
#include "app_test_support.h"
#include "cad/view_test_support.h"
#include "generated/command_ids.h"
#include "root/composition_root.h"
#include "support/fake_gui_services.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"
#include "ui/main_frame.h"
#include "ui/sheet_form_widget.h"
#include "ui/toolbox.h"
#include "../support/fake_cad_doc_host.h"

// Saving a design makes its folder the current one, and a test's folders go
// when it ends: the folder current at the start is put back at the end.
class KeptCurrentFolder {
public:
    KeptCurrentFolder()
    {
        std::error_code failed;
        m_folder = std::filesystem::current_path(failed);
    }
    ~KeptCurrentFolder()
    {
        std::error_code ignored;
        if (!m_folder.empty()) {
            std::filesystem::current_path(m_folder, ignored);
        }
    }
    KeptCurrentFolder(const KeptCurrentFolder&) = delete;
    KeptCurrentFolder& operator=(const KeptCurrentFolder&) = delete;

private:
    std::filesystem::path m_folder;
};

template <typename Frame>
class AppUnderTest {
public:
    // InitInstance with the frame and the real design template; with
    // fakeDesignFiles every design saves and opens through `designFiles`
    // instead of the program's; arguments stand for the command line after
    // the program's name. Also kept in `started`.
    bool Start(bool fakeDesignFiles = false, std::vector<std::string> arguments = {})
    {
        BrantolApp::StartupOptions options;
        options.arguments = std::move(arguments);
        options.programPath = (install / "bin" / "brantol").string();
        options.makeFrame = [this] {
            auto made = std::make_unique<Frame>();
            frame = made.get();
            return made;
        };
        options.makeTemplate = [this, fakeDesignFiles] {
            BrantolCadDocHost host = BrantolCadDocHostFor(app);
            if (fakeDesignFiles) {
                host.files = &designFiles;
            }
            return std::make_unique<BrantolCadDocTemplate>(host);
        };
        started = app.InitInstance(options);
        return started;
    }

    // File New with its posted commands run: the new design, or null.
    BrantolCadDoc* NewDesign()
    {
        EXPECT_TRUE(app.Router().Route(ID_FILE_NEW));
        app.Router().RunPosted();
        return app.GetActiveDesign();
    }

    // On the real main window: File New, then the new design's material
    // form in the start-up panel accepted as the user does. Null when
    // either step failed.
    BrantolCadDoc* NewDesignWithMaterialAccepted()
    {
        BrantolCadDoc* design = NewDesign();
        if (design == nullptr) {
            return nullptr;
        }
        auto* sheet = dynamic_cast<SheetFormWidget*>(frame->Frame().StartupHost().GetCurrentForm());
        EXPECT_NE(sheet, nullptr) << "the new design's material form";
        if (sheet == nullptr || !sheet->OnAccept()) {
            return nullptr;
        }
        return design;
    }

    // The main window shown at 1000 x 700, waiting until the window system
    // has exposed it.
    void ShowMainWindow()
    {
        auto& window = frame->Frame();
        window.resize(1000, 700);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    CompositionServices Services()
    {
        CompositionServices services;
        appSet.AddTo(services);
        services.messages = &messages;
        services.inputState = &input;
        services.snapSettings = &snap;
        services.beep = &beeps;
        services.fileDialogs = &dialogs;
        return services;
    }

    KeptCurrentFolder keptFolder;
    ScopedConfigHome config;
    TempDir install;
    RecordingMessageService messages;
    CountingBeep beeps;
    ScriptedFileDialogs dialogs;
    TestInputState input;
    RecordingSnap snap;
    Frame* frame = nullptr;
    // Outlives the application and so every design.
    FakeCadDocHost designFiles;
    BrantolApp app;
    ApplicationServiceSet appSet{app};
    CompositionRoot root{Services()};
    bool started = false;
};
