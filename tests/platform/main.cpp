#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "crash_child.h"
#include "platform/crash_handler.h"
#include "platform/persistent.h"

int main(int argc, char** argv)
{
    // The crash handler's tests run this program as their faulting child and
    // as the report process it starts.
    if (utCrashHandler::IsReportMode(argc, argv)) {
        // The program would ask on a display and wait for the user; this one
        // only says that it would, and answers as a headless one does.
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if (std::getenv(kCrashAnswerVariable) == nullptr && (display != nullptr || wayland != nullptr)) {
            std::fprintf(stderr, "asking on display %s %s\n", display != nullptr ? display : "",
                         wayland != nullptr ? wayland : "");
        }
        return utCrashHandler::RunReportMode(argc, argv);
    }
    if (argc >= 3 && std::strcmp(argv[1], kCrashChildOption) == 0) {
        return runCrashChild(argv[2]);
    }
    testing::InitGoogleTest(&argc, argv);
    // The console pipes hand on their output through its event loop.
    QCoreApplication application(argc, argv);
    registerPlatformClasses();
    return RUN_ALL_TESTS();
}
