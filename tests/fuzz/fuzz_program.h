#pragma once
// What a fuzz target that reads files into a design needs of the program,
// made once before the first input: a Qt application on the offscreen
// platform, the 3D view's classes registered, the job's toolpaths, the
// session (the snap grid and forms a design reads into), a message service
// that records the boxes a read shows, and a folder of the process's own.
// (Every fuzz program has a private settings profile of its own already.)

#include <QGuiApplication>

#include <cstdlib>
#include <memory>

#include "core/session_state.h"
#include "machining/toolpath_manager.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"
#include "view3d/register_classes.h"

struct FuzzProgram {
    std::unique_ptr<QGuiApplication> application;
    std::unique_ptr<ScopedToolpathManager> toolpaths;
    std::unique_ptr<ScopedSessionState> session;
    std::unique_ptr<RecordingMessageService> messages;
    std::unique_ptr<TempDir> folder;

    void Start(int* argc, char*** argv)
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        application = std::make_unique<QGuiApplication>(*argc, *argv);
        registerView3dClasses();
        toolpaths = std::make_unique<ScopedToolpathManager>();
        session = std::make_unique<ScopedSessionState>();
        messages = std::make_unique<RecordingMessageService>();
        folder = std::make_unique<TempDir>();
    }
};
